#pragma once
#include <QRegularExpression>
#include <QString>

// The path of an FTP job's URL: its folder and the name or mask at its end.
namespace TFtpRemotePath {
// "dir/mask": the text before and after the last separator found from the end down to the
// second character; without one the whole text (less a leading separator) is the mask.
void Split(const QString &path, QString *dir, QString *mask);
bool HasWildcard(const QString &mask);
// A mask as the URL writes it: a plain "*" or "?" is a wildcard, an escaped one a character.
QRegularExpression MaskPattern(const QString &rawMask);
} // namespace TFtpRemotePath
