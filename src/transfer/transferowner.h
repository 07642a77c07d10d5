#pragma once
#include "transfer/logkind.h"

#include <QString>

struct TransferParams;
class THttpConnectionPool;
class TFtpSessionPool;

// What a transfer runner reports of its job through ChangeState. Not a job state: the owner
// decides what each report makes of its job.
enum class TTransferReport {
    Connecting = 1,
    Resuming = 2,            // transferring, the server can resume
    Transferring = 3,        // transferring from the start
    Connected = 4,           // connected, or between attempts
    ConnectedResumable = 5,  // the same, and the server can resume
    Error = 6,
    DialupWait = 7,          // waiting for the dial-up connection
    Activity = 8,            // an activity tick: the row's picture moves on
};

// Where the fault lies when a job gives up: with the server or the way to it (a refusal, a
// redirect not followed, a folder walk cut off), or with the local file.
enum class TTransferFailure { Remote, LocalFile };

// What a transfer runner reports to whoever runs the job (the queue, or velget), always by
// the runner's tag. A report may lead the owner to close the runner; it must then free it
// later (deleteLater), never inside the report.
class TTransferOwner
{
public:
    virtual ~TTransferOwner() = default;
    virtual void ChangeState(int tag, TTransferReport report) = 0;
    virtual void ChangeSize(int tag, qint64 bytesLeft) = 0;
    // The bytes of the file already in place before the attempt's first byte: the attempt's
    // bytes and bytes left (ChangeDone, ChangeSize) count from there. Sent before ChangeSize.
    virtual void ChangeOffset(int tag, qint64 offset) { (void)tag, (void)offset; }
    // The attempt ended; the next one starts in seconds (-1: none is planned).
    virtual void ChangeRetry(int tag, int seconds) { (void)tag, (void)seconds; }
    virtual void ChangeDone(int tag, int percent, qint64 bytes, qint64 speed) = 0;
    virtual void ChangeDate(int tag, const QString &text) = 0;
    virtual void ChangeUrl(int tag, const QString &url) = 0;
    virtual void TransferDone(int tag) = 0;
    virtual void IncDataRecvCounter(qint64 n) = 0;
    virtual void IncDataTrCounter(qint64 n) = 0;
    // A line of the job for the queue log; kind: one of the Job kinds.
    virtual void JobLine(int tag, TLogKind kind, const QString &message) = 0;
    virtual bool DialupOnline() const = 0;
    // A line the runner adds to the job's own log (the log viewer shows it while it shows the job).
    virtual void JobLogLine(int tag, const QString &line) { (void)tag, (void)line; }
    // The job's file could not be written in its directory and moved on to dir (ends in "/").
    virtual void ChangeDestDir(int tag, const QString &dir) { (void)tag, (void)dir; }
    // The job saves under another file name in the same directory (the name alone).
    virtual void ChangeFileName(int tag, const QString &name) { (void)tag, (void)name; }
    // The job gave up (it is in the error state and makes no further attempt): the owner
    // closes it and frees its slot; reason is what its log says, kind where the fault lies.
    virtual void TransferFailed(int tag, const QString &reason, TTransferFailure kind)
    {
        (void)tag, (void)reason, (void)kind;
    }
    // Where HTTP connections wait between the owner's jobs; null: each request has its own.
    virtual THttpConnectionPool *HttpConnections() { return nullptr; }
    // Where logged-in FTP connections wait between the owner's jobs; null: each attempt logs in.
    virtual TFtpSessionPool *FtpSessions() { return nullptr; }
    // How many of the owner's jobs are for files in the same remote folder as url (its own
    // included); an FTP job lists a folder many jobs share once for all of them.
    virtual int JobsInFolder(const QString &url) const { return (void)url, 0; }
    // A listed FTP entry becomes a job of its own, with the running job's options; it also
    // writes the entry's description line. Owners that run a single job may ignore it.
    virtual void AddListedUrl(const TransferParams &params, const QString &url, const QString &destDir)
    {
        (void)params, (void)url, (void)destDir;
    }
};
