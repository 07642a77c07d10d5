#pragma once
#include "ftp/ftpkeptsession.h"
#include "ftp/ftpreplyassembler.h"
#include "ftp/ftptypes.h"
#include "ftp/mftpfileinfolist.h"
#include "net/netsocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <functional>


// The FTP client: its own socket is the control connection, and it owns the data and the
// listening socket. Every reply is dispatched by one state that says what it answers; every
// operation ends with OnFtpReady followed by the operation's own event (read Succeeded).
// A session ends by closing the sockets: QUIT is never sent, but a healthy logged-in plain
// session may be kept (KeepSession) and continued by another client (LoginKept).
class TMFtp : public TNetSocket
{
public:
    using TInfoEvent = std::function<void(FtpInfo info, const QString &addInfo)>;
    using TErrorEvent = std::function<void(FtpError error, const QString &addInfo)>;
    using TNeedInfoEvent = std::function<void(TMFtpInfoNeeded need, QString &value)>;

    explicit TMFtp(QObject *parent = nullptr);
    ~TMFtp() override;

    // Settings (Server, Port, TimeOutConnect and TimeOutArp come from TNetSocket).
    QString Username, Password, Account;
    TMFtpProxyType ProxyType = proxyNone;
    QString ProxyServer;
    int ProxyPort = 21;
    QString ProxyUsername, ProxyPassword;
    bool Passive = false;
    int Retries = 3;
    quint16 RetryInterval = 15;
    TMFtpServerType ServerType = ftpstAutoDetect;
    QString InitialDirectory;
    QString FileMask;
    bool Cache = true;
    int CacheExpire = 7;
    TTransferType TransferMode = AsciiTransfer;
    TMFtpSecurity Security = secNone;
    QString TrustFile;   // PEM certificates trusted besides the system's

    quint16 NoopInterval() const;
    void SetNoopInterval(quint16 seconds);

    // Run-time state.
    QString CurrentDirectory() const { return FCurrentDirectory; }
    bool Connected() const { return FConnectedSession; }
    bool LoggedIn() const { return FLoggedIn; }
    bool Busy() const { return FBusy; }
    bool Succeeded() const { return FSucceeded; }
    bool CanResume() const { return FCanResume; }
    TMFtpOperation PendingOperation() const { return FPendingOperation; }
    qint64 BytesTransferred() const { return FBytesTransferred; }
    qint64 TransferTime() const { return FTransferTime; }
    FtpError ErrorCode() const { return FError; }
    QString ErrorText() const { return FErrorText; }

    // The last listing.
    QStringList Directories, Files, ListingLines;
    TMFtpFileInfoList DirectoryInfo, FileInfo;
    bool FromCache() const { return FFromCache; }

    void Login();
    void Disconnect();
    // Ends the session without closing it and hands over its control connection: only a plain,
    // logged-in one with nothing under way, whose last reply was 2xx and that has sent nothing
    // unasked. Otherwise the session is closed as by Disconnect and the result is invalid.
    TFtpKeptSession KeepSession();
    // Logs in on a kept connection: as after Login, OnLoggedIn follows the change to
    // InitialDirectory (absolute, or empty for the login directory) and PWD. A connection that
    // went to that very directory last time stays there: nothing is sent, and the next reply is
    // the first sign of the connection.
    void LoginKept(TFtpKeptSession session);
    void ChangeDirectory(const QString &dir);
    void ChangeToParentDirectory();
    void MakeDirectory(const QString &dir);
    void RemoveDirectory(const QString &dir);
    void DeleteFile(const QString &name);
    void RenameFile(const QString &oldName, const QString &newName);
    void SendCommand(const QString &line);
    QString GetCurrentUrl();
    void List();
    void GetFile(const QString &remoteName, const QString &localName);
    void PutFile(const QString &localName, const QString &remoteName);
    void Abort();

    TInfoEvent OnFtpInfo;
    TErrorEvent OnFtpError;
    TNeedInfoEvent OnFtpNeedInfo;
    TEvent OnFtpBusy, OnFtpReady, OnFtpQuit, OnAborted;
    TEvent OnLoggedIn, OnDirectoryChanged, OnDirectoryCreated, OnDirectoryDeleted, OnFileDeleted, OnFileRenamed;
    TEvent OnListingDone, OnFileReceived, OnFileStored;

