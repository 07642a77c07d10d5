#include "ftp/ftptransfer.h"

#include "ftp/ftpdataaddress.h"
#include "ftp/ftpname.h"
#include "ftp/localfileopen.h"
#include "ftp/mftp.h"
#include "net/winsockerror.h"

#include <cerrno>
#include <QFileInfo>
#include <iterator>

namespace {
constexpr int kNotSocket = EBADF;   // an operation on a socket already closed: no error
constexpr qint64 kBlock = 8192;             // one infoData per block
constexpr qint64 kChunk = 256 * 1024;       // one read or send on the data connection
constexpr qint64 kBudget = 16 * 1024 * 1024; // bytes moved per notification before yielding
// A listing past either bound is no directory but a peer sending without end.
constexpr qint64 kMaxListingBytes = 64 * 1024 * 1024;
constexpr qsizetype kMaxListingLines = 1000000;
constexpr int kListenTries = 3;
} // namespace

TFtpTransfer::TFtpTransfer(TMFtp &ftp)
    : F(ftp)
    , FListing(ftp)
    , FRetrieve(*this)
    , FStore(*this)
{
    FData.OnConnected = [this] { DataSocketConnected(); };
    FData.OnSecured = [this] { DataSecured(); };
    FData.OnReadable = [this] { DataReadable(); };
    FData.OnWritable = [this] { FStore.SendData(); };
    FData.OnClosed = [this] { DataClosed(); };
    FListener.OnAccept = [this] { DataAccept(); };
    FIoBuffer.resize(kChunk);
}

const char *TFtpTransfer::StateName(TState state)
{
    static const char *const names[] = {
        "IDLE", "PASV", "EPSV", "LIST_TYPE", "LIST_DATA", "LIST", "GET_TYPE_EXISTING", "GET_TYPE_NEW", "GET_SIZE",
        "GET_NEW_DATA", "GET_RESUME_DATA", "GET_REST", "RETR", "PUT_TYPE", "PUT_SIZE", "PUT_DATA", "PUT_RESUME_DATA",
        "PUT_REST", "STOR",
    };
    static_assert(std::size(names) == size_t(TState::Stor) + 1, "one name per state");
    return names[size_t(state)];
}

void TFtpTransfer::SetState(TState next)
{
    F.FActive = TMFtp::TActive::Transfer;
    FState = next;
    F.Trace();
}

bool TFtpTransfer::Send(const QString &line, TState next)
{
    if (!F.SendFtpCommand(line))
        return false;
    SetState(next);
    return true;
}

bool TFtpTransfer::SendType(TTransferType type, TState next)
{
    if (F.FFacts.Type == type)
        return false;
    F.FFacts.Type.reset();
    FTypeAsked = type;
    Send(type == BinaryTransfer ? QStringLiteral("TYPE I") : QStringLiteral("TYPE A"), next);
    return true;
}

void TFtpTransfer::Reset()
{
    FX = {};
}

bool TFtpTransfer::Quiet() const
{
    return FState == TState::Idle && FX.AbortRepliesLeft == 0 && !FX.AbortPending && !FData.IsOpen()
           && !FListener.IsOpen() && !FLocalFile.isOpen();
}

void TFtpTransfer::Ended(TMFtpOperation op)
{
    if (FX.AbortPending) {
        CloseDataSockets();
        FX.AbortPending = false;
    }
    if (op == opGetFile || op == opPutFile)
        CloseLocalFile();
}

