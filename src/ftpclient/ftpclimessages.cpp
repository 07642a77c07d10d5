/*
 * Builds and reads the words of the VEL_FTPCLI_SETPARAMS line: text fields are percent-encoded
 * behind "=", numbers are plain decimal words, and ParseSetParams takes back what SetParamsLine
 * writes after the message name.
 */
#include "ftpclient/ftpclimessages.h"

#include <QUrl>

namespace TFtpCliMessages {

QString EncodeField(const QString &text)
{
    // Empty text still gives the word "=", so a blank field keeps its place among the words.
    return QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

std::optional<QString> DecodeField(const QString &word)
{
    if (!word.startsWith(QLatin1Char('=')))
        return std::nullopt;
    return QUrl::fromPercentEncoding(word.mid(1).toLatin1());
}

QString SetParamsLine(const TParams &p)
{
    return QStringList{QStringLiteral("VEL_FTPCLI_SETPARAMS"), QString::number(p.WindowId), EncodeField(p.Server),
                       EncodeField(p.User), EncodeField(p.Password), QString::number(p.TryCount),
                       QString::number(p.Pause), EncodeField(p.LocalFolder), EncodeField(p.RemoteFolder)}
        .join(QLatin1Char(' '));
}

std::optional<TParams> ParseSetParams(const QStringList &args)
{
    // Eight words, in order: id, server, user, password, tries, pause, local, remote.
    if (args.size() != 8)
        return std::nullopt;
    TParams p;
    bool okId = false, okTries = false, okPause = false;
    p.WindowId = args[0].toInt(&okId);
    p.TryCount = args[4].toInt(&okTries);
    p.Pause = args[5].toInt(&okPause);
    const auto server = DecodeField(args[1]), user = DecodeField(args[2]), password = DecodeField(args[3]);
    const auto local = DecodeField(args[6]), remote = DecodeField(args[7]);
    // One bad number or one word without "=" refuses the whole record, so no partial parameters
    // come out.
    if (!okId || !okTries || !okPause || !server || !user || !password || !local || !remote)
        return std::nullopt;
    p.Server = *server;
    p.User = *user;
    p.Password = *password;
    p.LocalFolder = *local;
    p.RemoteFolder = *remote;
    return p;
}

} // namespace TFtpCliMessages
