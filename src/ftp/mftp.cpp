/*
 * Drives one FTP session. FControl carries commands and parses replies, and four step machines
 * (login, folder, commands, transfer) share FFacts about the server. HandleReply routes each reply
 * by FActive to the machine that sent the command. That machine returns a step whose command Run
 * sends, or an end that EndOperation turns into a queued DoReady, which clears FBusy and fires the
 * operation's event. Public operations pass BeginOperation first, so only one runs at a time.
 * SessionEnd and the retry timer repeat failed logins, and KeepSession and LoginKept move a
 * logged-in connection between clients.
 */
#include "ftp/mftp.h"

#include "net/url.h"
#include "net/winsockerror.h"
#include "platform/clock.h"

#include <cerrno>
#include <sys/socket.h>
#include <utility>

namespace {
constexpr int kNotSocket = EBADF;   // an operation on a socket already closed: no error
const QString kCanResume = QStringLiteral("This site can resume broken downloads/uploads");
const QString kCannotResume = QStringLiteral("This site cannot resume broken downloads/uploads");
} // namespace

TMFtp::TMFtp(QObject *parent)
    : QObject(parent)
    , FSocket(FControl.Socket())
    , FLogin(Session, FFacts, ServerType, [this](TMFtpInfoNeeded need, const QString &current) { return Ask(need, current); })
    , FFolder(FFacts, ServerType)
    , FCommands(FFacts)
    , FTransfer(*this)
    , FNoopTimer([this] { NoopTimerFired(); })
    , FRetryTimer([this] { RetryTimerFired(); })
{
    SetNoopInterval(30);
    FRetryTimer.setSingleShot(true);
    // Socket events feed the session: readable data goes to FControl, which parses replies and
    // calls OnReply.
    FSocket.OnLookupDone = [this] { LookupFinished(); };
    FSocket.OnConnected = [this] { ControlConnected(); };
    FSocket.OnReadable = [this] { FControl.Read(); };
    FSocket.OnClosed = [this] { SessionEnd(); };
    FSocket.OnTimeOut = [this] { ControlTimeOut(); };
    FSocket.OnSecured = [this] { ControlSecured(); };
    FControl.OnText = [this](bool command, const QString &text) { Info(command ? infoCommand : infoReply, text); };
    FControl.OnReply = [this](const TFtpReply &reply) { HandleReply(reply); };
    FControl.OnSocketError = [this] { return CheckSocketError(&FSocket); };
    // An overlong reply cannot be resynchronised, so the whole session ends as a protocol error.
    FControl.OnReplyTooLong = [this] {
        FErrorText = QStringLiteral("Reply too long");
        FailSession(errProtocol);
    };
}

TMFtp::~TMFtp()
{
    // Cleared first so that closing sockets during destruction does not run SessionEnd, which
    // posts queued calls to this object.
    FSocket.OnClosed = nullptr;
    FTransfer.CloseDataSockets();
}

quint16 TMFtp::NoopInterval() const
{
    return FNoopSeconds;
}

void TMFtp::SetNoopInterval(quint16 seconds)
{
    FNoopSeconds = seconds;
    FNoopTimer.setInterval(TClock::Ms(qint64(seconds) * 1000));
}

FtpError TMFtp::SocketError(int wsaError, QString *text)
{
    // Maps a Winsock-style code to an FtpError and text; for example 10061 gives
    // errConnectionRefused. Several codes share errGeneral or errHostNotFound, and any unlisted
    // code gives errSocket with the number in the text.
    struct TRow { int Code; FtpError Error; const char *Text; };
    static const TRow rows[] = {
        {10050, errNetworkDown, "Network down"},
        {10013, errInvalidAddress, "Invalid address specified"},
        {10022, errSocket, ""},
        {10052, errGeneral, "General Winsock Error"},
        {10055, errGeneral, "General Winsock Error"},
        {10053, errConnectionAborted, "Connection aborted"},
        {10054, errConnectionReset, "Connection reset by remote side"},
        {10060, errTimedOut, "Connection timed out"},
        {10024, errOutOfSockets, "Out of sockets"},
        {10051, errNetworkUnreachable, "Network unreachable"},
        {10049, errAddressNotAvailable, "Address not available"},
        {10061, errConnectionRefused, "Connection Refused"},
        {11001, errHostNotFound, "Host not found"},
        {11002, errHostNotFound, "Host not found"},
        {11003, errHostNotFound, "Host not found"},
        {11004, errHostNotFound, "Host not found"},
        {10065, errHostUnreachable, "Host unreachable"},
    };
    for (const TRow &row : rows)
        if (row.Code == wsaError) {
            *text = QString::fromLatin1(row.Text);
            return row.Error;
        }
    *text = QStringLiteral("Unexpected WinSock error (Error Code: %1)").arg(wsaError);
    return errSocket;
}

