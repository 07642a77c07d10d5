#pragma once
#include "ftp/ftplistingreader.h"
#include "ftp/ftpreply.h"
#include "ftp/ftpretrieve.h"
#include "ftp/ftpstore.h"
#include "ftp/ftptypes.h"
#include "net/netsocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

class TMFtp;

// The operations with a data connection, and their abort: a listing (TYPE A, PASV/EPSV or
// PORT/EPRT, LIST) here, a download (TFtpRetrieve) and an upload (TFtpStore). It owns the data
// and the listening socket and the local file, and runs on the session's control connection.
class TFtpTransfer
{
public:
    // What the next reply answers while a transfer is under way.
    enum class TState {
        Idle, Pasv, Epsv, ListType, ListData, List, GetTypeExisting, GetTypeNew, GetSize, GetNewData, GetResumeData,
        GetRest, Retr, PutType, PutSize, PutData, PutResumeData, PutRest, Stor,
    };

    explicit TFtpTransfer(TMFtp &ftp);

    TState State() const { return FState; }
    static const char *StateName(TState state);

    void List();
    void GetFile(const QString &remoteName, const QString &localName) { FRetrieve.Start(remoteName, localName); }
    void PutFile(const QString &localName, const QString &remoteName) { FStore.Start(localName, remoteName); }
    void Abort();
    void Reply(const TFtpReply &reply);
    // After ABOR: takes the replies that answer it and the command it stopped (true: taken).
    bool TakeAbortReply(const TFtpReply &reply);

    // A new operation starts with nothing of the last transfer.
    void Reset();
    // Nothing of a transfer is left: no data connection, no local file, no abort under way.
    bool Quiet() const;
    bool Aborting() const { return FX.AbortRepliesLeft > 0; }
    void ForgetAbort() { FX.AbortRepliesLeft = 0; }
    // The operation ended without a reply still due.
    void SetIdle() { FState = TState::Idle; }
    // The operation has ended and its events are on their way.
    void SetReadyPosted() { FX.ReadyPosted = true; }
    // Called as the ready events go out.
    void Ended(TMFtpOperation op);
    void CloseDataSockets();
    void CloseLocalFile();

    void ResetCounters() { FBytesTransferred = FTransferTime = 0; }
    bool FromCache() const { return FFromCache; }
    qint64 BytesTransferred() const { return FBytesTransferred; }
    qint64 TransferTime() const { return FTransferTime; }
    void UpdateTransferTime();

private:
    friend class TFtpRetrieve;   // the two files' halves of a transfer
    friend class TFtpStore;
    enum class TDataKind { None, Listing, Download, Upload };

    void SetState(TState next);
    bool Send(const QString &line, TState next);
    // Sends TYPE; false when the session is in that type already (the caller goes on at once).
    bool SendType(TTransferType type, TState next);
    bool BeginFileOperation(TMFtpOperation op, const QString &remoteName, const QString &localName,
                            QIODevice::OpenMode mode, bool *existed = nullptr);

    // Data connection.
    void PrepareData(TState next);
    void OnPasvReply(const TFtpReply &r);
    void OnEpsvReply(const TFtpReply &r);
    void ConnectData(quint16 port);
    void OnDataReady(const TFtpReply &r);
    void SendTransferCommand();
    void OnTransferReply(const TFtpReply &r);
    void DataSocketConnected();
    void DataSecured();
    void StartDataTls();
    void DataOpen();
    void DataConnected();
    void DataAccept();
    void DataReadable();
    void DataClosed();
    void TransferComplete(bool dataSide);

    // Listing.
    void OnListTypeReply(const TFtpReply &r);
    void ReadListing();

    // Download and upload.
    void OnRestReply(const TFtpReply &r, bool upload);
    void CancelTransfer();
    // reason: why, when the local file's own error text does not say it.
    void LocalFailure(FtpError error, const QString &doing, const QString &reason = QString());

    TMFtp &F;
    TState FState = TState::Idle;
    TTransferType FTypeAsked = BinaryTransfer;
    TNetSocket FData;
    TNetSocket FListener;
    TDataKind FDataKind = TDataKind::None;
    TState FAfterPasv = TState::Idle;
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
    TFtpListingReader FListing;
    TFtpRetrieve FRetrieve;
    TFtpStore FStore;
    QByteArray FIoBuffer;
};
