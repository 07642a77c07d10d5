/*
 * Runs the FTP commands that need no data connection as a small state machine. Each starter stores
 * what a later step needs, sets FState through Send and returns the command text. Reply then turns
 * the server's answer for the current state into either the next command or a final Done or Failed
 * result, writing capability flags it learns into the shared session facts. One FState serves
 * every operation, so the caller must send each returned command and pass back its reply before
 * starting another operation.
 */
#include "ftp/ftpcommands.h"

#include <iterator>

TFtpCommands::TFtpCommands(TFtpSessionFacts &facts)
    : FFacts(facts)
{
}

const char *TFtpCommands::StateName(TState state)
{
    static const char *const names[] = {"IDLE", "SIMPLE", "RMD", "RMD_R", "RNFR", "RNTO", "NOOP"};
    static_assert(std::size(names) == size_t(TState::Noop) + 1, "one name per state");
    return names[size_t(state)];
}

TFtpCommands::TStep TFtpCommands::Send(const QString &command, TState next)
{
    FState = next;
    return {command};
}

TFtpCommands::TStep TFtpCommands::Done(bool ok)
{
    FState = TState::Idle;
    return {QString(), ok ? TResult::Done : TResult::Failed};
}

TFtpCommands::TStep TFtpCommands::MakeDirectory(const QString &dir)
{
    return Send(QStringLiteral("MKD ") + dir, TState::Simple);
}

TFtpCommands::TStep TFtpCommands::RemoveDirectory(const QString &dir)
{
    FDirectory = dir;
    return Send(QStringLiteral("RMD ") + dir, TState::Rmd);
}

TFtpCommands::TStep TFtpCommands::DeleteFile(const QString &name)
{
    return Send(QStringLiteral("DELE ") + name, TState::Simple);
}

TFtpCommands::TStep TFtpCommands::Rename(const QString &oldName, const QString &newName)
{
    FNewName = newName;
    return Send(QStringLiteral("RNFR ") + oldName, TState::Rnfr);
}

TFtpCommands::TStep TFtpCommands::Raw(const QString &line)
{
    FFacts.EnteredDirectory.clear();
    FFacts.Type.reset();
    return Send(line, TState::Simple);
}

TFtpCommands::TStep TFtpCommands::Noop()
{
    return Send(QStringLiteral("NOOP"), TState::Noop);
}

TFtpCommands::TStep TFtpCommands::Reply(const TFtpReply &r)
{
    switch (FState) {
    case TState::Idle:
        return {};
    case TState::Simple:
    case TState::Rnto:
        return Done(r.Ok());
    case TState::Rmd:
        // A refused RMD is retried once as "RMD -r" on the stored folder, unless an earlier "RMD
        // -r" was answered as unsupported.
        if (!r.Ok() && FFacts.RmdRAccepted)
            return Send(QStringLiteral("RMD -r ") + FDirectory, TState::RmdR);
        return Done(r.Ok());
    case TState::RmdR:
        if (r.Unsupported())
            FFacts.RmdRAccepted = false;
        return Done(r.Ok());
    case TState::Rnfr:
        // RNTO goes out only after a 3xx intermediate reply to RNFR; any other answer ends the
        // rename as failed.
        if (r.Is(TFtpReplyClass::Intermediate))
            return Send(QStringLiteral("RNTO ") + FNewName, TState::Rnto);
        return Done(false);
    case TState::Noop:
        if (r.Unsupported())
            FFacts.NoopAccepted = false;
        // NOOP counts as done whatever the answer; an unsupported reply only clears NoopAccepted.
        return Done(true);
    }
    return {};
}