void TFtpTransfer::Reply(const TFtpReply &r)
{
    switch (FState) {
    case TState::ListType:
    case TState::GetTypeExisting:
    case TState::GetTypeNew:
    case TState::PutType:
        if (r.Ok())
            F.FFacts.Type = FTypeAsked;
        break;
    default:
        break;
    }
    switch (FState) {
    case TState::Idle: break;
    case TState::Pasv: OnPasvReply(r); break;
    case TState::Epsv: OnEpsvReply(r); break;
    case TState::ListType: OnListTypeReply(r); break;
    case TState::ListData:
    case TState::GetNewData:
    case TState::GetResumeData:
    case TState::PutData:
    case TState::PutResumeData: OnDataReady(r); break;
    case TState::List:
    case TState::Retr:
    case TState::Stor: OnTransferReply(r); break;
    case TState::GetTypeExisting: FRetrieve.OnTypeExisting(); break;   // not examined
    case TState::GetTypeNew:
        if (r.Ok())
            FRetrieve.StartNew(false);
        else
            F.FailSession(errProtocol);
        break;
    case TState::GetSize: FRetrieve.OnSize(r); break;
    case TState::GetRest: OnRestReply(r, false); break;
    case TState::PutType: FStore.AfterType(); break;   // not examined
    case TState::PutSize: FStore.OnSize(r); break;
    case TState::PutRest: OnRestReply(r, true); break;
    }
}

