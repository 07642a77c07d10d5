#pragma once
#include "ftp/ftpcommands.h"
#include "ftp/ftpcontrol.h"
#include "ftp/ftpfolder.h"
#include "ftp/ftpkeptsession.h"
#include "ftp/ftplogin.h"
#include "ftp/ftpsessionfacts.h"
#include "ftp/ftpsessionsettings.h"
#include "ftp/ftptransfer.h"
#include "ftp/ftptypes.h"
#include "ftp/mftpfileinfolist.h"

#include <QObject>
#include <QStringList>
#include <functional>

// The FTP client: a control connection, and one operation at a time running on it (the login,
// a change of folder, a command, or a transfer with its data connection). The operation under
// way reads each reply and says what follows; every operation ends with OnFtpReady followed by
// the operation's own event (read Succeeded and LastReply).
// A session ends by closing the sockets: QUIT is never sent, but a healthy logged-in plain
// session may be kept (KeepSession) and continued by another client (LoginKept).
class TMFtp : public QObject
{
public:
    using TEvent = std::function<void()>;
    using TInfoEvent = std::function<void(FtpInfo info, const QString &addInfo)>;
    using TErrorEvent = std::function<void(FtpError error, const QString &addInfo)>;
    using TNeedInfoEvent = std::function<void(TMFtpInfoNeeded need, QString &value)>;

    explicit TMFtp(QObject *parent = nullptr);
    ~TMFtp() override;

    // Where and how to log in: made by TFtpSessionSettings::Make. A value asked for during the
    // login (OnFtpNeedInfo) is kept here.
    TFtpSessionSettings Session;
    int Retries = 3;
    quint16 RetryInterval = 15;
    TMFtpServerType ServerType = ftpstAutoDetect;
    QString InitialDirectory;
    QString FileMask;
    bool Cache = true;
    int CacheExpire = 7;
    TTransferType TransferMode = AsciiTransfer;

    quint16 NoopInterval() const;
    void SetNoopInterval(quint16 seconds);

    // Run-time state.
    QString CurrentDirectory() const { return FFacts.CurrentDirectory; }
    bool Connected() const { return FConnectedSession; }
    bool LoggedIn() const { return FLoggedIn; }
    bool IsSecure() const { return FSocket.IsSecure(); }   // the control connection runs in TLS
    bool Busy() const { return FBusy; }
    bool Succeeded() const { return FSucceeded; }
    bool CanResume() const { return FFacts.CanResume; }
    TMFtpOperation PendingOperation() const { return FPendingOperation; }
    qint64 BytesTransferred() const { return FTransfer.BytesTransferred(); }
    qint64 TransferTime() const { return FTransfer.TransferTime(); }
    FtpError ErrorCode() const { return FError; }
    QString ErrorText() const { return FErrorText; }
    // The last completed reply of the control connection.
    const TFtpReply &LastReply() const { return FLastReply; }

    // The last listing.
    QStringList Directories, Files, ListingLines;
    TMFtpFileInfoList DirectoryInfo, FileInfo;
    bool FromCache() const { return FTransfer.FromCache(); }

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

private:
    // The transfer runs on this session's control connection and fills its listing.
    friend class TFtpTransfer;
    friend class TFtpListingReader;
    friend class TFtpRetrieve;
    friend class TFtpStore;

    // Which operation reads the next reply.
    enum class TActive { None, Login, Folder, Commands, Transfer };

    bool ReplyIdle() const;
    void HandleReply(const TFtpReply &reply);
    void Trace();
    void Info(FtpInfo info, const QString &addInfo);
    QString Ask(TMFtpInfoNeeded need, const QString &current);
    bool SendFtpCommand(const QString &line);
    void Run(TActive active, const QString &command);
    bool BeginOperation();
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
    void ControlTimeOut();
    void NoopTimerFired();
    void RetryTimerFired();
    void SessionEnd();

    void LoginStep(const TFtpLogin::TStep &step);
    void FolderStep(const TFtpFolder::TStep &step);
    void CommandStep(const TFtpCommands::TStep &step);

    TFtpControl FControl;
    TNetSocket &FSocket;   // the control connection's
    TFtpSessionFacts FFacts;
    TFtpLogin FLogin;
    TFtpFolder FFolder;
    TFtpCommands FCommands;
    TFtpTransfer FTransfer;
    TActive FActive = TActive::None;
    TFtpReply FLastReply;
    bool FLastReplyOk = false;   // the last final reply was 2xx
    bool FStrayReply = false;    // the server sent a reply nothing had asked for
    bool FConnectedSession = false;
    bool FLoggedIn = false;
    bool FBusy = false;
    bool FSucceeded = false;
    TMFtpOperation FPendingOperation = opNone;
    FtpError FError = errNone;
    QString FErrorText;
    int FRetryCounter = 0;
    bool FRetrying = false;
    QString FTarget;          // where the control connection goes: the server or the proxy
    quint16 FTargetPort = 21;
    QString FResolvedFor;     // the host name whose addresses ResolvedAddresses() holds
    quint16 FNoopSeconds = 30;
    TLazyTimer FNoopTimer;    // restarted at each sign of life of an idle session
    TLazyTimer FRetryTimer;
};