// ---------------------------------------------------------------------------------------------
// Replies, commands and notifications

bool TMFtp::ReplyIdle() const
{
    // True when no step machine is waiting for a reply.
    switch (FActive) {
    case TActive::None: return true;
    case TActive::Login: return FLogin.State() == TFtpLogin::TState::Idle;
    case TActive::Folder: return FFolder.State() == TFtpFolder::TState::Idle;
    case TActive::Commands: return FCommands.State() == TFtpCommands::TState::Idle;
    case TActive::Transfer: return FTransfer.State() == TFtpTransfer::TState::Idle;
    }
    return true;
}

// The state the next reply answers, as the control connection's trace names it.
void TMFtp::Trace()
{
    switch (FActive) {
    case TActive::None: FControl.Trace("IDLE"); break;
    case TActive::Login: FControl.Trace(TFtpLogin::StateName(FLogin.State())); break;
    case TActive::Folder: FControl.Trace(TFtpFolder::StateName(FFolder.State())); break;
    case TActive::Commands: FControl.Trace(TFtpCommands::StateName(FCommands.State())); break;
    case TActive::Transfer: FControl.Trace(TFtpTransfer::StateName(FTransfer.State())); break;
    }
}

void TMFtp::HandleReply(const TFtpReply &r)
{
    // Replies belonging to an ABOR are consumed by the transfer before anything else sees them.
    if (FTransfer.TakeAbortReply(r))
        return;
    // Only final replies are recorded, so KeepSession judges health by the last completed
    // exchange, not a 1xx.
    if (!r.Is(TFtpReplyClass::Preliminary)) {
        FLastReplyOk = r.Ok();
        FLastReply = r;
    }
    if (ReplyIdle()) {
        // Any reply nobody asked for marks the session unfit to keep.
        FStrayReply = true;   // unsolicited
        return;
    }
    switch (FActive) {
    case TActive::None: break;
    case TActive::Login: LoginStep(FLogin.Reply(r)); break;
    case TActive::Folder: FolderStep(FFolder.Reply(r)); break;
    case TActive::Commands:
        // A NOOP reply ends without EndOperation, so no DoReady or ready event fires; only the
        // keep-alive timer restarts.
        if (FCommands.State() == TFtpCommands::TState::Noop) {
            FCommands.Reply(r);
            FBusy = false;
            FActive = TActive::None;
            Trace();
            FNoopTimer.start();
            return;
        }
        CommandStep(FCommands.Reply(r));
        break;
    case TActive::Transfer: FTransfer.Reply(r); break;
    }
}

void TMFtp::Info(FtpInfo info, const QString &addInfo)
{
    if (OnFtpInfo)
        OnFtpInfo(info, addInfo);
    // NOOP follows only real idleness. While busy the timer is not needed: the ready
    // notification starts it again.
    if (!FBusy)
        FNoopTimer.start();
}

QString TMFtp::Ask(TMFtpInfoNeeded need, const QString &current)
{
    // Without a handler, the current value comes back unchanged.
    QString value = current;
    if (OnFtpNeedInfo)
        OnFtpNeedInfo(need, value);
    return value;
}

