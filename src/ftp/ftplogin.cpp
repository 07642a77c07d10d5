/*
 * Drives the login of one control connection as a state machine that never touches a socket. Start
 * marks the greeting as due, and each completed reply handed to Reply picks the next command from
 * FState; Send moves FState on at the same time. The session settings, facts and server type are
 * held by reference and written as the login goes, so the owner sees each value as soon as it is
 * learned or asked for. A missing user, password, proxy credential or account is fetched through
 * the ask callback just before the command that needs it. The order is greeting, TLS, proxy steps,
 * USER/PASS/ACCT, then SYST when the type is auto-detected, TYPE I, REST 100, REST 0, CWD and PWD,
 * ending in LoggedIn with FState back at Idle.
 */
#include "ftp/ftplogin.h"

#include "ftp/ftpfolder.h"

#include <iterator>

namespace {
using TR = TFtpReplyClass;
}

TFtpLogin::TFtpLogin(TFtpSessionSettings &session, TFtpSessionFacts &facts, TMFtpServerType &serverType, TAsk ask)
    : FSession(session)
    , FFacts(facts)
    , FServerType(serverType)
    , FAsk(std::move(ask))
{
}

// The table is indexed by the enum value, so its order must follow TState; the static_assert
// checks only that the count matches.
const char *TFtpLogin::StateName(TState state)
{
    static const char *const names[] = {
        "IDLE", "GREETING", "AUTH_TLS", "PBSZ", "PROT", "HOST", "OPEN", "PROXY_USER", "PROXY_PASS", "SITE", "USER",
        "PASS", "ACCT", "SYST", "PROBE_TYPE", "REST_100", "REST_0", "INITIAL_CWD", "FIRST_PWD",
    };
    static_assert(std::size(names) == size_t(TState::FirstPwd) + 1, "one name per state");
    return names[size_t(state)];
}

// A 5xx reply forces the default type even when one was chosen; any other reply keeps a chosen
// type and searches the text only under auto-detect.
TMFtpServerType TFtpLogin::ServerTypeFromSyst(const QString &reply, TMFtpServerType current)
{
    if (reply.startsWith(QLatin1Char('5')))
        return ftpstDefault;
    if (current != ftpstAutoDetect)
        return current;
    // The text is read after the code and its separator, upper-cased and capped at 99 characters.
    const QString s = reply.mid(4, 99).toUpper();
    auto has = [&s](const char *word) { return s.contains(QLatin1String(word)); };
    if (has("UNIX")) return ftpstUNIX;
    if (has("BSD")) return ftpstBSD;
    if (has("SUNOS")) return ftpstSunOS;
    if (has("CLIX")) return ftpstClix;
    if (has("ULTRIX")) return ftpstULTRIX;
    if (has("MVS")) return ftpstMVS;
    if (has("QVT")) return ftpstQVT;
    if (has("NCSA")) return ftpstNCSA;
    if (has("WFTPD")) return ftpstWFTPD;
    if (has("WINDOWS_NT") || has("WINDWOS_NT")) return ftpstMSFTP;
    if (has("CHAMELEON")) return ftpstChameleon;
    // "VMS" is tested before "VM" because "VM" is contained in it; for example "215 VMS MULTINET"
    // gives ftpstVmsMultinet, while "215 VM/VPS" gives ftpstVMVPS.
    if (has("VMS")) return has("MULTINET") ? ftpstVmsMultinet : ftpstVmsUcx;
    if (has("VM")) return has("VPS") ? ftpstVMVPS : ftpstVM;
    return ftpstDefault;
}

// No command goes out here, because the server speaks first; the greeting reaches Reply.
void TFtpLogin::Start()
{
    FState = TState::Greeting;
}

// The state moves before the command goes out, so the reply to this command is read in the state
// given as next.
TFtpLogin::TStep TFtpLogin::Send(const QString &command, TState next)
{
    FState = next;
    return {command};
}

// The state is left as it was, and the step carries no command.
TFtpLogin::TStep TFtpLogin::Fail(FtpError error)
{
    return {QString(), TAction::Fail, error, QString()};
}

