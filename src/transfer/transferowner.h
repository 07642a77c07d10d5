#pragma once
#include <QString>

struct TransferParams;

// What a transfer window reports to whoever runs the job (the queue, or velget), always by
// the window's tag. A report may lead the owner to close the window; it must then free it
// later (deleteLater), never inside the report.
class TTransferOwner
{
public:
    virtual ~TTransferOwner() = default;
    // 1 connecting, 2/3 transferring with/without resume, 4/5 between attempts, 6 error,
    // 7 waiting for the dial-up connection, 8 activity tick.
    virtual void ChangeState(int tag, int code) = 0;
    virtual void ChangeSize(int tag, qint64 bytesLeft) = 0;
    virtual void ChangeDone(int tag, int percent, qint64 bytes, qint64 speed) = 0;
    virtual void ChangeDate(int tag, const QString &text) = 0;
    virtual void ChangeUrl(int tag, const QString &url) = 0;
    virtual void TransferDone(int tag) = 0;
    virtual void IncDataRecvCounter(qint64 n) = 0;
    virtual void IncDataTrCounter(qint64 n) = 0;
    // kind 4 error, 5 information, 6 FTP 4xx reply, 7 progress step; text = URL + "," + message.
    virtual void Addline(int kind, const QString &text) = 0;
    virtual bool DialupOnline() const = 0;
    // The job's file could not be written in its directory and moved on to dir (ends in "/").
    virtual void ChangeDestDir(int tag, const QString &dir) { (void)tag, (void)dir; }
    // The job's file is saved under another name from now on (path), because a different
    // file had its name.
    virtual void ChangeLocalFile(int tag, const QString &path) { (void)tag, (void)path; }
    // A listed FTP entry becomes a job of its own, with the running job's options; it also
    // writes the entry's description line. Owners that run a single job may ignore it.
    virtual void AddListedUrl(const TransferParams &params, const QString &url, const QString &destDir)
    {
        (void)params, (void)url, (void)destDir;
    }
};
