#pragma once
#include "ftp/ftpreply.h"
#include "ftp/ftpsessionfacts.h"
#include "ftp/ftpsessionsettings.h"

#include <QString>
#include <functional>

// The login of a session: greeting, TLS (AUTH TLS, PBSZ, PROT), the proxy's steps, USER, PASS
// and ACCT, then SYST, the resume probe (TYPE I, REST 100, REST 0), the initial directory and
// PWD. Each reply gives the next command and what the session does with it; nothing here
// touches a socket.
class TFtpLogin
{
public:
    enum class TState {
        Idle, Greeting, AuthTls, Pbsz, Prot, Host, Open, ProxyUser, ProxyPass, Site, User, Pass, Acct, Syst, Type,
        Rest100, Rest0, InitialCwd, FirstPwd,
    };
    enum class TAction {
        None,
        StartTls,      // AUTH TLS taken: the handshake starts, replies read so far are dropped
        TlsRefused,    // Text says what the server refused
        Fail,          // the login failed with Error
        CanResume,     // REST 100 taken (or not, CannotResume): the next command follows
        CannotResume,
        LoggedIn,      // the session is ready in Facts.CurrentDirectory
    };
    struct TStep
    {
        QString Command;   // the next command; empty for none
        TAction Action = TAction::None;
        FtpError Error = errNone;
        QString Text;
    };
    // Asks the owner for a value that is missing (current is the value so far).
    using TAsk = std::function<QString(TMFtpInfoNeeded need, const QString &current)>;

    TFtpLogin(TFtpSessionSettings &session, TFtpSessionFacts &facts, TMFtpServerType &serverType, TAsk ask);

    TState State() const { return FState; }
    static const char *StateName(TState state);
    // Sets the state outright: a login taken over on a kept connection starts at InitialCwd.
    void SetState(TState state) { FState = state; }

    QString InitialDirectory;   // absolute, relative, or empty for the login directory

    void Start();   // the greeting is due
    TStep Reply(const TFtpReply &reply);
    // The control connection is secured: PBSZ 0 follows when TLS was asked for with AUTH TLS.
    TStep Secured();
    // The first commands after the resume probe: the initial directory, or PWD.
    TStep EnterInitialDirectory(const QString &dir);

    // The server type a SYST reply names (the current type when it decides nothing).
    static TMFtpServerType ServerTypeFromSyst(const QString &reply, TMFtpServerType current);

private:
    TStep Send(const QString &command, TState next);
    TStep Fail(FtpError error);
    TStep StartLogin();
    TStep SendUser();
    TStep AfterLogin();

    TFtpSessionSettings &FSession;
    TFtpSessionFacts &FFacts;
    TMFtpServerType &FServerType;
    TAsk FAsk;
    TState FState = TState::Idle;
};