// For implicit TLS, PBSZ was already sent after the greeting, so any mode other than explicit TLS
// gets an empty step here.
TFtpLogin::TStep TFtpLogin::Secured()
{
    if (FSession.Tls == secExplicit)
        return Send(QStringLiteral("PBSZ 0"), TState::Pbsz);
    return {};
}

TFtpLogin::TStep TFtpLogin::Reply(const TFtpReply &r)
{
    // The step's text joins the fixed explanation with the server's trimmed reply.
    const auto refused = [&](const char *what) {
        return TStep{QString(), TAction::TlsRefused, errTls, QLatin1String(what) + r.Text.trimmed()};
    };
    switch (FState) {
    case TState::Idle:
        return {};
    case TState::Greeting:
        if (!r.Ok())
            return Fail(errGreeting);
        if (FSession.User.isEmpty())
            FSession.User = FAsk(needUsername, FSession.User);
        // NetTerm is detected only without a proxy, since with one the greeting comes from the
        // proxy and not from the server.
        if (FSession.ProxyKind == proxyNone && FServerType == ftpstAutoDetect && r.Text.contains(QLatin1String("NetTerm FTP server")))
            FServerType = ftpstNetTerm;
        if (FSession.Tls == secExplicit)
            return Send(QStringLiteral("AUTH TLS"), TState::AuthTls);
        if (FSession.Tls == secImplicit)
            return Send(QStringLiteral("PBSZ 0"), TState::Pbsz);
        return StartLogin();
    case TState::AuthTls:
        if (!r.Ok())
            return refused("The server refused AUTH TLS, so the session was not started: ");
        // Idle makes replies that arrive before the handshake lead nowhere; the owner calls
        // Secured once the connection is encrypted.
        FState = TState::Idle;
        return {QString(), TAction::StartTls};
    case TState::Pbsz:
        if (!r.Ok())
            return refused("The server refused PBSZ 0: ");
        return Send(QStringLiteral("PROT P"), TState::Prot);
    case TState::Prot:
        if (!r.Ok())
            return refused("The server refused encrypted data connections (PROT P): ");
        return StartLogin();
    case TState::Host:   // proxyHost answers 3xx
        return r.Is(TR::Intermediate) ? SendUser() : Fail(errGreeting);
    case TState::Open:
        return r.Ok() ? SendUser() : Fail(errGreeting);
    // A 2xx reply to the proxy's USER means no proxy password is needed, so SITE follows at once;
    // a 3xx reply asks for the password.
    case TState::ProxyUser:
        if (r.Ok())
            return Send(QStringLiteral("SITE ") + FSession.Host, TState::Site);
        if (!r.Is(TR::Intermediate))
            return Fail(errLogin);
        if (FSession.ProxyPassword.isEmpty())
            FSession.ProxyPassword = FAsk(needPassword, FSession.ProxyPassword);
        return Send(QStringLiteral("PASS ") + FSession.ProxyPassword, TState::ProxyPass);
    case TState::ProxyPass:
        return r.Ok() ? Send(QStringLiteral("SITE ") + FSession.Host, TState::Site) : Fail(errLogin);
    case TState::Site:
        return r.Ok() ? SendUser() : Fail(errProtocol);
    // A 2xx reply to USER completes the login without PASS; only a 3xx reply leads to PASS, and
    // the same pattern leads from PASS to ACCT.
    case TState::User:
        if (r.Ok())
            return AfterLogin();
        if (!r.Is(TR::Intermediate))
            return Fail(errLogin);
        if (FSession.Password.isEmpty())
            FSession.Password = FAsk(needPassword, FSession.Password);
        return Send(QStringLiteral("PASS ") + FSession.Password, TState::Pass);
    case TState::Pass:
        if (r.Ok())
            return AfterLogin();
        if (!r.Is(TR::Intermediate))
            return Fail(errLogin);
        if (FSession.Account.isEmpty())
            FSession.Account = FAsk(needAccount, FSession.Account);
        return Send(QStringLiteral("ACCT ") + FSession.Account, TState::Acct);
    case TState::Acct:
        return r.Ok() ? AfterLogin() : Fail(errLogin);
    // Any reply moves the login on, even a refusal; ServerTypeFromSyst turns a 5xx reply into the
    // default type.
    case TState::Syst:
        FServerType = ServerTypeFromSyst(r.Text, FServerType);
        // Some servers refuse REST in ASCII mode, which would hide that they can resume.
        FFacts.Type.reset();
        return Send(QStringLiteral("TYPE I"), TState::Type);
    case TState::Type:   // whatever it says
        if (r.Ok())
            FFacts.Type = BinaryTransfer;
        return Send(QStringLiteral("REST 100"), TState::Rest100);
    case TState::Rest100: {
        // Only a 3xx reply to REST 100 counts as resume support. REST 0 follows so that the next
        // transfer does not start at offset 100.
        FFacts.CanResume = r.Is(TR::Intermediate);
        TStep step = Send(QStringLiteral("REST 0"), TState::Rest0);
        step.Action = FFacts.CanResume ? TAction::CanResume : TAction::CannotResume;
        return step;
    }
    case TState::Rest0:
        // The reply to REST 0 is not read.
        return EnterInitialDirectory(InitialDirectory);
    case TState::InitialCwd:   // whatever it says
        // A failed CWD does not end the login: EnteredDirectory is cleared, and PWD reports
        // wherever the server left the session.
        if (!r.Ok())
            FFacts.EnteredDirectory.clear();
        return Send(QStringLiteral("PWD"), TState::FirstPwd);
    case TState::FirstPwd:
        if (!r.Ok())
            return Fail(errProtocol);
        FFacts.CurrentDirectory = TFtpFolder::DirectoryFromReply(r.Text, FServerType, true);
        // LoginDirectory is recorded only when no CWD came first, so that it holds the server's
        // own starting directory.
        if (InitialDirectory.isEmpty())
            FFacts.LoginDirectory = TFtpFolder::DirectoryFromReply(r.Text, FServerType, false);
        FState = TState::Idle;
        return {QString(), TAction::LoggedIn};
    }
    return {};
}

