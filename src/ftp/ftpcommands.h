#pragma once
#include "ftp/ftpreply.h"
#include "ftp/ftpsessionfacts.h"

#include <QString>

// The commands that change the server's files without a data connection: MKD, RMD (and
// "RMD -r" when RMD alone is refused), DELE, RNFR with RNTO, a line the user typed; and the
// NOOP that keeps an idle session alive.
class TFtpCommands
{
public:
    enum class TState { Idle, Simple, Rmd, RmdR, Rnfr, Rnto, Noop };
    enum class TResult { Pending, Done, Failed };
    struct TStep
    {
        QString Command;   // the next command; empty for none
        TResult Result = TResult::Pending;
    };

    explicit TFtpCommands(TFtpSessionFacts &facts);

    TState State() const { return FState; }
    static const char *StateName(TState state);

    TStep MakeDirectory(const QString &dir);
    TStep RemoveDirectory(const QString &dir);
    TStep DeleteFile(const QString &name);
    TStep Rename(const QString &oldName, const QString &newName);
    // A line as the user typed it: the folder or the type may change with it.
    TStep Raw(const QString &line);
    TStep Noop();
    TStep Reply(const TFtpReply &reply);

private:
    TStep Send(const QString &command, TState next);
    TStep Done(bool ok);

    TFtpSessionFacts &FFacts;
    TState FState = TState::Idle;
    QString FDirectory, FNewName;
};
