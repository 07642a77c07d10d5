/*
 * Follows a folder change as a small state machine. ChangeTo or ToParent clears the entered
 * directory, enters Cwd and returns the command. Reply either takes the new folder from a CWD
 * reply that quotes it, or sends PWD and takes the folder from that answer, storing it in the
 * shared session facts. One FState is shared, so only one change can run at a time.
 */
#include "ftp/ftpfolder.h"

#include <iterator>

TFtpFolder::TFtpFolder(TFtpSessionFacts &facts, const TMFtpServerType &serverType)
    : FFacts(facts)
    , FServerType(serverType)
{
}

const char *TFtpFolder::StateName(TState state)
{
    static const char *const names[] = {"IDLE", "CWD", "PWD_AFTER_CWD"};
    static_assert(std::size(names) == size_t(TState::Pwd) + 1, "one name per state");
    return names[size_t(state)];
}

QString TFtpFolder::DirectoryFromReply(const QString &reply, TMFtpServerType type, bool rewrite)
{
    const qsizetype open = reply.indexOf(QLatin1Char('"'));
    if (open < 0)
        return {};
    const qsizetype close = reply.indexOf(QLatin1Char('"'), open + 1);
    // When there is no closing quote, the rest of the reply is taken as the folder.
    QString dir = close < 0 ? reply.mid(open + 1) : reply.mid(open + 1, close - open - 1);
    // The rewrite applies only when asked for and only for NetTerm or Serv-U: "/C:/pub" loses
    // three characters and becomes "/pub"; "C:\pub" loses two and, with its backslashes turned,
    // becomes "/pub".
    if (rewrite && (type == ftpstNetTerm || type == ftpstServU)) {
        // These servers prefix a drive: "/C:/pub" or "C:\pub".
        if (dir.startsWith(QLatin1Char('/')))
            dir.remove(0, 3);
        else
            dir = dir.mid(2).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return dir;
}

TFtpFolder::TStep TFtpFolder::ChangeTo(const QString &dir)
{
    FFacts.EnteredDirectory.clear();
    FState = TState::Cwd;
    return {QStringLiteral("CWD ") + dir};
}

TFtpFolder::TStep TFtpFolder::ToParent()
{
    FFacts.EnteredDirectory.clear();
    FState = TState::Cwd;
    return {QStringLiteral("CDUP")};
}

TFtpFolder::TStep TFtpFolder::Done(TResult result)
{
    FState = TState::Idle;
    return {QString(), result};
}

TFtpFolder::TStep TFtpFolder::Reply(const TFtpReply &r)
{
    switch (FState) {
    case TState::Idle:
        return {};
    case TState::Cwd:
        if (!r.Ok())
            return Done(TResult::Failed);
        if (!r.Text.contains(QLatin1Char('"'))) {
            FState = TState::Pwd;
            return {QStringLiteral("PWD")};
        }
        // A folder quoted in the CWD reply is taken as written, without the drive rewrite that the
        // PWD answer below gets.
        FFacts.CurrentDirectory = DirectoryFromReply(r.Text, FServerType, false);
        return Done(TResult::Changed);
    case TState::Pwd:
        if (!r.Ok())
            return Done(TResult::Failed);
        FFacts.CurrentDirectory = DirectoryFromReply(r.Text, FServerType, true);
        return Done(TResult::Changed);
    }
    return {};
}