// EnteredDirectory is set before the CWD is answered; the InitialCwd case clears it when the CWD
// fails.
TFtpLogin::TStep TFtpLogin::EnterInitialDirectory(const QString &dir)
{
    FFacts.EnteredDirectory = dir;
    if (!dir.isEmpty())
        return Send(QStringLiteral("CWD ") + dir, TState::InitialCwd);
    return Send(QStringLiteral("PWD"), TState::FirstPwd);
}

// The proxy kind decides the first login command. With host h, port 2121 and user u, proxyHostUser
// sends "USER h:2121!u" and proxyUserSite sends "USER u@h:2121"; on port 21 the ":2121" part is
// left out. proxyNone goes straight to SendUser.
TFtpLogin::TStep TFtpLogin::StartLogin()
{
    const QString &s = FSession.Host;
    const bool defaultPort = FSession.Port == 21;
    const QString port = QString::number(FSession.Port);
    switch (FSession.ProxyKind) {
    case proxyNone:
        break;
    case proxyHost:
        return Send(QStringLiteral("HOST ") + s, TState::Host);
    case proxyHostUser:
        return Send(QStringLiteral("USER ") + s + (defaultPort ? QString() : QLatin1Char(':') + port) + QLatin1Char('!')
                        + FSession.User,
                    TState::User);
    case proxyOpen:
        return Send(QStringLiteral("OPEN ") + s, TState::Open);
    case proxySite:
        if (FSession.ProxyUser.isEmpty())
            FSession.ProxyUser = FAsk(needUsername, FSession.ProxyUser);
        return Send(QStringLiteral("USER ") + FSession.ProxyUser, TState::ProxyUser);
    case proxyUserSite:
        return Send(QStringLiteral("USER ") + FSession.User + QLatin1Char('@') + s
                        + (defaultPort ? QString() : QLatin1Char(':') + port),
                    TState::User);
    }
    return SendUser();
}

TFtpLogin::TStep TFtpLogin::SendUser()
{
    return Send(QStringLiteral("USER ") + FSession.User, TState::User);
}

// SYST is asked only under auto-detect. Otherwise the resume probe starts at once, with Type
// cleared just as in the SYST case.
TFtpLogin::TStep TFtpLogin::AfterLogin()
{
    if (FServerType == ftpstAutoDetect)
        return Send(QStringLiteral("SYST"), TState::Syst);
    FFacts.Type.reset();
    return Send(QStringLiteral("TYPE I"), TState::Type);
}
