#include "ftp/mftp.h"

#include "ftp/ftpname.h"
#include "ftp/listingcache.h"
#include "ftp/listparser.h"
#include "ftp/localfileopen.h"
#include "net/url.h"
#include "net/winsockerror.h"
#include "platform/clock.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <sys/socket.h>
#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcFtp, "velmora.ftp", QtInfoMsg)

constexpr int kNotSocket = EBADF;   // an operation on a socket already closed: no error
constexpr qint64 kBlock = 8192;             // one infoData per block
constexpr qint64 kChunk = 256 * 1024;       // one read or send on the data connection
constexpr qint64 kBudget = 16 * 1024 * 1024; // bytes moved per notification before yielding
// A listing past either bound is no directory but a peer sending without end.
constexpr qint64 kMaxListingBytes = 64 * 1024 * 1024;
constexpr qsizetype kMaxListingLines = 1000000;
constexpr int kListenTries = 3;
constexpr qint64 kOverlap = 4096;           // bytes of a local file fetched again and compared on resume

const QString kCannotResume = QStringLiteral("This site cannot resume broken downloads/uploads");

bool Is(const QString &reply, char first)
{
    return !reply.isEmpty() && reply.at(0) == QLatin1Char(first);
}

QString SecondWord(const QString &reply)
{
    return reply.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty).trimmed();
}

// Command lines must not carry line breaks or NUL: a name with CR LF would smuggle in a command.
bool SafeCommand(const QString &line)
{
    return !line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')) && !line.contains(QChar(0));
}
} // namespace

TMFtp::TMFtp(QObject *parent)
    : TNetSocket(parent)
    , FNoopTimer([this] { NoopTimerFired(); })
    , FRetryTimer([this] { RetryTimerFired(); })
    , FData(new TNetSocket(this))
    , FListener(new TNetSocket(this))
{
    SetPort(21);
    SetNoopInterval(30);
    FRetryTimer.setSingleShot(true);
    OnLookupDone = [this] { LookupFinished(); };
    OnConnected = [this] { ControlConnected(); };
    OnReadable = [this] { ControlReadable(); };
    OnClosed = [this] { ControlClosed(); };
    OnTimeOut = [this] { ControlTimeOut(); };
    OnSecured = [this] { ControlSecured(); };
    FData->OnConnected = [this] { DataSocketConnected(); };
    FData->OnSecured = [this] { DataSecured(); };
    FData->OnReadable = [this] { DataReadable(); };
    FData->OnWritable = [this] { SendData(); };
    FData->OnClosed = [this] { DataClosed(); };
    FListener->OnAccept = [this] { DataAccept(); };
    FIoBuffer.resize(kChunk);
}