// Sends one command line; the operation that sent it sets the state its reply answers.
bool TMFtp::SendFtpCommand(const QString &line)
{
    // Unsafe means FControl refused the line without sending it. After login only this operation
    // fails; during login the whole session fails.
    switch (FControl.Send(line)) {
    case TFtpControl::TSend::Sent:
        return true;
    case TFtpControl::TSend::SocketError:
        return false;
    case TFtpControl::TSend::Unsafe:
        break;
    }
    CommandFailed();
    if (FLoggedIn) {
        FTransfer.CloseDataSockets();
        FTransfer.CloseLocalFile();
        EndOperation();
    } else {
        FailSession(errLogin);
    }
    return false;
}

// An operation's step: its next command, if any, goes out, and the trace shows the state it
// left the operation in.
void TMFtp::Run(TActive active, const QString &command)
{
    FActive = active;
    // After a failed send no trace is written, since the operation has already been ended or the
    // session failed.
    if (!command.isEmpty() && !SendFtpCommand(command))
        return;
    Trace();
}

bool TMFtp::BeginOperation()
{
    // A refused call leaves FSucceeded false; an accepted one sets FBusy before OnFtpBusy, so that
    // handler cannot start a second operation.
    FSucceeded = false;
    if (!FConnectedSession) {
        Info(infoDisconnected, QStringLiteral("Not connected to the server"));
        return false;
    }
    if (FBusy) {
        Info(infoBusy, QStringLiteral("server is busy"));
        return false;
    }
    FBusy = true;
    FTransfer.Reset();
    if (OnFtpBusy)
        OnFtpBusy();
    FSucceeded = true;
    FNoopTimer.stop();
    FError = errNone;
    return true;
}

void TMFtp::EndOperation()
{
    FActive = TActive::None;
    FTransfer.SetIdle();
    Trace();
    PostReady();
}

void TMFtp::CommandFailed()
{
    Info(infoCommandFailed, QStringLiteral("Access denied or file not found"));
    FSucceeded = false;
}

void TMFtp::PostReady()
{
    // While aborting nothing is posted; the answer to ABOR ends the operation.
    if (FTransfer.Aborting())
        return;   // the answer to ABOR ends the operation
    FTransfer.SetReadyPosted();
    // The operation is captured now, because a new one may have begun by the time the queued call
    // runs.
    const TMFtpOperation op = FPendingOperation;
    QMetaObject::invokeMethod(this, [this, op] { DoReady(op); }, Qt::QueuedConnection);
}

void TMFtp::PostQuit()
{
    QMetaObject::invokeMethod(this, [this] { DoQuit(); }, Qt::QueuedConnection);
}

void TMFtp::DoReady(TMFtpOperation op)
{
    FBusy = false;
    FNoopTimer.start();
    if (OnFtpReady)
        OnFtpReady();
    FTransfer.Ended(op);
    // OnFtpReady may already have started another operation; its pending value must not be
    // cleared.
    if (FPendingOperation == op)
        FPendingOperation = opNone;
    const std::pair<TMFtpOperation, TEvent *> events[] = {
        {opChangeDir, &OnDirectoryChanged}, {opParentDir, &OnDirectoryChanged}, {opMakeDir, &OnDirectoryCreated},
        {opRemoveDir, &OnDirectoryDeleted}, {opDeleteFile, &OnFileDeleted}, {opRename, &OnFileRenamed},
        {opList, &OnListingDone}, {opGetFile, &OnFileReceived}, {opPutFile, &OnFileStored},
    };
    if (op == opLogin) {
        // FLoggedIn is set before any handler runs, so handlers can already send commands.
        FLoggedIn = true;
        if (OnLoggedIn)
            OnLoggedIn();
    }
    for (const auto &[eventOp, event] : events)
        if (eventOp == op && *event)
            (*event)();
    // Counters reset only after the events, so their handlers still see this transfer's figures.
    if (op == opGetFile || op == opPutFile || op == opList)
        FTransfer.ResetCounters();
}

void TMFtp::DoQuit()
{
    FBusy = false;
    FNoopTimer.stop();
    FLoggedIn = false;
    if (OnFtpQuit)
        OnFtpQuit();
}
// ---------------------------------------------------------------------------------------------
// Session

void TMFtp::Login()
{
    // Attempt decrements the counter and SessionEnd retries while it is not negative, so Retries =
    // 2 gives attempts at 1, 0 and -1: three tries in all.
    FRetryCounter = Retries;
    FBusy = false;
    FLoggedIn = false;
    Attempt();
}

