#include "ftp/ftpcontrol.h"

#include "ftp/ftpname.h"

#include <QLoggingCategory>
#include <QThread>
#include <cstring>

namespace {
Q_LOGGING_CATEGORY(lcFtp, "velmora.ftp", QtInfoMsg)
}

TFtpControl::TFtpControl()
{
    FSocket.SetPort(21);
}

bool TFtpControl::SafeCommand(const QString &line)
{
    return !line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')) && !line.contains(QChar(0));
}

void TFtpControl::Trace(const char *state)
{
    if (std::strcmp(state, FState) != 0)
        qCDebug(lcFtp, "[%s] -> [%s]", FState, state);
    FState = state;
}

TFtpControl::TSend TFtpControl::Send(const QString &line)
{
    if (!SafeCommand(line))
        return TSend::Unsafe;
    if (OnText)
        OnText(true, line.startsWith(QLatin1String("PASS ")) ? QStringLiteral("PASS (not shown)\r\n")
                                                            : line + QStringLiteral("\r\n"));
    const QByteArray data = TFtpName::Encode(line) + "\r\n";
    for (qsizetype sent = 0; sent < data.size();) {
        const qint64 n = FSocket.SendBuffer(data.constData() + sent, data.size() - sent);
        if (!OnSocketError())
            return TSend::SocketError;
        if (n == 0)
            QThread::usleep(200);   // send buffer full: a command line is small, it drains at once
        sent += n;
    }
    return TSend::Sent;
}

void TFtpControl::Reset()
{
    FReplies.Clear();
    FHandlingReply = false;
}

void TFtpControl::Read()
{
    if (FHandlingReply)
        return;   // a nested notification: the outer loop reads on
    char buffer[8192];
    for (;;) {
        const qint64 n = FSocket.ReceiveBuffer(buffer, sizeof buffer);
        if (!OnSocketError() || n == 0)
            return;
        if (OnText)
            OnText(false, QString::fromUtf8(buffer, n));
        FReplies.Append(buffer, n);
        QByteArray line;
        FHandlingReply = true;
        while (FSocket.IsOpen() && FReplies.NextReply(&line))
            OnReply(TFtpReply::Parse(TFtpName::Decode(line)));
        FHandlingReply = false;
        if (FSocket.IsOpen() && FReplies.TooLong()) {
            // Bytes that never make an end of a reply would keep the session alive for ever.
            OnReplyTooLong();
            return;
        }
        // What came after a short read raises the next notification: no read to learn it is empty.
        if (!FSocket.IsOpen() || (n < qint64(sizeof buffer) && !FSocket.TlsStarted()))
            return;
    }
}
