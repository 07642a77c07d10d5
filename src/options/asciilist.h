#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// The file name endings the FTP client sends in text mode: "ASCII.LST" in the home directory,
// one entry per line, kept sorted without regard to case.
namespace TAsciiList {

QString FileName();
QStringList Defaults();
// The entries of the file, nullopt when it cannot be read.
std::optional<QStringList> Read(const QString &path = FileName());
// The entries of the file; the defaults when it cannot be read.
QStringList Load(const QString &path = FileName());
// True when the file name ends in one of the entries (without regard to case); blank entries
// name no ending.
bool IsAscii(const QStringList &entries, const QString &fileName);
// Writes the entries sorted (atomically); false when the file could not be written.
bool Save(const QStringList &entries, const QString &path = FileName());
void Sort(QStringList &entries);

} // namespace TAsciiList