void TMFtp::Attempt()
{
    FRetrying = false;
    if (FBusy) {
        Info(infoBusy, QStringLiteral("server is busy"));
        return;
    }
    FActive = TActive::Login;
    FLogin.Start();
    FLogin.InitialDirectory = InitialDirectory;
    Trace();
    FSocket.SetLastError(0);
    const bool canResume = FFacts.CanResume;   // known until the probe of this login answers
    FFacts = {};
    FFacts.CanResume = canResume;
    FStrayReply = false;
    FControl.ClearReplies();
    FError = errNone;
    FSucceeded = true;
    --FRetryCounter;
    FSocket.RecreateSocket();
    FSocket.SetTimeOutConnect(Session.ConnectTimeout);
    FSocket.SetTimeOutArp(Session.LookupTimeout);
    // A blank proxy host means no proxy, whatever kind was chosen.
    if (Session.ProxyHost.trimmed().isEmpty())
        Session.ProxyKind = proxyNone;
    Session.Host = Session.Host.trimmed();
    if (Session.Host.isEmpty()) {
        Session.Host = Ask(needServer, QString()).trimmed();
        if (Session.Host.isEmpty()) {
            FError = errNoServer;
            FSucceeded = false;
            if (OnFtpError)
                OnFtpError(errNoServer, FErrorText);
            // Without a server the login ends here as a failed operation, and no connection is
            // attempted.
            PostReady();
            return;
        }
    }
    if (Session.Port == 0)
        Session.Port = 21;
    if (Session.ProxyKind != proxyNone) {
        FTarget = Session.ProxyHost.trimmed();
        // Through a proxy the socket connects to the proxy; the login steps address the real host.
        FTargetPort = Session.ProxyPort > 0 ? quint16(Session.ProxyPort) : 21;
    } else {
        FTarget = Session.Host;
        FTargetPort = Session.Port;
    }
    StartConnect();
}

void TMFtp::StartConnect()
{
    FSocket.SetPortNumber(FTargetPort);
    // Numeric addresses, and names resolved for an earlier attempt, skip the lookup.
    if (TNetSocket::IsNumeric(FTarget) || FTarget == FResolvedFor) {
        if (TNetSocket::IsNumeric(FTarget))
            FSocket.SetAddress(FTarget);
        else
            FSocket.UseResolvedAddress();   // a retry needs no new lookup
        FSocket.Connect();
        CheckSocketError(&FSocket);
        return;
    }
    Info(infoResolving, FTarget);
    FSocket.LookupHost(FTarget);
}

void TMFtp::LookupFinished()
{
    if (!CheckSocketError(&FSocket))
        return;
    FSocket.UseResolvedAddress();
    // Remembered so that a retry to the same target reuses the address.
    FResolvedFor = FTarget;
    Info(infoResolved, FSocket.AddressText());
    FSocket.Connect();
    CheckSocketError(&FSocket);
}

bool TMFtp::CheckSocketError(TNetSocket *socket)
{
    const int code = socket->LastError();
    // EBADF is counted as no error: it only means the socket was already closed.
    if (code == 0 || code == kNotSocket)
        return true;
    const FtpError error = SocketError(WinsockError(*socket), &FErrorText);
    FRetryCounter = -1;   // socket errors are never retried
    FailSession(error);
    return false;
}

void TMFtp::FailSession(FtpError error)
{
    // Whether the login is retried is left to SessionEnd, which reads FError and FRetryCounter
    // after the close.
    FError = error;
    FSucceeded = false;
    if (OnFtpError)
        OnFtpError(error, FErrorText);
    FTransfer.CloseDataSockets();
    FTransfer.CloseLocalFile();
    if (FSocket.IsOpen())
        FSocket.Close();   // the close runs the session end
}

void TMFtp::LocalError(FtpError error)
{
    // A local file error ends only the operation; the connection stays open.
    FError = error;
    FSucceeded = false;
    if (OnFtpError)
        OnFtpError(error, FErrorText);
    EndOperation();
}

