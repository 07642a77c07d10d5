#pragma once
#include <QByteArray>
#include <QString>

// FTP names are bytes. Text from the server that is valid UTF-8 is read as UTF-8; in text that
// is not, every byte from 0x80 up is kept as the lone surrogate U+DC80..U+DCFF, so that a name
// goes back to the server exactly as it was listed.
namespace TFtpName {
QString Decode(const QByteArray &bytes);
// The bytes of a command line: UTF-8, with each kept byte restored.
QByteArray Encode(const QString &text);
// A name for the local disk: a kept byte becomes the Latin-1 character of that value.
QString LocalName(const QString &name);
// Whether a listed name may stand as one local path component: not empty, not "." or "..", no
// "/" or "\\", no control characters.
bool IsPlainName(const QString &name);
// A name as one part of an FTP URL: "%", "?", "*", "#", ";", blanks, control characters and
// kept bytes are escaped, so that the URL reads back as this very name and never as a mask.
QString ToUrl(const QString &name);
// A path as an FTP URL writes it, decoded once: "%2541" is "%41".
QString FromUrl(const QString &text);
} // namespace TFtpName
