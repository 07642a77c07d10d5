#pragma once
#include "ftp/mftpfileinfolist.h"

#include <QList>
#include <QStringList>
#include <functional>

// One row of the FTP client's remote pane.
struct TRemoteRow
{
    QString Name, Size, Date, Attributes;
    bool Directory = false;
    bool Parent = false;    // the ".." row
    bool Visited = false;   // a directory entered before: shown in bold
};

// How a listing becomes the rows of the remote pane, and the texts derived from a row.
namespace TRemoteListing {

// "1234567" → "1,234,567"; text that is not a plain number stays as it is.
QString GroupThousands(const QString &number);

// The path the server reports after changing from directory into name.
QString ChildPath(const QString &directory, const QString &name);
// The key of a visited directory: upper-cased user, upper-cased host, the path.
QString VisitedKey(const QString &user, const QString &host, const QString &path);

// The ".." row unless directory is "/", then the directories (without "." and ".." and links
// to them), then the files. visited answers for the full path of each directory.
QList<TRemoteRow> Rows(const QString &directory, const QStringList &dirs, const TMFtpFileInfoList &dirInfo,
                       const QStringList &files, const TMFtpFileInfoList &fileInfo,
                       const std::function<bool(const QString &path)> &visited);

// Column 0 sorts by name, 1 size, 2 date, 3 attributes, all as plain text; ".." stays first.
void Sort(QList<TRemoteRow> &rows, int column, bool ascending);

// The URL of a row: the user part only for a user other than anonymous, the password only
// when withPassword, the port only when it is not 21.
QString RowUrl(const QString &user, const QString &password, const QString &host, int port,
               const QString &directory, const QString &name, bool isDirectory, bool withPassword);

// Wildcard match as file masks work: "*" and "?", without regard to case; "*.*" matches all.
bool MaskMatches(const QString &mask, const QString &name);

} // namespace TRemoteListing
