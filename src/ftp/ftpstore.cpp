#include "ftp/ftpstore.h"

#include "ftp/ftptransfer.h"
#include "ftp/mftp.h"

namespace {
constexpr int kNotSocket = EBADF;   // an operation on a socket already closed: no error
constexpr qint64 kBlock = 8192;             // one infoData per block
constexpr qint64 kChunk = 256 * 1024;       // one read or send on the data connection
constexpr qint64 kBudget = 16 * 1024 * 1024; // bytes moved per notification before yielding
} // namespace

TFtpStore::TFtpStore(TFtpTransfer &transfer)
    : T(transfer)
{
}

void TFtpStore::Start(const QString &localName, const QString &remoteName)
{
    if (!T.BeginFileOperation(opPutFile, remoteName, localName, QIODevice::ReadOnly))
        return;
    if (!T.SendType(T.F.TransferMode, TFtpTransfer::TState::PutType))
        AfterType();
}

void TFtpStore::AfterType()
{
    if (T.F.FFacts.CanResume && T.F.FFacts.SizeAccepted)
        T.Send(QStringLiteral("SIZE ") + T.FRemoteName, TFtpTransfer::TState::PutSize);
    else
        StartUpload();
}

void TFtpStore::OnSize(const TFtpReply &r)
{
    if (!r.Ok()) {
        if (r.Unsupported())
            T.F.FFacts.SizeAccepted = false;
        StartUpload();
        return;
    }
    const qint64 remote = r.Text.mid(4).trimmed().toLongLong();
    if (remote == 0) {
        StartUpload();
        return;
    }
    const QString mode = T.F.Ask(needResumeMode, QString());
    if (mode == QLatin1String("Resume")) {
        T.FX.UploadOffset = remote;
        T.FLocalFile.seek(remote);
        T.PrepareData(TFtpTransfer::TState::PutResumeData);
    } else if (mode.isEmpty() || mode == QLatin1String("Overwrite")) {
        StartUpload();
    } else {
        T.CancelTransfer();
    }
}

void TFtpStore::StartUpload()
{
    T.FX.UploadOffset = 0;   // the answer to SIZE did not lead to a resume
    T.FLocalFile.seek(0);
    T.PrepareData(TFtpTransfer::TState::PutData);
}

void TFtpStore::SendData()
{
    if (T.FDataKind != TFtpTransfer::TDataKind::Upload)
        return;
    // Bytes that reach the server before it has taken STOR may be thrown away with the
    // connection (pyftpdlib does), so sending waits for the preliminary reply.
    if (!T.FX.StorAccepted)
        return;
    if (!T.FX.SenderStarted) {
        T.FX.SenderStarted = true;
        T.FBytesTransferred = 0;
        T.FTransferTime = 0;
        T.FTransferClock.start();
        const qint64 size = T.FLocalFile.size();
        T.F.Info(infoFileSize, QString::number(size));
        T.FX.FileLeft = T.FX.ReportLeft = qMax<qint64>(0, size - T.FX.UploadOffset);
    }
    for (qint64 budget = kBudget; budget > 0;) {
        if (T.FX.SendPos == T.FX.SendLen) {
            if (T.FX.FileLeft == 0) {
                Finish();
                return;
            }
            const qint64 got = T.FLocalFile.isOpen() ? T.FLocalFile.read(T.FIoBuffer.data(), qMin(kChunk, T.FX.FileLeft)) : -1;
            if (got <= 0) {
                T.F.FErrorText = T.FLocalFile.errorString() + QStringLiteral(" while reading ") + T.FLocalName;
                T.F.FError = errLocalRead;
                T.F.FSucceeded = false;
                if (T.F.OnFtpError)
                    T.F.OnFtpError(errLocalRead, T.F.FErrorText);
                Finish();
                return;
            }
            T.FX.FileLeft -= got;
            T.FX.SendPos = 0;
            T.FX.SendLen = got;
        }
        const qint64 n = T.FData.SendBuffer(T.FIoBuffer.constData() + T.FX.SendPos, T.FX.SendLen - T.FX.SendPos);
        if (const int e = T.FData.LastError(); e != 0) {
            if (e != kNotSocket && !T.FX.AbortPending)
                T.F.FailSession(errDataConnection);
            return;
        }
        if (n == 0) {
            T.FData.WantWritable();
            return;
        }
        T.FX.SendPos += n;
        T.FBytesTransferred += n;
        T.FX.BlockSent += n;
        while (T.FX.ReportLeft > 0 && T.FX.BlockSent >= qMin(kBlock, T.FX.ReportLeft)) {
            const qint64 block = qMin(kBlock, T.FX.ReportLeft);
            T.FX.BlockSent -= block;
            T.FX.ReportLeft -= block;
            T.F.Info(infoData, QString::number(block));
        }
        T.UpdateTransferTime();
        budget -= n;
        if (T.FDataKind != TFtpTransfer::TDataKind::Upload)
            return;   // an owner's handler ended the transfer
    }
    T.FData.WantWritable();
}

void TFtpStore::Finish()
{
    // Closing the data connection is how the server learns the file has ended.
    T.CloseDataSockets();
    T.UpdateTransferTime();
    T.CloseLocalFile();
    T.F.Info(infoTransferDone, QStringLiteral("Transfer done"));
    T.TransferComplete(true);
}