    // How a socket error number maps onto an error and its text.
    static FtpError SocketError(int wsaError, QString *text);
    // The server type a SYST reply names (the current type when it decides nothing).
    static TMFtpServerType ServerTypeFromSyst(const QString &reply, TMFtpServerType current);
    // The quoted directory of a PWD/CWD reply, with the drive rewrite of some servers.
    static QString DirectoryFromReply(const QString &reply, TMFtpServerType type, bool rewrite);

private:
    // What the next reply answers; ReplyStateName (mftp.cpp) names each in the same order.
    enum class TReplyState {
        Idle, Greeting, AuthTls, Pbsz, Prot, User, Pass, Acct, Host, Open, ProxyUser, ProxyPass, Site, Syst, ProbeType, Rest100, Rest0,
        InitialCwd, FirstPwd, Cwd, PwdAfterCwd, Simple, Rmd, RmdR, Rnfr, Rnto, Noop,
        Pasv, Epsv, ListType, ListData, List, GetTypeExisting, GetTypeNew, GetSize, GetNewData, GetResumeData,
        GetRest, Retr, PutType, PutSize, PutData, PutResumeData, PutRest, Stor,
    };
    static const char *ReplyStateName(TReplyState state);
    enum class TDataKind { None, Listing, Download, Upload };

    void SetReplyState(TReplyState next);
    void HandleReply(const QString &reply);
    void Info(FtpInfo info, const QString &addInfo);
    QString Ask(TMFtpInfoNeeded need, const QString &current);
    bool SendFtpCommand(const QString &line, TReplyState next);
    // Sends TYPE; false when the session is in that type already (the caller goes on at once).
    bool SendType(TTransferType type, TReplyState next);
    bool BeginOperation();
    bool BeginFileOperation(TMFtpOperation op, const QString &remoteName, const QString &localName,
                            QIODevice::OpenMode mode, bool *existed = nullptr);
    void EndOperation();
    void CommandFailed();
    void PostReady();
    void PostQuit();
    void DoReady(TMFtpOperation op);
    void DoQuit();

    // Session.
    void Attempt();
    void StartConnect();
    void LookupFinished();
    bool CheckSocketError(TNetSocket *socket);
    void FailSession(FtpError error);
    void LocalError(FtpError error);
    void ControlConnected();
    void ControlSecured();
    void TlsFailed(const QString &text);
    void ControlReadable();
    void ControlClosed();
    void ControlTimeOut();
    void NoopTimerFired();
    void RetryTimerFired();
    void SessionEnd();

    // Replies of the session and the directory commands.
    void OnGreetingReply(const QString &r);
    void StartLogin();
    void OnUserReply(const QString &r);
    void OnPassReply(const QString &r);
    void OnAcctReply(const QString &r);
    void OnProxyUserReply(const QString &r);
    void OnProxyPassReply(const QString &r);
    void OnSystReply(const QString &r);
    void SendRestProbe();
    void OnRest100Reply(const QString &r);
    void OnRest0Reply(const QString &r);
    void OnFirstPwdReply(const QString &r);
    void OnCwdReply(const QString &r);
    void OnPwdAfterCwdReply(const QString &r);
    void OnRmdReply(const QString &r);
    void OnRmdRReply(const QString &r);
    void OnNoopReply(const QString &r);
    void SendUser();
    void AfterLogin();
    void SendFirstPwd();

