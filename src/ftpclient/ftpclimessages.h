#pragma once
#include <QStringList>
#include <optional>

// The messages that drive FTP client windows from outside, one line each over the
// single-instance socket: the name, then blank-separated words. Text fields travel
// percent-encoded behind a "=", so blanks, line breaks and empty fields survive.
//   VEL_START_FTPCLI <0|1>                 a new window, hidden (0) or shown
//   VEL_FTPCLI_SETPARAMS <id> =server =user =password <tries> <pause> =local =remote
//   VEL_FTPCLI_CONNECT <id>                press Connect
//   VEL_FTPCLI_CLOSE <id>                  close (after disconnecting)
//   VEL_FTPCLI_ADDACTION <id>              no effect
//   VEL_FTPCLI_OPENURL =url                a new window connected to an ftp:// URL
// Window ids come with the plug-in notice of the window's creation.
namespace TFtpCliMessages {

QString EncodeField(const QString &text);
// Nothing for a word that is not an encoded field.
std::optional<QString> DecodeField(const QString &word);

struct TParams
{
    int WindowId = 0;
    QString Server, User, Password;
    int TryCount = 0, Pause = 5;
    QString LocalFolder, RemoteFolder;
};
QString SetParamsLine(const TParams &p);
// The words after the message name; nothing when they do not make a parameter record.
std::optional<TParams> ParseSetParams(const QStringList &args);

} // namespace TFtpCliMessages
