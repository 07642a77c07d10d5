#pragma once
#include <QString>

// Moves a downloaded file to another path without ever losing it. Within one file system the
// file is renamed; across file systems it is copied beside the target under a temporary name,
// synced, given the target name, and only then is the original removed. An existing target is
// never replaced. On failure the original stays where it was and errorText says why.
class TFileMover
{
public:
    static bool Move(const QString &from, const QString &to, QString *errorText = nullptr);

private:
    static bool CopyAcross(const QString &from, const QString &to, QString *errorText);
};