void TMFtp::ControlConnected()
{
    if (!CheckSocketError(&FSocket))
        return;
    FActive = TActive::Login;
    FLogin.Start();
    Trace();
    Info(infoConnected, FSocket.AddressText());
    FConnectedSession = true;
    // Cleared before the greeting, so nothing from an earlier connection is taken as its reply.
    FControl.Reset();
    if (Session.Tls == secImplicit)
        FSocket.StartTls(FTarget, Session.TrustFile);   // the greeting comes inside TLS
}

void TMFtp::ControlSecured()
{
    // The handshake finished without a secure channel, which counts as a TLS failure.
    if (!FSocket.IsSecure()) {
        TlsFailed(FSocket.TlsError());
        return;
    }
    LoginStep(FLogin.Secured());
}

// Nothing goes on in clear text once TLS was asked for, and trying again would meet the same
// refusal or certificate.
void TMFtp::TlsFailed(const QString &text)
{
    FErrorText = text;
    FRetryCounter = -1;
    FailSession(errTls);
}

void TMFtp::ControlTimeOut()
{
    FErrorText = QStringLiteral("Connection timed out");
    FailSession(errTimedOut);
}

void TMFtp::SessionEnd()
{
    // A close while a retry is scheduled must not end the session or post ready events.
    if (FRetrying)
        return;
    FTransfer.CloseDataSockets();
    // Only login failures with an error are retried, and only while attempts remain; a clean close
    // or a logged-in session ends here.
    if (!FLoggedIn && FRetryCounter >= 0 && FError != errNone) {
        Info(infoRetrying, QStringLiteral("Retrying..."));
        FRetrying = true;
        FRetryTimer.start(TClock::Ms(qint64(RetryInterval) * 1000));
        return;
    }
    FConnectedSession = false;
    FActive = TActive::None;
    FTransfer.SetIdle();
    Trace();
    FTransfer.ForgetAbort();
    Info(infoDisconnected, QStringLiteral("Disconnected"));
    // Both calls are queued, so DoQuit runs before DoReady; with no pending operation DoReady
    // fires no operation event.
    PostQuit();
    FPendingOperation = opNone;
    PostReady();
}

void TMFtp::RetryTimerFired()
{
    if (FRetrying)
        Attempt();
}

void TMFtp::NoopTimerFired()
{
    // NOOP goes out only when logged in, idle and known to be accepted.
    if (!FLoggedIn || FBusy || !FFacts.NoopAccepted)
        return;
    // Busy stays set until the NOOP reply, so operations asked for meanwhile are refused.
    FBusy = true;
    Run(TActive::Commands, FCommands.Noop().Command);
    FNoopTimer.stop();
}

void TMFtp::Disconnect()
{
    FTransfer.CloseDataSockets();
    if (FRetrying) {
        // Waiting to retry: the control socket is closed already, so end the session here.
        FRetryTimer.stop();
        FRetrying = false;
        FRetryCounter = -1;
        SessionEnd();
    } else if (FSocket.IsOpen()) {
        FSocket.Close();
    }
    // The local file closes after the data sockets, in both paths.
    FTransfer.CloseLocalFile();
    FBusy = false;
    FRetrying = false;
}

TFtpKeptSession TMFtp::KeepSession()
{
    // Every check makes sure no command is still waiting for an answer, since that answer would
    // reach the new owner as a stray reply.
    const bool healthy = FConnectedSession && FLoggedIn && !FBusy && !FRetrying && FPendingOperation == opNone
                         && ReplyIdle() && FLastReplyOk && !FStrayReply && FControl.RepliesEmpty() && FTransfer.Quiet();
    TFtpKeptSession session;
    const QString address = FSocket.AddressText();
    const int family = FSocket.IsIpv6() ? AF_INET6 : AF_INET;
    // If the socket cannot be detached, or the session is unfit, this client disconnects and an
    // empty session is returned.
    if (!healthy || (session.Handle = FSocket.DetachHandle(&session.Watch, &session.Tls)) < 0) {
        Disconnect();
        return {};
    }
    session.Family = family;
    session.Address = address;
    session.Target = FTarget;
    session.ServerType = ServerType;
    session.CanResume = FFacts.CanResume;
    session.NoopAccepted = FFacts.NoopAccepted;
    session.SizeAccepted = FFacts.SizeAccepted;
    session.RmdRAccepted = FFacts.RmdRAccepted;
    session.LoginDirectory = FFacts.LoginDirectory;
    session.EnteredDirectory = FFacts.EnteredDirectory;
    session.CurrentDirectory = FFacts.CurrentDirectory;
    session.Type = FFacts.Type;
    FNoopTimer.stop();
    FConnectedSession = false;
    FLoggedIn = false;
    // This client no longer owns the connection, so it reports no current directory.
    FFacts.CurrentDirectory.clear();
    return session;
}

