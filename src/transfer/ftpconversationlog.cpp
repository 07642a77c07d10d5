/*
 * Turns a job's FTP traffic into user-facing log lines: CommandStep maps a command to a fixed step
 * text by its leading keyword, and ReplyKind sorts replies by the class TFtpReply::Parse gives
 * them.
 */
#include "transfer/ftpconversationlog.h"

#include "ftp/ftpreply.h"

bool TFtpConversationLog::CommandStep(const QString &command, TLogKind *kind, QString *text)
{
    static const struct { const char *prefix; TLogKind kind; const char *text; } steps[] = {
        {"USER", TLogKind::JobInformation, "Sending username"},
        {"PASS", TLogKind::JobInformation, "Sending password"},
        {"SYST", TLogKind::JobNormal, "Requesting remote server information"},
        {"PWD", TLogKind::JobNormal, "Requesting directory information"},
        {"CWD", TLogKind::JobNormal, "Changing remote directory"},
        {"LIST", TLogKind::JobNormal, "Requesting file information"},
        {"PORT", TLogKind::JobNormal, "Setting download parameters"},
        {"PASV", TLogKind::JobNormal, "Setting download parameters"},
        {"SIZE", TLogKind::JobNormal, "Requesting file size"},
        {"RETR", TLogKind::JobNormal, "Requesting file"},
        {"STOR", TLogKind::JobNormal, "Sending data"},
        {"MKD", TLogKind::JobNormal, "Creating directory"},
    };
    const QStringView line = QStringView(command).trimmed();
    for (const auto &step : steps) {
        // The match is a case-insensitive prefix match and the first table entry wins; the log
        // shows only the step text, so a PASS line's argument never reaches it.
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
    // Text whose first three characters change under toUpper (any lowercase letter) is left out;
    // digits pass, so "550 No such file" is parsed.
    if (head.isEmpty() || head != head.toUpper())
        return std::nullopt;
    switch (TFtpReply::Parse(text).Class) {
    case TFtpReplyClass::Permanent: return TLogKind::JobError;
    case TFtpReplyClass::Transient: return TLogKind::JobFatal;
    case TFtpReplyClass::None: return TLogKind::JobInformation;   // no reply: a line of the server's own
    // Any other reply class is not logged.
    default: return std::nullopt;
    }
}
