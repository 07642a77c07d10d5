#include "transfer/ftpconversationlog.h"

#include "ftp/ftpreply.h"

bool TFtpConversationLog::CommandStep(const QString &command, TLogKind *kind, QString *text)
{
    static const struct { const char *prefix; TLogKind kind; const char *text; } steps[] = {
        {"USER", lkJobInformation, "Sending username"},
        {"PASS", lkJobInformation, "Sending password"},
        {"SYST", lkJobNormal, "Requesting remote server information"},
        {"PWD", lkJobNormal, "Requesting directory information"},
        {"CWD", lkJobNormal, "Changing remote directory"},
        {"LIST", lkJobNormal, "Requesting file information"},
        {"PORT", lkJobNormal, "Setting download parameters"},
        {"PASV", lkJobNormal, "Setting download parameters"},
        {"SIZE", lkJobNormal, "Requesting file size"},
        {"RETR", lkJobNormal, "Requesting file"},
        {"STOR", lkJobNormal, "Sending data"},
        {"MKD", lkJobNormal, "Creating directory"},
    };
    const QStringView line = QStringView(command).trimmed();
    for (const auto &step : steps) {
        if (line.startsWith(QLatin1String(step.prefix), Qt::CaseInsensitive)) {
            *kind = step.kind;
            *text = QLatin1String(step.text);
            return true;
        }
    }
    return false;
}

std::optional<TLogKind> TFtpConversationLog::ReplyKind(const QString &text)
{
    const QString head = text.left(3);
    if (head.isEmpty() || head != head.toUpper())
        return std::nullopt;
    switch (TFtpReply::Parse(text).Class) {
    case TFtpReplyClass::Permanent: return lkJobError;
    case TFtpReplyClass::Transient: return lkJobFatal;
    case TFtpReplyClass::None: return lkJobInformation;   // no reply: a line of the server's own
    default: return std::nullopt;
    }
}