void TMFtp::LoginKept(TFtpKeptSession session)
{
    FSocket.AdoptHandle(std::exchange(session.Handle, -1), session.Family, session.Address,
                        std::exchange(session.Watch, nullptr), std::exchange(session.Tls, nullptr));
    FSocket.SetTimeOutConnect(Session.ConnectTimeout);
    FSocket.SetTimeOutArp(Session.LookupTimeout);
    FTarget = session.Target;
    ServerType = session.ServerType;
    FFacts = {};
    FFacts.CanResume = session.CanResume;
    FFacts.NoopAccepted = session.NoopAccepted;
    FFacts.SizeAccepted = session.SizeAccepted;
    FFacts.RmdRAccepted = session.RmdRAccepted;
    FFacts.LoginDirectory = session.LoginDirectory;
    FFacts.Type = session.Type;
    FControl.Reset();
    FStrayReply = false;
    FRetrying = false;
    FRetryCounter = -1;   // a failure here is no reason to log in again on this client
    FConnectedSession = true;
    FLoggedIn = false;
    FBusy = false;
    // BeginOperation needs FConnectedSession set and FBusy clear, both done just above.
    BeginOperation();
    FPendingOperation = opLogin;
    Info(FFacts.CanResume ? infoCanResume : infoCannotResume, FFacts.CanResume ? kCanResume : kCannotResume);
    FLogin.InitialDirectory = InitialDirectory;
    const QString dir = InitialDirectory.isEmpty() ? FFacts.LoginDirectory : InitialDirectory;
    // When the directory wanted is the one the connection last entered and its place is known, no
    // command is sent and the login ends at once.
    if (!dir.isEmpty() && dir == session.EnteredDirectory && !session.CurrentDirectory.isEmpty()) {
        FFacts.EnteredDirectory = dir;
        FFacts.CurrentDirectory = session.CurrentDirectory;
        Info(infoLoggedIn, QStringLiteral("Logged in"));
        EndOperation();
        return;
    }
    FLogin.SetState(TFtpLogin::TState::Idle);
    LoginStep(FLogin.EnterInitialDirectory(dir));
}
// ---------------------------------------------------------------------------------------------
// Login

void TMFtp::LoginStep(const TFtpLogin::TStep &step)
{
    FActive = TActive::Login;
    // Any step of the login, including one started by ControlSecured, marks the login as the
    // pending operation.
    FPendingOperation = opLogin;
    switch (step.Action) {
    case TFtpLogin::TAction::None:
        break;
    case TFtpLogin::TAction::StartTls:
        // Whatever came in clear text after the answer is no reply of the secured session.
        FControl.ClearReplies();
        Trace();
        FSocket.StartTls(FTarget, Session.TrustFile);   // ControlSecured goes on
        return;
    case TFtpLogin::TAction::TlsRefused:
        TlsFailed(step.Text);
        return;
    case TFtpLogin::TAction::Fail:
        FailSession(step.Error);
        return;
    case TFtpLogin::TAction::CanResume:
        Info(infoCanResume, kCanResume);
        break;
    case TFtpLogin::TAction::CannotResume:
        Info(infoCannotResume, kCannotResume);
        break;
    case TFtpLogin::TAction::LoggedIn:
        Info(infoLoggedIn, QStringLiteral("Logged in"));
        // EndOperation posts DoReady(opLogin), which sets FLoggedIn and fires OnLoggedIn.
        EndOperation();
        return;
    }
    Run(TActive::Login, step.Command);
}