TMFtp::~TMFtp()
{
    OnClosed = nullptr;
    FData->OnClosed = nullptr;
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

// ---------------------------------------------------------------------------------------------
// Tables

FtpError TMFtp::SocketError(int wsaError, QString *text)
{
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

TMFtpServerType TMFtp::ServerTypeFromSyst(const QString &reply, TMFtpServerType current)
{
    if (Is(reply, '5'))
        return ftpstDefault;
    if (current != ftpstAutoDetect)
        return current;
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
    if (has("VMS")) return has("MULTINET") ? ftpstVmsMultinet : ftpstVmsUcx;
    if (has("VM")) return has("VPS") ? ftpstVMVPS : ftpstVM;
    return ftpstDefault;
}

QString TMFtp::DirectoryFromReply(const QString &reply, TMFtpServerType type, bool rewrite)
{
    const qsizetype open = reply.indexOf(QLatin1Char('"'));
    if (open < 0)
        return {};
    const qsizetype close = reply.indexOf(QLatin1Char('"'), open + 1);
    QString dir = close < 0 ? reply.mid(open + 1) : reply.mid(open + 1, close - open - 1);
    if (rewrite && (type == ftpstNetTerm || type == ftpstServU)) {
        // These servers prefix a drive: "/C:/pub" or "C:\pub".
        if (dir.startsWith(QLatin1Char('/')))
            dir.remove(0, 3);
        else
            dir = dir.mid(2).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return dir;
}

// ---------------------------------------------------------------------------------------------
// Commands, replies and notifications

const char *TMFtp::ReplyStateName(TReplyState state)
{
    static const char *const names[] = {
        "IDLE", "GREETING", "AUTH_TLS", "PBSZ", "PROT", "USER", "PASS", "ACCT", "HOST", "OPEN", "PROXY_USER",
        "PROXY_PASS", "SITE", "SYST", "PROBE_TYPE", "REST_100", "REST_0", "INITIAL_CWD", "FIRST_PWD", "CWD",
        "PWD_AFTER_CWD", "SIMPLE", "RMD", "RMD_R", "RNFR", "RNTO", "NOOP", "PASV", "EPSV", "LIST_TYPE",
        "LIST_DATA", "LIST", "GET_TYPE_EXISTING", "GET_TYPE_NEW", "GET_SIZE", "GET_NEW_DATA", "GET_RESUME_DATA",
        "GET_REST", "RETR", "PUT_TYPE", "PUT_SIZE", "PUT_DATA", "PUT_RESUME_DATA", "PUT_REST", "STOR",
    };
    static_assert(std::size(names) == size_t(TReplyState::Stor) + 1, "one name per reply state");
    return names[size_t(state)];
}

// The only writer of FReplyState; each change is one line of the engine's debug log
// (QT_LOGGING_RULES="velmora.ftp.debug=true").
void TMFtp::SetReplyState(TReplyState next)
{
    if (next != FReplyState)
        qCDebug(lcFtp, "[%s] -> [%s]", ReplyStateName(FReplyState), ReplyStateName(next));
    FReplyState = next;
}

void TMFtp::HandleReply(const QString &r)
{
    if (FX.AbortRepliesLeft > 0 && !Is(r, '1')) {
        // After ABOR the last final reply answers ABOR; the one before, if due, answers the
        // command that was running. The operation ends once, on ABOR's answer.
        if (--FX.AbortRepliesLeft == 0) {
            SetReplyState(TReplyState::Idle);
            CloseDataSockets();
            CloseLocalFile();
            FSucceeded = false;
            PostReady();
            return;
        }
        if (FReplyState != TReplyState::List && FReplyState != TReplyState::Retr && FReplyState != TReplyState::Stor) {
            FSucceeded = false;   // still preparing: go no further
            return;
        }
    }
    if (!Is(r, '1'))
        FLastReplyOk = Is(r, '2');
    switch (FReplyState) {
    case TReplyState::ProbeType:
    case TReplyState::ListType:
    case TReplyState::GetTypeExisting:
    case TReplyState::GetTypeNew:
    case TReplyState::PutType:
        if (Is(r, '2'))
            FType = FTypeAsked;
        break;
    default:
        break;
    }
    switch (FReplyState) {
    case TReplyState::Idle: FStrayReply = true; break;   // unsolicited
    case TReplyState::Greeting: OnGreetingReply(r); break;
    case TReplyState::AuthTls:
        if (Is(r, '2')) {
            // Whatever came in clear text after the answer is no reply of the secured session.
            FReplies.Clear();
            SetReplyState(TReplyState::Idle);
            StartTls(FTarget, TrustFile);   // ControlSecured goes on
        } else {
            TlsFailed(QStringLiteral("The server refused AUTH TLS, so the session was not started: ") + r.trimmed());
        }
        break;
    case TReplyState::Pbsz:
        if (Is(r, '2'))
            SendFtpCommand(QStringLiteral("PROT P"), TReplyState::Prot);
        else
            TlsFailed(QStringLiteral("The server refused PBSZ 0: ") + r.trimmed());
        break;
    case TReplyState::Prot:
        if (Is(r, '2'))
            StartLogin();
        else
            TlsFailed(QStringLiteral("The server refused encrypted data connections (PROT P): ") + r.trimmed());
        break;
    case TReplyState::User: OnUserReply(r); break;
    case TReplyState::Pass: OnPassReply(r); break;
    case TReplyState::Acct: OnAcctReply(r); break;
    case TReplyState::Host:   // proxyHost answers 3xx
        if (Is(r, '3'))
            SendUser();
        else
            FailSession(errGreeting);
        break;
    case TReplyState::Open:
        if (Is(r, '2'))
            SendUser();
        else
            FailSession(errGreeting);
        break;
    case TReplyState::ProxyUser: OnProxyUserReply(r); break;
    case TReplyState::ProxyPass: OnProxyPassReply(r); break;
    case TReplyState::Site:
        if (Is(r, '2'))
            SendUser();
        else
            FailSession(errProtocol);
        break;
    case TReplyState::Syst: OnSystReply(r); break;
    case TReplyState::ProbeType: SendRestProbe(); break;   // whatever it says
    case TReplyState::Rest100: OnRest100Reply(r); break;
    case TReplyState::Rest0: OnRest0Reply(r); break;
    case TReplyState::InitialCwd:
        if (!Is(r, '2'))
            FEnteredDirectory.clear();
        SendFirstPwd();   // whatever it says
        break;
    case TReplyState::FirstPwd: OnFirstPwdReply(r); break;
    case TReplyState::Cwd: OnCwdReply(r); break;
    case TReplyState::PwdAfterCwd: OnPwdAfterCwdReply(r); break;
    case TReplyState::Simple:
        if (!Is(r, '2'))
            CommandFailed();
        EndOperation();
        break;
    case TReplyState::Rmd: OnRmdReply(r); break;
    case TReplyState::RmdR: OnRmdRReply(r); break;
    case TReplyState::Rnfr:
        if (Is(r, '3')) {
            SendFtpCommand(QStringLiteral("RNTO ") + FNewName, TReplyState::Rnto);
        } else {
            CommandFailed();
            EndOperation();
        }
        break;
    case TReplyState::Rnto:
        if (!Is(r, '2'))
            CommandFailed();
        EndOperation();
        break;
    case TReplyState::Noop: OnNoopReply(r); break;
    case TReplyState::Pasv: OnPasvReply(r); break;
    case TReplyState::Epsv: OnEpsvReply(r); break;
    case TReplyState::ListType: OnListTypeReply(r); break;
    case TReplyState::ListData:
    case TReplyState::GetNewData:
    case TReplyState::GetResumeData:
    case TReplyState::PutData:
    case TReplyState::PutResumeData: OnDataReady(r); break;
    case TReplyState::List:
    case TReplyState::Retr:
    case TReplyState::Stor: OnTransferReply(r); break;
    case TReplyState::GetTypeExisting: OnGetTypeExistingReply(); break;   // not examined
    case TReplyState::GetTypeNew:
        if (Is(r, '2'))
            StartGetNew(false);
        else
            FailSession(errProtocol);
        break;
    case TReplyState::GetSize: OnGetSizeReply(r); break;
    case TReplyState::GetRest: OnRestReply(r, false); break;
    case TReplyState::PutType: AfterPutType(); break;   // not examined
    case TReplyState::PutSize: OnPutSizeReply(r); break;
    case TReplyState::PutRest: OnRestReply(r, true); break;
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
    QString value = current;
    if (OnFtpNeedInfo)
        OnFtpNeedInfo(need, value);
    return value;
}

bool TMFtp::SendFtpCommand(const QString &line, TReplyState next)
{
    if (!SafeCommand(line)) {
        CommandFailed();
        if (FLoggedIn) {
            CloseDataSockets();
            CloseLocalFile();
            EndOperation();
        } else {
            FailSession(errLogin);
        }
        return false;
    }
    Info(infoCommand, line.startsWith(QLatin1String("PASS ")) ? QStringLiteral("PASS (not shown)\r\n")
                                                              : line + QStringLiteral("\r\n"));
    const QByteArray data = TFtpName::Encode(line) + "\r\n";
    for (qsizetype sent = 0; sent < data.size();) {
        const qint64 n = SendBuffer(data.constData() + sent, data.size() - sent);
        if (!CheckSocketError(this))
            return false;
        if (n == 0)
            QThread::usleep(200);   // send buffer full: a command line is small, it drains at once
        sent += n;
    }
    SetReplyState(next);
    return true;
}

bool TMFtp::BeginOperation()
{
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
    FX = {};   // a new operation starts with nothing of the last transfer
    if (OnFtpBusy)
        OnFtpBusy();
    FSucceeded = true;
    FNoopTimer.stop();
    FError = errNone;
    return true;
}

bool TMFtp::SendType(TTransferType type, TReplyState next)
{
    if (FType == type)
        return false;
    FType.reset();
    FTypeAsked = type;
    SendFtpCommand(type == BinaryTransfer ? QStringLiteral("TYPE I") : QStringLiteral("TYPE A"), next);
    return true;
}

void TMFtp::EndOperation()
{
    SetReplyState(TReplyState::Idle);
    PostReady();
}

void TMFtp::CommandFailed()
{
    Info(infoCommandFailed, QStringLiteral("Access denied or file not found"));
    FSucceeded = false;
}

void TMFtp::PostReady()
{
    if (FX.AbortRepliesLeft > 0)
        return;   // the answer to ABOR ends the operation
    FX.ReadyPosted = true;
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
    if (FX.AbortPending) {
        CloseDataSockets();
        FX.AbortPending = false;
    }
    if (op == opGetFile || op == opPutFile)
        CloseLocalFile();
    if (FPendingOperation == op)
        FPendingOperation = opNone;
    switch (op) {
    case opLogin:
        FLoggedIn = true;
        if (OnLoggedIn)
            OnLoggedIn();
        break;
    case opChangeDir:
    case opParentDir:
        if (OnDirectoryChanged)
            OnDirectoryChanged();
        break;
    case opMakeDir:
        if (OnDirectoryCreated)
            OnDirectoryCreated();
        break;
    case opRemoveDir:
        if (OnDirectoryDeleted)
            OnDirectoryDeleted();
        break;
    case opDeleteFile:
        if (OnFileDeleted)
            OnFileDeleted();
        break;
    case opRename:
        if (OnFileRenamed)
            OnFileRenamed();
        break;
    case opList:
        if (OnListingDone)
            OnListingDone();
        break;
    case opGetFile:
        if (OnFileReceived)
            OnFileReceived();
        break;
    case opPutFile:
        if (OnFileStored)
            OnFileStored();
        break;
    case opNone:
        break;
    }
    if (op == opGetFile || op == opPutFile || op == opList) {
        FBytesTransferred = 0;
        FTransferTime = 0;
    }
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
    SetReplyState(TReplyState::Greeting);
    SetLastError(0);
    FCurrentDirectory.clear();
    FLoginDirectory.clear();
    FEnteredDirectory.clear();
    FType.reset();
    FStrayReply = false;
    FReplies.Clear();
    FError = errNone;
    FSucceeded = true;
    FNoopAccepted = FSizeAccepted = FRmdRAccepted = true;
    --FRetryCounter;
    RecreateSocket();
    if (ProxyServer.trimmed().isEmpty())
        ProxyType = proxyNone;
    if (Server().isEmpty()) {
        SetServer(Ask(needServer, QString()));
        if (Server().isEmpty()) {
            FError = errNoServer;
            FSucceeded = false;
            if (OnFtpError)
                OnFtpError(errNoServer, FErrorText);
            PostReady();
            return;
        }
    }
    if (Port() == 0)
        SetPort(21);
    if (ProxyType != proxyNone) {
        FTarget = ProxyServer.trimmed();
        FTargetPort = ProxyPort > 0 ? quint16(ProxyPort) : 21;
    } else {
        FTarget = Server();
        FTargetPort = Port();
    }
    StartConnect();
}

void TMFtp::StartConnect()
{
    SetPortNumber(FTargetPort);
    if (IsNumeric(FTarget) || FTarget == FResolvedFor) {
        if (IsNumeric(FTarget))
            SetAddress(FTarget);
        else
            UseResolvedAddress();   // a retry needs no new lookup
        Connect();
        CheckSocketError(this);
        return;
    }
    Info(infoResolving, FTarget);
    LookupHost(FTarget);
}

void TMFtp::LookupFinished()
{
    if (!CheckSocketError(this))
        return;
    UseResolvedAddress();
    FResolvedFor = FTarget;
    Info(infoResolved, AddressText());
    Connect();
    CheckSocketError(this);
}

bool TMFtp::CheckSocketError(TNetSocket *socket)
{
    const int code = socket->LastError();
    if (code == 0 || (socket->Fault() == TNetSocket::TFault::System && code == kNotSocket))
        return true;
    const FtpError error = SocketError(WinsockError(*socket), &FErrorText);
    FRetryCounter = -1;   // socket errors are never retried
    FailSession(error);
    return false;
}

void TMFtp::FailSession(FtpError error)
{
    FError = error;
    FSucceeded = false;
    if (OnFtpError)
        OnFtpError(error, FErrorText);
    CloseDataSockets();
    CloseLocalFile();
    if (IsOpen())
        Close();   // the close runs the session end
}

void TMFtp::LocalError(FtpError error)
{
    FError = error;
    FSucceeded = false;
    if (OnFtpError)
        OnFtpError(error, FErrorText);
    EndOperation();
}

void TMFtp::ControlConnected()
{
    if (!CheckSocketError(this))
        return;
    SetReplyState(TReplyState::Greeting);
    Info(infoConnected, AddressText());
    FConnectedSession = true;
    FReplies.Clear();
    FHandlingReply = false;
    if (Security == secImplicit)
        StartTls(FTarget, TrustFile);   // the greeting comes inside TLS
}

void TMFtp::ControlSecured()
{
    if (!IsSecure()) {
        TlsFailed(TlsError());
        return;
    }
    if (Security == secExplicit)
        SendFtpCommand(QStringLiteral("PBSZ 0"), TReplyState::Pbsz);
}

// Nothing goes on in clear text once TLS was asked for, and trying again would meet the same
// refusal or certificate.
void TMFtp::TlsFailed(const QString &text)
{
    FErrorText = text;
    FRetryCounter = -1;
    FailSession(errTls);
}

void TMFtp::ControlReadable()
{
    if (FHandlingReply)
        return;   // a nested notification: the outer loop reads on
    char buffer[8192];
    for (;;) {
        const qint64 n = ReceiveBuffer(buffer, sizeof buffer);
        if (!CheckSocketError(this) || n == 0)
            return;
        Info(infoReply, QString::fromUtf8(buffer, n));
        FReplies.Append(buffer, n);
        QByteArray line;
        FHandlingReply = true;
        while (IsOpen() && FReplies.NextReply(&line))
            HandleReply(TFtpName::Decode(line));
        FHandlingReply = false;
        if (IsOpen() && FReplies.TooLong()) {
            // Bytes that never make an end of a reply would keep the session alive for ever.
            FErrorText = QStringLiteral("Reply too long");
            FailSession(errProtocol);
            return;
        }
        // What came after a short read raises the next notification: no read to learn it is empty.
        if (!IsOpen() || (n < qint64(sizeof buffer) && !TlsStarted()))
            return;
    }
}

void TMFtp::ControlClosed()
{
    SessionEnd();
}

void TMFtp::ControlTimeOut()
{
    FErrorText = QStringLiteral("Connection timed out");
    FailSession(errTimedOut);
}

void TMFtp::SessionEnd()
{
    if (FRetrying)
        return;
    CloseDataSockets();
    if (!FLoggedIn && FRetryCounter >= 0 && FError != errNone) {
        Info(infoRetrying, QStringLiteral("Retrying..."));
        FRetrying = true;
        FRetryTimer.start(TClock::Ms(qint64(RetryInterval) * 1000));
        return;
    }
    FConnectedSession = false;
    SetReplyState(TReplyState::Idle);
    FX.AbortRepliesLeft = 0;
    Info(infoDisconnected, QStringLiteral("Disconnected"));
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
    if (!FLoggedIn || FBusy || !FNoopAccepted)
        return;
    FBusy = true;
    SendFtpCommand(QStringLiteral("NOOP"), TReplyState::Noop);
    FNoopTimer.stop();
}

void TMFtp::OnNoopReply(const QString &r)
{
    if (r.startsWith(QLatin1String("50")))
        FNoopAccepted = false;
    FBusy = false;
    SetReplyState(TReplyState::Idle);
    FNoopTimer.start();
}

void TMFtp::Disconnect()
{
    CloseDataSockets();
    if (FRetrying) {
        // Waiting to retry: the control socket is closed already, so end the session here.
        FRetryTimer.stop();
        FRetrying = false;
        FRetryCounter = -1;
        SessionEnd();
    } else if (IsOpen()) {
        Close();
    }
    CloseLocalFile();
    FBusy = false;
    FRetrying = false;
}

TFtpKeptSession TMFtp::KeepSession()
{
    const bool healthy = FConnectedSession && FLoggedIn && !FBusy && !FRetrying
                         && FPendingOperation == opNone && FReplyState == TReplyState::Idle && FLastReplyOk
                         && !FStrayReply && FReplies.Empty() && FX.AbortRepliesLeft == 0 && !FX.AbortPending
                         && !FData->IsOpen() && !FListener->IsOpen() && !FLocalFile.isOpen();
    TFtpKeptSession session;
    const QString address = AddressText();
    const int family = IsIpv6() ? AF_INET6 : AF_INET;
    if (!healthy || (session.Handle = DetachHandle(&session.Watch, &session.Tls)) < 0) {
        Disconnect();
        return {};
    }
    session.Family = family;
    session.Address = address;
    session.Target = FTarget;
    session.ServerType = ServerType;
    session.CanResume = FCanResume;
    session.NoopAccepted = FNoopAccepted;
    session.SizeAccepted = FSizeAccepted;
    session.RmdRAccepted = FRmdRAccepted;
    session.LoginDirectory = FLoginDirectory;
    session.EnteredDirectory = FEnteredDirectory;
    session.CurrentDirectory = FCurrentDirectory;
    session.Type = FType;
    FNoopTimer.stop();
    FConnectedSession = false;
    FLoggedIn = false;
    FCurrentDirectory.clear();
    return session;
}

void TMFtp::LoginKept(TFtpKeptSession session)
{
    AdoptHandle(std::exchange(session.Handle, -1), session.Family, session.Address, std::exchange(session.Watch, nullptr),
                std::exchange(session.Tls, nullptr));
    FTarget = session.Target;
    ServerType = session.ServerType;
    FCanResume = session.CanResume;
    FNoopAccepted = session.NoopAccepted;
    FSizeAccepted = session.SizeAccepted;
    FRmdRAccepted = session.RmdRAccepted;
    FLoginDirectory = session.LoginDirectory;
    FType = session.Type;
    FCurrentDirectory.clear();
    FReplies.Clear();
    FHandlingReply = false;
    FStrayReply = false;
    FRetrying = false;
    FRetryCounter = -1;   // a failure here is no reason to log in again on this client
    FConnectedSession = true;
    FLoggedIn = false;
    FBusy = false;
    BeginOperation();
    FPendingOperation = opLogin;
    Info(FCanResume ? infoCanResume : infoCannotResume,
         FCanResume ? QStringLiteral("This site can resume broken downloads/uploads") : kCannotResume);
    const QString dir = InitialDirectory.isEmpty() ? FLoginDirectory : InitialDirectory;
    FEnteredDirectory = dir;
    if (!dir.isEmpty() && dir == session.EnteredDirectory && !session.CurrentDirectory.isEmpty()) {
        FCurrentDirectory = session.CurrentDirectory;
        Info(infoLoggedIn, QStringLiteral("Logged in"));
        EndOperation();
    } else if (!dir.isEmpty()) {
        SendFtpCommand(QStringLiteral("CWD ") + dir, TReplyState::InitialCwd);
    } else {
        SendFirstPwd();
    }
}

// ---------------------------------------------------------------------------------------------
// Login

void TMFtp::OnGreetingReply(const QString &r)
{
    FPendingOperation = opLogin;
    if (!Is(r, '2')) {
        FailSession(errGreeting);
        return;
    }
    if (Username.isEmpty())
        Username = Ask(needUsername, Username);
    if (ProxyType == proxyNone && ServerType == ftpstAutoDetect && r.contains(QLatin1String("NetTerm FTP server")))
        ServerType = ftpstNetTerm;
    if (Security == secExplicit)
        SendFtpCommand(QStringLiteral("AUTH TLS"), TReplyState::AuthTls);
    else if (Security == secImplicit)
        SendFtpCommand(QStringLiteral("PBSZ 0"), TReplyState::Pbsz);
    else
        StartLogin();
}

void TMFtp::StartLogin()
{
    const QString s = Server();
    const bool defaultPort = Port() == 21;
    const QString port = QString::number(Port());
    switch (ProxyType) {
    case proxyNone:
        SendUser();
        break;
    case proxyHost:
        SendFtpCommand(QStringLiteral("HOST ") + s, TReplyState::Host);
        break;
    case proxyHostUser:
        SendFtpCommand(QStringLiteral("USER ") + s + (defaultPort ? QString() : QLatin1Char(':') + port)
                           + QLatin1Char('!') + Username,
                       TReplyState::User);
        break;
    case proxyOpen:
        SendFtpCommand(QStringLiteral("OPEN ") + s, TReplyState::Open);
        break;
    case proxySite:
        if (ProxyUsername.isEmpty())
            ProxyUsername = Ask(needUsername, ProxyUsername);
        SendFtpCommand(QStringLiteral("USER ") + ProxyUsername, TReplyState::ProxyUser);
        break;
    case proxyUserSite:
        SendFtpCommand(QStringLiteral("USER ") + Username + QLatin1Char('@') + s
                           + (defaultPort ? QString() : QLatin1Char(':') + port),
                       TReplyState::User);
        break;
    }
}

void TMFtp::SendUser()
{
    SendFtpCommand(QStringLiteral("USER ") + Username, TReplyState::User);
}

void TMFtp::OnUserReply(const QString &r)
{
    if (Is(r, '2')) {
        AfterLogin();
    } else if (Is(r, '3')) {
        if (Password.isEmpty())
            Password = Ask(needPassword, Password);
        SendFtpCommand(QStringLiteral("PASS ") + Password, TReplyState::Pass);
    } else {
        FailSession(errLogin);
    }
}

void TMFtp::OnPassReply(const QString &r)
{
    if (Is(r, '2')) {
        AfterLogin();
    } else if (Is(r, '3')) {
        if (Account.isEmpty())
            Account = Ask(needAccount, Account);
        SendFtpCommand(QStringLiteral("ACCT ") + Account, TReplyState::Acct);
    } else {
        FailSession(errLogin);
    }
}

void TMFtp::OnAcctReply(const QString &r)
{
    if (Is(r, '2'))
        AfterLogin();
    else
        FailSession(errLogin);
}

void TMFtp::OnProxyUserReply(const QString &r)
{
    if (Is(r, '2')) {
        SendFtpCommand(QStringLiteral("SITE ") + Server(), TReplyState::Site);
    } else if (Is(r, '3')) {
        if (ProxyPassword.isEmpty())
            ProxyPassword = Ask(needPassword, ProxyPassword);
        SendFtpCommand(QStringLiteral("PASS ") + ProxyPassword, TReplyState::ProxyPass);
    } else {
        FailSession(errLogin);
    }
}

void TMFtp::OnProxyPassReply(const QString &r)
{
    if (Is(r, '2'))
        SendFtpCommand(QStringLiteral("SITE ") + Server(), TReplyState::Site);
    else
        FailSession(errLogin);
}

void TMFtp::AfterLogin()
{
    if (ServerType == ftpstAutoDetect)
        SendFtpCommand(QStringLiteral("SYST"), TReplyState::Syst);
    else
        SendType(BinaryTransfer, TReplyState::ProbeType);
}

void TMFtp::OnSystReply(const QString &r)
{
    ServerType = ServerTypeFromSyst(r, ServerType);
    // Some servers refuse REST in ASCII mode, which would hide that they can resume.
    SendType(BinaryTransfer, TReplyState::ProbeType);
}

void TMFtp::SendRestProbe()
{
    SendFtpCommand(QStringLiteral("REST 100"), TReplyState::Rest100);
}

void TMFtp::OnRest100Reply(const QString &r)
{
    FCanResume = Is(r, '3');
    if (FCanResume)
        Info(infoCanResume, QStringLiteral("This site can resume broken downloads/uploads"));
    else
        Info(infoCannotResume, kCannotResume);
    SendFtpCommand(QStringLiteral("REST 0"), TReplyState::Rest0);
}

void TMFtp::OnRest0Reply(const QString &)
{
    FEnteredDirectory = InitialDirectory;
    if (!InitialDirectory.isEmpty())
        SendFtpCommand(QStringLiteral("CWD ") + InitialDirectory, TReplyState::InitialCwd);
    else
        SendFirstPwd();
}

void TMFtp::SendFirstPwd()
{
    SendFtpCommand(QStringLiteral("PWD"), TReplyState::FirstPwd);
}

void TMFtp::OnFirstPwdReply(const QString &r)
{
    if (!Is(r, '2')) {
        FailSession(errProtocol);
        return;
    }
    FCurrentDirectory = DirectoryFromReply(r, ServerType, true);
    if (InitialDirectory.isEmpty())
        FLoginDirectory = DirectoryFromReply(r, ServerType, false);
    Info(infoLoggedIn, QStringLiteral("Logged in"));
    EndOperation();
}

// ---------------------------------------------------------------------------------------------
// Directory commands

void TMFtp::ChangeDirectory(const QString &dir)
{
    if (!BeginOperation())
        return;
    FPendingOperation = opChangeDir;
    FEnteredDirectory.clear();
    SendFtpCommand(QStringLiteral("CWD ") + dir, TReplyState::Cwd);
}

void TMFtp::ChangeToParentDirectory()
{
    if (!BeginOperation())
        return;
    FPendingOperation = opParentDir;
    FEnteredDirectory.clear();
    SendFtpCommand(QStringLiteral("CDUP"), TReplyState::Cwd);
}

void TMFtp::MakeDirectory(const QString &dir)
{
    if (!BeginOperation())
        return;
    FPendingOperation = opMakeDir;
    SendFtpCommand(QStringLiteral("MKD ") + dir, TReplyState::Simple);
}

void TMFtp::RemoveDirectory(const QString &dir)
{
    if (dir.isEmpty() || !BeginOperation())
        return;
    FPendingOperation = opRemoveDir;
    FDirArgument = dir;
    SendFtpCommand(QStringLiteral("RMD ") + dir, TReplyState::Rmd);
}

void TMFtp::DeleteFile(const QString &name)
{
    if (name.isEmpty() || !BeginOperation())
        return;
    FPendingOperation = opDeleteFile;
    SendFtpCommand(QStringLiteral("DELE ") + name, TReplyState::Simple);
}

void TMFtp::RenameFile(const QString &oldName, const QString &newName)
{
    if (oldName.isEmpty() || oldName == newName || !BeginOperation())
        return;
    FPendingOperation = opRename;
    FNewName = newName;
    SendFtpCommand(QStringLiteral("RNFR ") + oldName, TReplyState::Rnfr);
}

void TMFtp::SendCommand(const QString &line)
{
    if (!BeginOperation())
        return;
    FEnteredDirectory.clear();   // the command may well change the directory or the type
    FType.reset();
    SendFtpCommand(line, TReplyState::Simple);
}

QString TMFtp::GetCurrentUrl()
{
    const QString scheme = Security == secImplicit   ? QStringLiteral("ftps://")
                           : Security == secExplicit ? QStringLiteral("ftpes://")
                                                     : QStringLiteral("ftp://");
    QString url = scheme + UrlHost(Server()) + QLatin1Char('/');
    if (!FCurrentDirectory.isEmpty() && FCurrentDirectory != QLatin1String("/")) {
        // a copy: asking for the URL must not change the directory the session reports
        QString dir = FCurrentDirectory;
        if (dir.startsWith(QLatin1Char('/')))
            dir.remove(0, 1);
        url += dir;
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
    }
    return url;
}

void TMFtp::OnCwdReply(const QString &r)
{
    if (Is(r, '2') && r.contains(QLatin1Char('"'))) {
        FCurrentDirectory = DirectoryFromReply(r, ServerType, false);
    } else if (Is(r, '2')) {
        SendFtpCommand(QStringLiteral("PWD"), TReplyState::PwdAfterCwd);
        return;
    } else {
        CommandFailed();
    }
    EndOperation();
}

void TMFtp::OnPwdAfterCwdReply(const QString &r)
{
    if (Is(r, '2'))
        FCurrentDirectory = DirectoryFromReply(r, ServerType, true);
    else
        CommandFailed();
    EndOperation();
}

void TMFtp::OnRmdReply(const QString &r)
{
    if (!Is(r, '2')) {
        if (FRmdRAccepted) {
            SendFtpCommand(QStringLiteral("RMD -r ") + FDirArgument, TReplyState::RmdR);
            return;
        }
        CommandFailed();
    }
    EndOperation();
}

void TMFtp::OnRmdRReply(const QString &r)
{
    if (r.startsWith(QLatin1String("50")))
        FRmdRAccepted = false;
    if (!Is(r, '2'))
        CommandFailed();
    EndOperation();
}

// ---------------------------------------------------------------------------------------------
// Data connection

void TMFtp::PrepareData(TReplyState next)
{
    FAfterPasv = next;
    // PASV and PORT carry IPv4 addresses only: an IPv6 session uses their extended forms.
    if (Passive) {
        if (IsIpv6())
            SendFtpCommand(QStringLiteral("EPSV"), TReplyState::Epsv);
        else
            SendFtpCommand(QStringLiteral("PASV"), TReplyState::Pasv);
        return;
    }
    const QString local = GetLocalAddress();
    QString text;
    // A listening socket that reports port 0 is remade; a few tries, then the data connection fails.
    for (int tries = 0;; ++tries) {
        if (tries == kListenTries) {
            FailSession(errDataConnection);
            return;
        }
        FListener->RecreateSocket();
        FListener->SetAddress(local);
        FListener->SetPortNumber(0);
        FListener->Listen();
        const quint16 port = FListener->GetLocalPort();
        if (IsIpv6()) {
            text = QStringLiteral("|2|") + local + QLatin1Char('|') + QString::number(port) + QLatin1Char('|');
            if (port != 0)
                break;
            continue;
        }
        text = (QString(local).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char(',')
                + QString::number(port >> 8) + QLatin1Char(',') + QString::number(port & 0xff))
                   .trimmed();
        if (!text.endsWith(QLatin1String(",0,0")))
            break;
    }
    SendFtpCommand((IsIpv6() ? QStringLiteral("EPRT ") : QStringLiteral("PORT ")) + text, next);
}

void TMFtp::OnPasvReply(const QString &r)
{
    if (!Is(r, '2')) {
        FSucceeded = false;
        FailSession(errProtocol);
        return;
    }
    // The numbers follow "(", or, without one, start at the first digit after the code.
    qsizetype start = r.indexOf(QLatin1Char('('));
    if (start >= 0) {
        ++start;
    } else {
        start = 4;
        while (start < r.size() && !r.at(start).isDigit())
            ++start;
    }
    QStringView s = QStringView(r).sliced(qMin(start, r.size()));
    if (const qsizetype close = s.indexOf(QLatin1Char(')')); close >= 0)
        s.truncate(close);
    const QList<QStringView> parts = s.trimmed().split(QLatin1Char(','));
    int numbers[6];
    bool ok = parts.size() == 6;
    for (int i = 0; ok && i < 6; ++i)
        numbers[i] = parts.at(i).trimmed().toInt(&ok);
    for (int i = 0; ok && i < 6; ++i)
        ok = numbers[i] >= 0 && numbers[i] <= 255;
    if (!ok) {
        // No port to connect to: the command that needs the data connection would wait for ever.
        FErrorText = QStringLiteral("Unusable answer to PASV: ") + r.trimmed();
        FSucceeded = false;
        FailSession(errProtocol);
        return;
    }
    ConnectData(quint16(numbers[4] * 256 + numbers[5]));
    if (FData->IsOpen())
        SendTransferCommand();
}

// "229 Entering Extended Passive Mode (|||6446|)": a port alone, on the control connection's host.
void TMFtp::OnEpsvReply(const QString &r)
{
    const qsizetype open = r.indexOf(QLatin1Char('('));
    const qsizetype close = r.indexOf(QLatin1Char(')'), open + 1);
    const QString inner = open < 0 || close < 0 ? QString() : r.mid(open + 1, close - open - 1);
    const QStringList fields = inner.isEmpty() ? QStringList() : inner.split(inner.at(0));
    bool ok = false;
    const uint port = fields.size() == 5 && fields[1].isEmpty() && fields[2].isEmpty() ? fields[3].toUInt(&ok) : 0;
    if (!Is(r, '2') || !ok || port == 0 || port > 65535) {
        // Only a port on the control connection's own host will do.
        FErrorText = QStringLiteral("Unusable answer to EPSV: ") + r.trimmed();
        FSucceeded = false;
        FailSession(errProtocol);
        return;
    }
    ConnectData(quint16(port));
    if (FData->IsOpen())
        SendTransferCommand();
}

void TMFtp::ConnectData(quint16 port)
{
    // Only the control connection's peer: a reply must not aim our data connection elsewhere.
    FData->RecreateSocket();
    FData->SetTimeOutConnect(TimeOutConnect());
    FData->SetAddress(GetPeerAddress());
    FData->SetPortNumber(port);
    // A plain listing or download: the server sends first, and the connect shows with its bytes.
    const bool reading = FAfterPasv == TReplyState::ListData || FAfterPasv == TReplyState::GetNewData
                         || FAfterPasv == TReplyState::GetResumeData;
    FData->Connect(reading && !IsSecure());
    if (const int e = FData->LastError(); e != 0 && e != kNotSocket)
        FailSession(errDataConnection);
}

void TMFtp::OnDataReady(const QString &r)
{
    if (!Is(r, '2')) {
        FSucceeded = false;
        FailSession(errProtocol);
        return;
    }
    SendTransferCommand();
}

// The data connection is set up (PORT taken, or a passive connect under way): the command
// that uses it follows.
void TMFtp::SendTransferCommand()
{
    if (FReplyState == TReplyState::Pasv || FReplyState == TReplyState::Epsv) {
        FListingLines.Clear();
        SetReplyState(FAfterPasv);
    }
    switch (FReplyState) {
    case TReplyState::ListData:
        FDataKind = TDataKind::Listing;
        ListingLines.clear();
        Files.clear();
        FileInfo.Clear();
        Directories.clear();
        DirectoryInfo.Clear();
        SendFtpCommand(FileMask.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + FileMask,
                       TReplyState::List);
        break;
    case TReplyState::GetNewData:
        FDataKind = TDataKind::Download;
        SendFtpCommand(QStringLiteral("RETR ") + FRemoteName, TReplyState::Retr);
        break;
    case TReplyState::GetResumeData:
        FDataKind = TDataKind::Download;
        SendFtpCommand(QStringLiteral("REST ") + QString::number(FX.RestOffset), TReplyState::GetRest);
        break;
    case TReplyState::PutData:
        FDataKind = TDataKind::Upload;
        SendFtpCommand(QStringLiteral("STOR ") + FRemoteName, TReplyState::Stor);
        break;
    case TReplyState::PutResumeData:
        FDataKind = TDataKind::Upload;
        SendFtpCommand(QStringLiteral("REST ") + QString::number(FX.UploadOffset), TReplyState::PutRest);
        break;
    default:
        break;
    }
    // Some servers connect for PORT before the transfer command: then the sender starts now.
    if (FDataKind == TDataKind::Upload && FData->IsConnected())
        FData->WantWritable();
}

void TMFtp::DataSocketConnected()
{
    if (!FData->IsConnected()) {   // refused: the transfer cannot start
        if (!FX.AbortPending) {
            SocketError(WinsockError(*FData), &FErrorText);
            FailSession(errDataConnection);
        }
        return;
    }
    if (!IsSecure())
        DataOpen();
    else if (FX.TransferStarted)
        StartDataTls();
}

// Servers take the TLS handshake on a data connection once they have answered the command that
// uses it (pyftpdlib drops a connection that speaks earlier), so it starts when the connection
// is up and the preliminary reply has come, whichever is last. We are the TLS client in active
// mode too.
void TMFtp::StartDataTls()
{
    if (FData->IsConnected() && !FData->TlsStarted())
        FData->StartTls(FTarget, TrustFile, this);   // DataSecured goes on
}

void TMFtp::DataSecured()
{
    if (FData->IsSecure()) {
        DataOpen();
        return;
    }
    if (!FX.AbortPending) {
        FErrorText = FData->TlsError();
        FailSession(errTls);
    }
}

void TMFtp::DataOpen()
{
    DataConnected();
    if (FDataKind == TDataKind::Upload) {
        FData->StopCountdown();   // a sending connection never reads, so nothing else would stop it
        FData->WantWritable();
    }
}

void TMFtp::DataConnected()
{
    FBytesTransferred = 0;
    FSucceeded = true;
    FTransferTime = 0;
    FTransferClock.start();
    FListingLines.Clear();
}

void TMFtp::DataAccept()
{
    FData->Accept(FListener);
    FListener->Close();   // one connection per transfer
    if (const int e = FData->LastError(); e != 0 && e != kNotSocket) {
        if (!FX.AbortPending)
            FailSession(errDataConnection);
        return;
    }
    if (IsSecure()) {
        if (FX.TransferStarted)
            StartDataTls();
        return;
    }
    DataConnected();
    if (FDataKind == TDataKind::Upload)
        SendData();
}

void TMFtp::DataReadable()
{
    if (FDataKind == TDataKind::Listing)
        ReadListing();
    else if (FDataKind == TDataKind::Download)
        ReadFile();
    else {
        char sink[4096];
        while (FData->ReceiveBuffer(sink, sizeof sink) > 0) {
        }
    }
}

void TMFtp::DataClosed()
{
    const TDataKind kind = FDataKind;
    if (kind == TDataKind::None)
        return;
    FDataKind = TDataKind::None;
    UpdateTransferTime();
    CloseDataSockets();
    if (kind == TDataKind::Listing) {
        // The last line may come without its line end: the close ends it.
        if (QByteArray raw; FListingLines.TakeRest(&raw)) {
            TakeListingLine(raw);
            if (Cache && !FFromCache)
                SaveListingCache();
        }
        Info(infoListingReady, QStringLiteral("Listing ready"));
    } else {
        CloseLocalFile();
    }
    Info(infoTransferDone, QStringLiteral("Transfer done"));
    TransferComplete(true);
}

void TMFtp::TransferComplete(bool dataSide)
{
    (dataSide ? FX.DataClosed : FX.ReplyReceived) = true;
    if (!FX.DataClosed || !FX.ReplyReceived)
        return;
    if (FX.OverlapPos < FX.Overlap.size())
        DifferentFile();   // the server's file ends inside the bytes we hold
    PostReady();
}

void TMFtp::CloseDataSockets()
{
    // Closing on purpose: the close handlers of the transfer do not run.
    FDataKind = TDataKind::None;
    FData->Close();
    FListener->Close();
}

void TMFtp::CloseLocalFile()
{
    if (FLocalFile.isOpen())
        FLocalFile.close();
}

void TMFtp::UpdateTransferTime()
{
    FTransferTime = FTransferClock.isValid() ? FTransferClock.elapsed() : 0;
}

void TMFtp::OnTransferReply(const QString &r)
{
    if (Is(r, '1')) {
        FX.TransferStarted = true;
        if (IsSecure())
            StartDataTls();
        if (FReplyState == TReplyState::Retr) {
            if (const qsizetype open = r.lastIndexOf(QLatin1Char('(')); open >= 0)
                Info(infoFileSize, r.mid(open + 1).section(QLatin1Char(' '), 0, 0));
        } else if (FReplyState == TReplyState::Stor && !FX.StorAccepted) {
            FX.StorAccepted = true;
            if (FDataKind == TDataKind::Upload && FData->IsConnected())
                FData->WantWritable();
        }
        return;
    }
    SetReplyState(TReplyState::Idle);
    if (Is(r, '2')) {
        TransferComplete(false);
        return;
    }
    CloseDataSockets();
    CloseLocalFile();
    CommandFailed();
    PostReady();
}

// ---------------------------------------------------------------------------------------------
// Listing

QString TMFtp::CacheName(const QString &suffix) const
{
    return suffix == QLatin1String("d") ? TListingCache::DirectoriesFile(Server(), Username, FCurrentDirectory)
                                        : TListingCache::FilesFile(Server(), Username, FCurrentDirectory);
}

void TMFtp::SaveListingCache()
{
    TListingCache::SaveCachedListing(CacheName(QStringLiteral("d")), Directories, DirectoryInfo);
    TListingCache::SaveCachedListing(CacheName(QStringLiteral("f")), Files, FileInfo);
}

void TMFtp::List()
{
    if (Cache && !FBusy) {
        QStringList dirs, files;
        TMFtpFileInfoList dirInfo, fileInfo;
        if (TListingCache::LoadCachedListing(CacheName(QStringLiteral("d")), dirs, dirInfo, CacheExpire)
            && TListingCache::LoadCachedListing(CacheName(QStringLiteral("f")), files, fileInfo, CacheExpire)) {
            Directories = dirs;
            DirectoryInfo = dirInfo;
            Files = files;
            FileInfo = fileInfo;
            FFromCache = true;
            FPendingOperation = opList;
            PostReady();
            return;
        }
    }
    if (!BeginOperation())
        return;
    FPendingOperation = opList;
    FFromCache = false;
    if (!SendType(AsciiTransfer, TReplyState::ListType))
        PrepareData(TReplyState::ListData);
}

void TMFtp::OnListTypeReply(const QString &r)
{
    if (Is(r, '2'))
        PrepareData(TReplyState::ListData);
    else
        FailSession(errProtocol);
}

void TMFtp::ReadListing()
{
    char *buffer = FIoBuffer.data();
    for (qint64 budget = kBudget; budget > 0;) {
        const qint64 n = FData->ReceiveBuffer(buffer, kBlock);
        if (const int e = FData->LastError(); e != 0 && e != kNotSocket) {
            if (!FX.AbortPending)
                FailSession(errDataConnection);
            return;
        }
        if (n == 0)
            break;
        budget -= n;
        FBytesTransferred += n;
        FListingLines.Append(buffer, n);
        for (QByteArray raw; FListingLines.NextLine(&raw);)
            TakeListingLine(raw);
        if (FDataKind != TDataKind::Listing)
            return;   // an owner's handler ended the transfer
        if (FBytesTransferred > kMaxListingBytes || ListingLines.size() > kMaxListingLines) {
            FErrorText = QStringLiteral("Listing too large");
            FailSession(errProtocol);
            return;
        }
    }
    if (Cache && !FFromCache)
        SaveListingCache();
}

void TMFtp::TakeListingLine(const QByteArray &raw)
{
    // No name holds a NUL: the line is damaged, and the lines after it are still good.
    if (raw.contains('\0')) {
        Info(infoLineDropped, QStringLiteral("Listing line with a NUL byte dropped: ")
                                  + TFtpName::Decode(raw.left(raw.indexOf('\0'))));
        return;
    }
    const QString line = TFtpName::Decode(raw);
    UpdateTransferTime();
    Info(infoData, line);
    ListingLines.append(line);
    Info(infoListingLine, line);
    const TListEntry entry = ParseListLine(ServerType, line);
    if (!entry.Recognised)
        return;
    if (entry.IsDirectory) {
        Directories.append(entry.Name);
        DirectoryInfo.Add(entry.Attributes, entry.Date, QString(), entry.Link, entry.Size);
    } else {
        Files.append(entry.Name);
        FileInfo.Add(entry.Attributes, entry.Date, QString(), entry.Link, entry.Size);
    }
}

// ---------------------------------------------------------------------------------------------
// Download

// Starts the transfer of one file: the operation, both names and the local file opened. A mode
// with NewOnly makes the file exclusively, or else opens the one there already (*existed).
bool TMFtp::BeginFileOperation(TMFtpOperation op, const QString &remoteName, const QString &localName,
                               QIODevice::OpenMode mode, bool *existed)
{
    if (!BeginOperation())
        return false;
    FPendingOperation = op;
    FRemoteName = remoteName;
    FLocalName = localName;
    if (remoteName.isEmpty()) {
        LocalError(errNoRemoteName);
        return false;
    }
    if (localName.isEmpty()) {
        LocalError(errLocalFile);
        return false;
    }
    CloseLocalFile();
    FLocalFile.setFileName(localName);
    QString error;
    if (OpenLocalFile(FLocalFile, mode, &error)) {
        if (existed)
            *existed = false;
        return true;
    }
    if (mode & QIODevice::NewOnly) {
        const QString newError = error;
        const QIODevice::OpenMode existing = (mode & ~QIODevice::NewOnly) | QIODevice::ExistingOnly;
        if (OpenLocalFile(FLocalFile, existing, &error)) {
            *existed = true;
            return true;
        }
        if (!QFileInfo(localName).exists() && !QFileInfo(localName).isSymLink()) {   // then why it could not be made is the reason
            LocalFailure(errLocalFile, QStringLiteral(" while opening "), newError);
            return false;
        }
    }
    LocalFailure(errLocalFile, QStringLiteral(" while opening "), error);
    return false;
}

// A file there already is resumed or overwritten as asked; a new one is made here, exclusively,
// so that a file that appears meanwhile is never taken for a new one.
void TMFtp::GetFile(const QString &remoteName, const QString &localName)
{
    bool exists = false;
    if (!BeginFileOperation(opGetFile, remoteName, localName, QIODevice::ReadWrite | QIODevice::NewOnly, &exists))
        return;
    if (SendType(TransferMode, exists ? TReplyState::GetTypeExisting : TReplyState::GetTypeNew))
        return;
    if (exists)
        OnGetTypeExistingReply();
    else
        StartGetNew(false);
}

void TMFtp::CancelTransfer()
{
    CloseLocalFile();
    FPendingOperation = opNone;
    EndOperation();
}

void TMFtp::OnGetTypeExistingReply()
{
    const QString mode = Ask(needResumeMode, QString());
    if (mode == QLatin1String("Resume")) {
        if (!FCanResume) {
            Info(infoCannotResume, kCannotResume);
            CancelTransfer();
        } else if (FSizeAccepted) {
            SendFtpCommand(QStringLiteral("SIZE ") + FRemoteName, TReplyState::GetSize);
        } else {
            GetWithoutSize();   // the server has no SIZE: resume anyway, the overlap tells
        }
    } else if (mode.isEmpty() || mode == QLatin1String("Overwrite")) {
        StartGetNew(true);
    } else {
        CancelTransfer();
    }
}

void TMFtp::OnGetSizeReply(const QString &r)
{
    const qint64 local = FLocalFile.size();
    if (Is(r, '2')) {
        FX.RemoteSize = r.mid(4).trimmed().toLongLong();
        Info(infoFileSize, SecondWord(r));
        if (local == 0) {
            StartGetNew(true);
        } else if (FX.RemoteSize < local) {
            // The server's file is shorter than ours: ours is not its beginning.
            CloseLocalFile();
            FSucceeded = false;
            Info(infoDifferentFile, FLocalName);
            EndOperation();
        } else {
            StartGetResume();
        }
        return;
    }
    if (r.startsWith(QLatin1String("50")))
        FSizeAccepted = false;   // remote size unknown: resume anyway, the overlap tells
    else
        Info(infoFileSize, SecondWord(r));
    GetWithoutSize();
}

void TMFtp::GetWithoutSize()
{
    if (FLocalFile.size() == 0)
        StartGetNew(true);
    else
        StartGetResume();
}

void TMFtp::StartGetNew(bool truncate)
{
    if (truncate)
        FLocalFile.resize(0);
    if (FLocalFile.pos() != 0)
        FLocalFile.seek(0);
    PrepareData(TReplyState::GetNewData);
}

// A resume fetches the last bytes we hold once more and compares them before it appends: a
// file that changed on the server, or a local file that was never its beginning, is not
// completed into a mix of two files (then infoDifferentFile, and nothing is written).
void TMFtp::StartGetResume()
{
    const qint64 local = FLocalFile.size();
    FX.RestOffset = qMax<qint64>(0, local - kOverlap);
    FLocalFile.seek(FX.RestOffset);
    FX.Overlap = FLocalFile.read(local - FX.RestOffset);
    FX.OverlapPos = 0;
    if (FX.Overlap.size() != local - FX.RestOffset) {
        LocalFailure(errLocalRead, QStringLiteral(" while reading "));
        return;
    }
    PrepareData(FX.RestOffset > 0 ? TReplyState::GetResumeData : TReplyState::GetNewData);
}

bool TMFtp::CompareOverlap(const char *data, qint64 n, qint64 *used)
{
    *used = qMin(n, qint64(FX.Overlap.size()) - FX.OverlapPos);
    if (std::memcmp(data, FX.Overlap.constData() + FX.OverlapPos, size_t(*used)) != 0)
        return false;
    FX.OverlapPos += *used;
    return true;
}

void TMFtp::DifferentFile()
{
    FX.Overlap.clear();
    FX.OverlapPos = 0;
    FSucceeded = false;
    CloseLocalFile();   // read on, write nothing
    Info(infoDifferentFile, FLocalName);
}

void TMFtp::LocalFailure(FtpError error, const QString &doing, const QString &reason)
{
    FErrorText = (reason.isEmpty() ? FLocalFile.errorString() : reason) + doing + FLocalName;
    CloseLocalFile();
    if (FDataKind == TDataKind::None) {
        LocalError(error);
        return;
    }
    FError = error;
    FSucceeded = false;
    if (OnFtpError)
        OnFtpError(error, FErrorText);
}

void TMFtp::OnRestReply(const QString &r, bool upload)
{
    if (Is(r, '3')) {
        SendFtpCommand((upload ? QStringLiteral("STOR ") : QStringLiteral("RETR ")) + FRemoteName,
                       upload ? TReplyState::Stor : TReplyState::Retr);
        return;
    }
    CloseDataSockets();
    Info(infoResumeFailed, upload ? QStringLiteral("Failed in resuming uploading file")
                                  : QStringLiteral("Failed in resuming downloading file"));
    FSucceeded = false;
    EndOperation();
}

void TMFtp::ReadFile()
{
    char *buffer = FIoBuffer.data();
    for (qint64 budget = kBudget; budget > 0;) {
        const qint64 n = FData->ReceiveBuffer(buffer, kChunk);
        if (const int e = FData->LastError(); e != 0 && e != kNotSocket) {
            if (!FX.AbortPending)
                FailSession(errDataConnection);
            return;
        }
        if (n == 0)
            return;
        budget -= n;
        FBytesTransferred += n;
        UpdateTransferTime();
        qint64 compared = 0;
        if (FLocalFile.isOpen() && FX.OverlapPos < FX.Overlap.size() && !CompareOverlap(buffer, n, &compared)) {
            DifferentFile();
            if (FDataKind != TDataKind::Download)
                return;
        }
        if (FLocalFile.isOpen() && n > compared && FLocalFile.write(buffer + compared, n - compared) != n - compared) {
            LocalFailure(errLocalWrite, QStringLiteral(" while writing "));   // read on, write nothing more
            if (FDataKind != TDataKind::Download)
                return;
        }
        for (qint64 off = 0; off < n; off += kBlock)
            Info(infoData, QString::number(qMin(kBlock, n - off)));
        if (FDataKind != TDataKind::Download)
            return;   // an owner's handler ended the transfer
    }
}

// ---------------------------------------------------------------------------------------------
// Upload

void TMFtp::PutFile(const QString &localName, const QString &remoteName)
{
    if (!BeginFileOperation(opPutFile, remoteName, localName, QIODevice::ReadOnly))
        return;
    if (!SendType(TransferMode, TReplyState::PutType))
        AfterPutType();
}

void TMFtp::AfterPutType()
{
    if (FCanResume && FSizeAccepted)
        SendFtpCommand(QStringLiteral("SIZE ") + FRemoteName, TReplyState::PutSize);
    else
        StartPutUpload();
}

void TMFtp::OnPutSizeReply(const QString &r)
{
    if (!Is(r, '2')) {
        if (r.startsWith(QLatin1String("50")))
            FSizeAccepted = false;
        StartPutUpload();
        return;
    }
    const qint64 remote = r.mid(4).trimmed().toLongLong();
    if (remote == 0) {
        StartPutUpload();
        return;
    }
    const QString mode = Ask(needResumeMode, QString());
    if (mode == QLatin1String("Resume")) {
        FX.UploadOffset = remote;
        FLocalFile.seek(remote);
        PrepareData(TReplyState::PutResumeData);
    } else if (mode.isEmpty() || mode == QLatin1String("Overwrite")) {
        StartPutUpload();
    } else {
        CancelTransfer();
    }
}

void TMFtp::StartPutUpload()
{
    FX.UploadOffset = 0;   // the answer to SIZE did not lead to a resume
    FLocalFile.seek(0);
    PrepareData(TReplyState::PutData);
}

// Runs on each writable notification and sends until the socket would block, so the event
// loop stays live between sends without nesting handlers.
void TMFtp::SendData()
{
    if (FDataKind != TDataKind::Upload)
        return;
    // Bytes that reach the server before it has taken STOR may be thrown away with the
    // connection (pyftpdlib does), so sending waits for the preliminary reply.
    if (!FX.StorAccepted)
        return;
    if (!FX.SenderStarted) {
        FX.SenderStarted = true;
        FBytesTransferred = 0;
        FTransferTime = 0;
        FTransferClock.start();
        const qint64 size = FLocalFile.size();
        Info(infoFileSize, QString::number(size));
        FX.FileLeft = FX.ReportLeft = qMax<qint64>(0, size - FX.UploadOffset);
    }
    for (qint64 budget = kBudget; budget > 0;) {
        if (FX.SendPos == FX.SendLen) {
            if (FX.FileLeft == 0) {
                FinishSend();
                return;
            }
            const qint64 got = FLocalFile.isOpen() ? FLocalFile.read(FIoBuffer.data(), qMin(kChunk, FX.FileLeft)) : -1;
            if (got <= 0) {
                FErrorText = FLocalFile.errorString() + QStringLiteral(" while reading ") + FLocalName;
                FError = errLocalRead;
                FSucceeded = false;
                if (OnFtpError)
                    OnFtpError(errLocalRead, FErrorText);
                FinishSend();
                return;
            }
            FX.FileLeft -= got;
            FX.SendPos = 0;
            FX.SendLen = got;
        }
        const qint64 n = FData->SendBuffer(FIoBuffer.constData() + FX.SendPos, FX.SendLen - FX.SendPos);
        if (const int e = FData->LastError(); e != 0) {
            if (e != kNotSocket && !FX.AbortPending)
                FailSession(errDataConnection);
            return;
        }
        if (n == 0) {
            FData->WantWritable();
            return;
        }
        FX.SendPos += n;
        FBytesTransferred += n;
        FX.BlockSent += n;
        while (FX.ReportLeft > 0 && FX.BlockSent >= qMin(kBlock, FX.ReportLeft)) {
            const qint64 block = qMin(kBlock, FX.ReportLeft);
            FX.BlockSent -= block;
            FX.ReportLeft -= block;
            Info(infoData, QString::number(block));
        }
        UpdateTransferTime();
        budget -= n;
        if (FDataKind != TDataKind::Upload)
            return;   // an owner's handler ended the transfer
    }
    FData->WantWritable();
}

void TMFtp::FinishSend()
{
    // Closing the data connection is how the server learns the file has ended.
    CloseDataSockets();
    UpdateTransferTime();
    CloseLocalFile();
    Info(infoTransferDone, QStringLiteral("Transfer done"));
    TransferComplete(true);
}

// ---------------------------------------------------------------------------------------------
// Abort

void TMFtp::Abort()
{
    switch (FPendingOperation) {
    case opNone:
    case opLogin:
        if (FLoggedIn)
            return;
        FRetryCounter = -1;
        if (FRetrying) {
            FRetryTimer.stop();
            FRetrying = false;
            SessionEnd();   // the control socket is closed already
        } else if (IsOpen()) {
            Close();
        }
        if (OnAborted)
            OnAborted();
        return;
    case opGetFile:
    case opPutFile:
    case opList: {
        if (FX.ReadyPosted) {
            FSucceeded = false;   // complete, but its end not yet reported: nothing left to abort
            return;
        }
        if (FX.AbortPending || !IsOpen())
            return;
        FX.AbortPending = true;
        FX.AbortRepliesLeft = FReplyState == TReplyState::Idle ? 1 : 2;
        static const char ip[] = {'\xff', '\xf4'};
        static const char dm[] = {'\xff', '\xf2'};
        if (!IsSecure()) {   // Telnet signals have no place inside TLS
            SendBuffer(ip, 2);
            SendUrgent(dm, 2);
        }
        // No Telnet bytes after ABOR: servers would read them as the start of the next command.
        SendFtpCommand(QStringLiteral("ABOR"), FReplyState);
        // Closing the data connection stops the server at once; waiting for it to act on ABOR
        // can take minutes while it keeps sending. Its 426/226 answers are read as they come.
        CloseDataSockets();
        CloseLocalFile();
        return;
    }
    default:
        return;
    }
}
