#pragma once
#include "ftp/ftpreply.h"
#include "ftp/ftpsessionfacts.h"

#include <QString>

// Changing the folder (CWD, CDUP) and learning where that led: from the reply when it quotes
// the folder, else from PWD.
class TFtpFolder
{
public:
    enum class TState { Idle, Cwd, Pwd };
    enum class TResult { Pending, Changed, Failed };
    struct TStep
    {
        QString Command;   // the next command; empty for none
        TResult Result = TResult::Pending;
    };

    TFtpFolder(TFtpSessionFacts &facts, const TMFtpServerType &serverType);

    TState State() const { return FState; }
    static const char *StateName(TState state);

    TStep ChangeTo(const QString &dir);
    TStep ToParent();
    TStep Reply(const TFtpReply &reply);

    // The quoted directory of a PWD/CWD reply, with the drive rewrite of some servers.
    static QString DirectoryFromReply(const QString &reply, TMFtpServerType type, bool rewrite);

private:
    TStep Done(TResult result);

    TFtpSessionFacts &FFacts;
    const TMFtpServerType &FServerType;
    TState FState = TState::Idle;
};