// ---------------------------------------------------------------------------------------------
// Folders and commands

void TMFtp::FolderStep(const TFtpFolder::TStep &step)
{
    if (step.Result == TFtpFolder::TResult::Pending) {
        Run(TActive::Folder, step.Command);
        return;
    }
    // Folder and command steps end the operation either way; only a failure adds the failed
    // notification.
    if (step.Result == TFtpFolder::TResult::Failed)
        CommandFailed();
    EndOperation();
}

void TMFtp::CommandStep(const TFtpCommands::TStep &step)
{
    if (step.Result == TFtpCommands::TResult::Pending) {
        Run(TActive::Commands, step.Command);
        return;
    }
    if (step.Result == TFtpCommands::TResult::Failed)
        CommandFailed();
    EndOperation();
}

void TMFtp::ChangeDirectory(const QString &dir)
{
    if (!BeginOperation())
        return;
    FPendingOperation = opChangeDir;
    FolderStep(FFolder.ChangeTo(dir));
}

void TMFtp::ChangeToParentDirectory()
{
    if (!BeginOperation())
        return;
    FPendingOperation = opParentDir;
    FolderStep(FFolder.ToParent());
}

void TMFtp::MakeDirectory(const QString &dir)
{
    if (!BeginOperation())
        return;
    FPendingOperation = opMakeDir;
    CommandStep(FCommands.MakeDirectory(dir));
}

void TMFtp::RemoveDirectory(const QString &dir)
{
    if (dir.isEmpty() || !BeginOperation())
        return;
    FPendingOperation = opRemoveDir;
    CommandStep(FCommands.RemoveDirectory(dir));
}

void TMFtp::DeleteFile(const QString &name)
{
    if (name.isEmpty() || !BeginOperation())
        return;
    FPendingOperation = opDeleteFile;
    CommandStep(FCommands.DeleteFile(name));
}

void TMFtp::RenameFile(const QString &oldName, const QString &newName)
{
    // An empty name or a rename to the same name starts nothing.
    if (oldName.isEmpty() || oldName == newName || !BeginOperation())
        return;
    FPendingOperation = opRename;
    CommandStep(FCommands.Rename(oldName, newName));
}

void TMFtp::SendCommand(const QString &line)
{
    if (!BeginOperation())
        return;
    CommandStep(FCommands.Raw(line));
}

QString TMFtp::GetCurrentUrl()
{
    QString url = Session.Scheme() + QStringLiteral("://") + UrlHost(Session.Host) + QLatin1Char('/');
    const QString &current = FFacts.CurrentDirectory;
    if (!current.isEmpty() && current != QLatin1String("/")) {
        // a copy: asking for the URL must not change the directory the session reports
        QString dir = current;
        if (dir.startsWith(QLatin1Char('/')))
            dir.remove(0, 1);
        url += dir;
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
    }
    return url;
}

// ---------------------------------------------------------------------------------------------
// Transfers

void TMFtp::List()
{
    FTransfer.List();
}

void TMFtp::GetFile(const QString &remoteName, const QString &localName)
{
    FTransfer.GetFile(remoteName, localName);
}

void TMFtp::PutFile(const QString &localName, const QString &remoteName)
{
    FTransfer.PutFile(localName, remoteName);
}

void TMFtp::Abort()
{
    switch (FPendingOperation) {
    case opNone:
    case opLogin:
        // Once logged in with nothing pending there is nothing to abort.
        if (FLoggedIn)
            return;
        // Before login an abort also stops any further retries.
        FRetryCounter = -1;
        if (FRetrying) {
            FRetryTimer.stop();
            FRetrying = false;
            SessionEnd();   // the control socket is closed already
        } else if (FSocket.IsOpen()) {
            FSocket.Close();
        }
        if (OnAborted)
            OnAborted();
        return;
    case opGetFile:
    case opPutFile:
    case opList:
        FTransfer.Abort();
        return;
    // Folder and command operations cannot be aborted; they end with their reply.
    default:
        return;
    }
}