    // Data connection and transfers.
    void PrepareData(TReplyState next);
    void OnPasvReply(const QString &r);
    void OnEpsvReply(const QString &r);
    void ConnectData(quint16 port);
    void OnDataReady(const QString &r);
    void SendTransferCommand();
    void OnListTypeReply(const QString &r);
    void OnTransferReply(const QString &r);
    void OnGetTypeExistingReply();
    void OnGetSizeReply(const QString &r);
    void GetWithoutSize();
    void OnPutSizeReply(const QString &r);
    void AfterPutType();
    void OnRestReply(const QString &r, bool upload);
    void StartGetNew(bool truncate);
    void StartGetResume();
    bool CompareOverlap(const char *data, qint64 n, qint64 *used);
    void DifferentFile();
    // reason: why, when the local file's own error text does not say it.
    void LocalFailure(FtpError error, const QString &doing, const QString &reason = QString());
    void StartPutUpload();
    void CancelTransfer();
    void DataSocketConnected();
    void DataSecured();
    void StartDataTls();
    void DataOpen();
    void DataConnected();
    void DataAccept();
    void DataReadable();
    void DataClosed();
    void ReadListing();
    void TakeListingLine(const QByteArray &raw);
    void ReadFile();
    void SendData();
    void FinishSend();
    void CloseDataSockets();
    void CloseLocalFile();
    void TransferComplete(bool dataSide);
    void UpdateTransferTime();
    QString CacheName(const QString &suffix) const;
    void SaveListingCache();

    TReplyState FReplyState = TReplyState::Idle;
    TFtpReplyAssembler FReplies;
    bool FHandlingReply = false;
    QString FCurrentDirectory;
    QString FLoginDirectory;   // as PWD gave it right after login, when no CWD came first
    std::optional<TTransferType> FType;   // the transfer type the server last agreed to
    TTransferType FTypeAsked = BinaryTransfer;
    QString FEnteredDirectory; // the directory the login's CWD went to, as named; empty when it failed or the directory changed since
    bool FLastReplyOk = false;   // the last final reply was 2xx
    bool FStrayReply = false;    // the server sent a reply nothing had asked for
    bool FConnectedSession = false;
    bool FLoggedIn = false;
    bool FBusy = false;
    bool FSucceeded = false;
    bool FCanResume = false;
    TMFtpOperation FPendingOperation = opNone;
    FtpError FError = errNone;
    QString FErrorText;
    bool FNoopAccepted = true, FSizeAccepted = true, FRmdRAccepted = true;
    int FRetryCounter = 0;
    bool FRetrying = false;
    QString FTarget;          // where the control connection goes: the server or the proxy
    quint16 FTargetPort = 21;
    QString FResolvedFor;     // the host name whose addresses ResolvedAddresses() holds
    quint16 FNoopSeconds = 30;
    TLazyTimer FNoopTimer;    // restarted at each sign of life of an idle session
    TLazyTimer FRetryTimer;
    QString FDirArgument, FNewName;

    // Transfers.
    TNetSocket *FData;
    TNetSocket *FListener;
    TDataKind FDataKind = TDataKind::None;
    TReplyState FAfterPasv = TReplyState::Idle;
    QString FRemoteName, FLocalName;
    QFile FLocalFile;
    // What one operation learns and counts while it runs: reset at once when an operation starts.
    struct TTransfer {
        qint64 RemoteSize = 0;       // download: from SIZE
        qint64 RestOffset = 0;       // download: where a resumed transfer starts
        QByteArray Overlap;          // download: the local bytes from RestOffset on, compared as they come again
        qsizetype OverlapPos = 0;    // how many of them have been compared
        qint64 UploadOffset = 0;     // upload: where a resumed upload starts
        bool DataClosed = false, ReplyReceived = false;   // the two halves of a completed transfer
        bool AbortPending = false;
        int AbortRepliesLeft = 0;    // final replies still due after ABOR (the last answers ABOR)
        qint64 SendPos = 0, SendLen = 0;   // the part of FIoBuffer still to send
        qint64 FileLeft = 0;         // upload bytes not yet read from the file
        qint64 BlockSent = 0, ReportLeft = 0;   // upload bytes not yet reported as infoData
        bool SenderStarted = false;
        bool StorAccepted = false;    // STOR has had its preliminary reply
        bool TransferStarted = false; // LIST, RETR or STOR has had its preliminary reply
        bool ReadyPosted = false;     // the operation has ended; its events are on their way
    };
    TTransfer FX;
    bool FFromCache = false;
    qint64 FBytesTransferred = 0;
    qint64 FTransferTime = 0;
    QElapsedTimer FTransferClock;
    TFtpLineBuffer FListingLines{65536};
    QByteArray FIoBuffer;
};