bool TFtpTransfer::TakeAbortReply(const TFtpReply &r)
{
    if (FX.AbortRepliesLeft == 0 || r.Is(TFtpReplyClass::Preliminary))
        return false;
    // After ABOR the last final reply answers ABOR; the one before, if due, answers the
    // command that was running. The operation ends once, on ABOR's answer.
    if (--FX.AbortRepliesLeft == 0) {
        SetState(TState::Idle);
        CloseDataSockets();
        CloseLocalFile();
        F.FSucceeded = false;
        F.PostReady();
        return true;
    }
    if (FState != TState::List && FState != TState::Retr && FState != TState::Stor) {
        F.FSucceeded = false;   // still preparing: go no further
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Data connection

void TFtpTransfer::PrepareData(TState next)
{
    FAfterPasv = next;
    // PASV and PORT carry IPv4 addresses only: an IPv6 session uses their extended forms.
    if (F.Session.Passive) {
        if (F.FSocket.IsIpv6())
            Send(QStringLiteral("EPSV"), TState::Epsv);
        else
            Send(QStringLiteral("PASV"), TState::Pasv);
        return;
    }
    const QString local = F.FSocket.GetLocalAddress();
    const bool ipv6 = F.FSocket.IsIpv6();
    QString text;
    // A listening socket that reports port 0 is remade; a few tries, then the data connection fails.
    for (int tries = 0;; ++tries) {
        if (tries == kListenTries) {
            F.FailSession(errDataConnection);
            return;
        }
        FListener.RecreateSocket();
        FListener.SetAddress(local);
        FListener.SetPortNumber(0);
        FListener.Listen();
        const quint16 port = FListener.GetLocalPort();
        text = TFtpDataAddress::PortArgument(local, port, ipv6);
        if (ipv6 ? port != 0 : !text.endsWith(QLatin1String(",0,0")))
            break;
    }
    Send((ipv6 ? QStringLiteral("EPRT ") : QStringLiteral("PORT ")) + text, next);
}

void TFtpTransfer::OnPasvReply(const TFtpReply &r)
{
    if (!r.Ok()) {
        F.FSucceeded = false;
        F.FailSession(errProtocol);
        return;
    }
    const std::optional<quint16> port = TFtpDataAddress::PasvPort(r.Text);
    if (!port) {
        // No port to connect to: the command that needs the data connection would wait for ever.
        F.FErrorText = QStringLiteral("Unusable answer to PASV: ") + r.Text.trimmed();
        F.FSucceeded = false;
        F.FailSession(errProtocol);
        return;
    }
    ConnectData(*port);
    if (FData.IsOpen())
        SendTransferCommand();
}

void TFtpTransfer::OnEpsvReply(const TFtpReply &r)
{
    const std::optional<quint16> port = TFtpDataAddress::EpsvPort(r.Text);
    if (!r.Ok() || !port) {
        // Only a port on the control connection's own host will do.
        F.FErrorText = QStringLiteral("Unusable answer to EPSV: ") + r.Text.trimmed();
        F.FSucceeded = false;
        F.FailSession(errProtocol);
        return;
    }
    ConnectData(*port);
    if (FData.IsOpen())
        SendTransferCommand();
}

void TFtpTransfer::ConnectData(quint16 port)
{
    // Only the control connection's peer: a reply must not aim our data connection elsewhere.
    FData.RecreateSocket();
    FData.SetTimeOutConnect(F.Session.ConnectTimeout);
    FData.SetAddress(F.FSocket.GetPeerAddress());
    FData.SetPortNumber(port);
    // A plain listing or download: the server sends first, and the connect shows with its bytes.
    const bool reading = FAfterPasv == TState::ListData || FAfterPasv == TState::GetNewData
                         || FAfterPasv == TState::GetResumeData;
    FData.Connect(reading && !F.FSocket.IsSecure());
    if (const int e = FData.LastError(); e != 0 && e != kNotSocket)
        F.FailSession(errDataConnection);
}

void TFtpTransfer::OnDataReady(const TFtpReply &r)
{
    if (!r.Ok()) {
        F.FSucceeded = false;
        F.FailSession(errProtocol);
        return;
    }
    SendTransferCommand();
}

// The data connection is set up (PORT taken, or a passive connect under way): the command
// that uses it follows.
void TFtpTransfer::SendTransferCommand()
{
    if (FState == TState::Pasv || FState == TState::Epsv) {
        FListing.Start();
        SetState(FAfterPasv);
    }
    switch (FState) {
    case TState::ListData:
        FDataKind = TDataKind::Listing;
        F.ListingLines.clear();
        F.Files.clear();
        F.FileInfo.Clear();
        F.Directories.clear();
        F.DirectoryInfo.Clear();
        Send(F.FileMask.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + F.FileMask,
                       TState::List);
        break;
    case TState::GetNewData:
        FDataKind = TDataKind::Download;
        Send(QStringLiteral("RETR ") + FRemoteName, TState::Retr);
        break;
    case TState::GetResumeData:
        FDataKind = TDataKind::Download;
        Send(QStringLiteral("REST ") + QString::number(FX.RestOffset), TState::GetRest);
        break;
    case TState::PutData:
        FDataKind = TDataKind::Upload;
        Send(QStringLiteral("STOR ") + FRemoteName, TState::Stor);
        break;
    case TState::PutResumeData:
        FDataKind = TDataKind::Upload;
        Send(QStringLiteral("REST ") + QString::number(FX.UploadOffset), TState::PutRest);
        break;
    default:
        break;
    }
    // Some servers connect for PORT before the transfer command: then the sender starts now.
    if (FDataKind == TDataKind::Upload && FData.IsConnected())
        FData.WantWritable();
}

void TFtpTransfer::DataSocketConnected()
{
    if (!FData.IsConnected()) {   // refused: the transfer cannot start
        if (!FX.AbortPending) {
            TMFtp::SocketError(WinsockError(FData), &F.FErrorText);
            F.FailSession(errDataConnection);
        }
        return;
    }
    if (!F.FSocket.IsSecure())
        DataOpen();
    else if (FX.TransferStarted)
        StartDataTls();
}

// Servers take the TLS handshake on a data connection once they have answered the command that
// uses it (pyftpdlib drops a connection that speaks earlier), so it starts when the connection
// is up and the preliminary reply has come, whichever is last. We are the TLS client in active
// mode too.
void TFtpTransfer::StartDataTls()
{
    if (FData.IsConnected() && !FData.TlsStarted())
        FData.StartTls(F.FTarget, F.Session.TrustFile, &F.FSocket);   // DataSecured goes on
}

void TFtpTransfer::DataSecured()
{
    if (FData.IsSecure()) {
        DataOpen();
        return;
    }
    if (!FX.AbortPending) {
        F.FErrorText = FData.TlsError();
        F.FailSession(errTls);
    }
}

void TFtpTransfer::DataOpen()
{
    DataConnected();
    if (FDataKind == TDataKind::Upload) {
        FData.StopCountdown();   // a sending connection never reads, so nothing else would stop it
        FData.WantWritable();
    }
}

void TFtpTransfer::DataConnected()
{
    FBytesTransferred = 0;
    F.FSucceeded = true;
    FTransferTime = 0;
    FTransferClock.start();
    FListing.Start();
}

void TFtpTransfer::DataAccept()
{
    FData.Accept(&FListener);
    FListener.Close();   // one connection per transfer
    if (const int e = FData.LastError(); e != 0 && e != kNotSocket) {
        if (!FX.AbortPending)
            F.FailSession(errDataConnection);
        return;
    }
    if (F.FSocket.IsSecure()) {
        if (FX.TransferStarted)
            StartDataTls();
        return;
    }
    DataConnected();
    if (FDataKind == TDataKind::Upload)
        FStore.SendData();
}

void TFtpTransfer::DataReadable()
{
    if (FDataKind == TDataKind::Listing)
        ReadListing();
    else if (FDataKind == TDataKind::Download)
        FRetrieve.Read();
    else {
        char sink[4096];
        while (FData.ReceiveBuffer(sink, sizeof sink) > 0) {
        }
    }
}

void TFtpTransfer::DataClosed()
{
    const TDataKind kind = FDataKind;
    if (kind == TDataKind::None)
        return;
    FDataKind = TDataKind::None;
    UpdateTransferTime();
    CloseDataSockets();
    if (kind == TDataKind::Listing) {
        // The last line may come without its line end: the close ends it.
        FListing.Finish();
        F.Info(infoListingReady, QStringLiteral("Listing ready"));
    } else {
        CloseLocalFile();
    }
    F.Info(infoTransferDone, QStringLiteral("Transfer done"));
    TransferComplete(true);
}

void TFtpTransfer::TransferComplete(bool dataSide)
{
    (dataSide ? FX.DataClosed : FX.ReplyReceived) = true;
    if (!FX.DataClosed || !FX.ReplyReceived)
        return;
    if (FX.OverlapPos < FX.Overlap.size())
        FRetrieve.DifferentFile();   // the server's file ends inside the bytes we hold
    F.PostReady();
}

void TFtpTransfer::CloseDataSockets()
{
    // Closing on purpose: the close handlers of the transfer do not run.
    FDataKind = TDataKind::None;
    FData.Close();
    FListener.Close();
}

void TFtpTransfer::CloseLocalFile()
{
    if (FLocalFile.isOpen())
        FLocalFile.close();
}

void TFtpTransfer::UpdateTransferTime()
{
    FTransferTime = FTransferClock.isValid() ? FTransferClock.elapsed() : 0;
}

void TFtpTransfer::OnTransferReply(const TFtpReply &r)
{
    if (r.Is(TFtpReplyClass::Preliminary)) {
        FX.TransferStarted = true;
        if (F.FSocket.IsSecure())
            StartDataTls();
        if (FState == TState::Retr) {
            if (const qsizetype open = r.Text.lastIndexOf(QLatin1Char('(')); open >= 0)
                F.Info(infoFileSize, r.Text.mid(open + 1).section(QLatin1Char(' '), 0, 0));
        } else if (FState == TState::Stor && !FX.StorAccepted) {
            FX.StorAccepted = true;
            if (FDataKind == TDataKind::Upload && FData.IsConnected())
                FData.WantWritable();
        }
        return;
    }
    SetState(TState::Idle);
    if (r.Ok()) {
        TransferComplete(false);
        return;
    }
    CloseDataSockets();
    CloseLocalFile();
    F.CommandFailed();
    F.PostReady();
}

// ---------------------------------------------------------------------------------------------
// Listing

void TFtpTransfer::List()
{
    if (F.Cache && !F.FBusy && FListing.LoadCache()) {
        FFromCache = true;
        F.FPendingOperation = opList;
        F.PostReady();
        return;
    }
    if (!F.BeginOperation())
        return;
    F.FPendingOperation = opList;
    FFromCache = false;
    if (!SendType(AsciiTransfer, TState::ListType))
        PrepareData(TState::ListData);
}

void TFtpTransfer::OnListTypeReply(const TFtpReply &r)
{
    if (r.Ok())
        PrepareData(TState::ListData);
    else
        F.FailSession(errProtocol);
}

void TFtpTransfer::ReadListing()
{
    char *buffer = FIoBuffer.data();
    for (qint64 budget = kBudget; budget > 0;) {
        const qint64 n = FData.ReceiveBuffer(buffer, kBlock);
        if (const int e = FData.LastError(); e != 0 && e != kNotSocket) {
            if (!FX.AbortPending)
                F.FailSession(errDataConnection);
            return;
        }
        if (n == 0)
            break;
        budget -= n;
        FBytesTransferred += n;
        FListing.Append(buffer, n);
        if (FDataKind != TDataKind::Listing)
            return;   // an owner's handler ended the transfer
        if (FBytesTransferred > kMaxListingBytes || F.ListingLines.size() > kMaxListingLines) {
            F.FErrorText = QStringLiteral("Listing too large");
            F.FailSession(errProtocol);
            return;
        }
    }
    if (F.Cache && !FFromCache)
        FListing.SaveCache();
}

// ---------------------------------------------------------------------------------------------
// Download

// Starts the transfer of one file: the operation, both names and the local file opened. A mode
// with NewOnly makes the file exclusively, or else opens the one there already (*existed).
bool TFtpTransfer::BeginFileOperation(TMFtpOperation op, const QString &remoteName, const QString &localName,
                               QIODevice::OpenMode mode, bool *existed)
{
    if (!F.BeginOperation())
        return false;
    F.FPendingOperation = op;
    FRemoteName = remoteName;
    FLocalName = localName;
    if (remoteName.isEmpty()) {
        F.LocalError(errNoRemoteName);
        return false;
    }
    if (localName.isEmpty()) {
        F.LocalError(errLocalFile);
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

void TFtpTransfer::CancelTransfer()
{
    CloseLocalFile();
    F.FPendingOperation = opNone;
    F.EndOperation();
}

void TFtpTransfer::LocalFailure(FtpError error, const QString &doing, const QString &reason)
{
    F.FErrorText = (reason.isEmpty() ? FLocalFile.errorString() : reason) + doing + FLocalName;
    CloseLocalFile();
    if (FDataKind == TDataKind::None) {
        F.LocalError(error);
        return;
    }
    F.FError = error;
    F.FSucceeded = false;
    if (F.OnFtpError)
        F.OnFtpError(error, F.FErrorText);
}

void TFtpTransfer::OnRestReply(const TFtpReply &r, bool upload)
{
    if (r.Is(TFtpReplyClass::Intermediate)) {
        Send((upload ? QStringLiteral("STOR ") : QStringLiteral("RETR ")) + FRemoteName,
                       upload ? TState::Stor : TState::Retr);
        return;
    }
    CloseDataSockets();
    F.Info(infoResumeFailed, upload ? QStringLiteral("Failed in resuming uploading file")
                                  : QStringLiteral("Failed in resuming downloading file"));
    F.FSucceeded = false;
    F.EndOperation();
}

// ---------------------------------------------------------------------------------------------
// Upload

// ---------------------------------------------------------------------------------------------
// Abort

void TFtpTransfer::Abort()
{
    if (FX.ReadyPosted) {
        F.FSucceeded = false;   // complete, but its end not yet reported: nothing left to abort
        return;
    }
    TNetSocket &control = F.FSocket;
    if (FX.AbortPending || !control.IsOpen())
        return;
    FX.AbortPending = true;
    FX.AbortRepliesLeft = FState == TState::Idle ? 1 : 2;
    static const char ip[] = {'\xff', '\xf4'};
    static const char dm[] = {'\xff', '\xf2'};
    if (!control.IsSecure()) {   // Telnet signals have no place inside TLS
        control.SendBuffer(ip, 2);
        control.SendUrgent(dm, 2);
    }
    // No Telnet bytes after ABOR: servers would read them as the start of the next command.
    Send(QStringLiteral("ABOR"), FState);
    // Closing the data connection stops the server at once; waiting for it to act on ABOR
    // can take minutes while it keeps sending. Its 426/226 answers are read as they come.
    CloseDataSockets();
    CloseLocalFile();
}
