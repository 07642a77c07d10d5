#pragma once
#include "transfer/logkind.h"

#include <QString>
#include <optional>

// What a queue job's log shows of its FTP conversation: a step for each command that says
// something to the user, and the server's refusals and notices.
struct TFtpConversationLog
{
    // The step a command line stands for; false for a command the log does not announce.
    static bool CommandStep(const QString &command, TLogKind *kind, QString *text);
    // The kind a reply text is logged as; none for a reply the log leaves out.
    static std::optional<TLogKind> ReplyKind(const QString &text);
};
