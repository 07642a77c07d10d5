#include "ftp/ftpretrieve.h"

#include "ftp/ftptransfer.h"
#include "ftp/mftp.h"

#include <cerrno>
#include <cstring>

namespace {
constexpr int kNotSocket = EBADF;   // an operation on a socket already closed: no error
constexpr qint64 kBlock = 8192;             // one infoData per block
constexpr qint64 kChunk = 256 * 1024;       // one read or send on the data connection
constexpr qint64 kBudget = 16 * 1024 * 1024; // bytes moved per notification before yielding
constexpr qint64 kOverlap = 4096;           // bytes of a local file fetched again and compared on resume

const QString kCannotResume = QStringLiteral("This site cannot resume broken downloads/uploads");

QString SecondWord(const QString &reply)
{
    return reply.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty).trimmed();
}
} // namespace

TFtpRetrieve::TFtpRetrieve(TFtpTransfer &transfer)
    : T(transfer)
{
}

// A file there already is resumed or overwritten as asked; a new one is made here, exclusively,
// so that a file that appears meanwhile is never taken for a new one.
void TFtpRetrieve::Start(const QString &remoteName, const QString &localName)
{
    bool exists = false;
    if (!T.BeginFileOperation(opGetFile, remoteName, localName, QIODevice::ReadWrite | QIODevice::NewOnly, &exists))
        return;
    if (T.SendType(T.F.TransferMode, exists ? TFtpTransfer::TState::GetTypeExisting : TFtpTransfer::TState::GetTypeNew))
        return;
    if (exists)
        OnTypeExisting();
    else
        StartNew(false);
}

void TFtpRetrieve::OnTypeExisting()
{
    const QString mode = T.F.Ask(needResumeMode, QString());
    if (mode == QLatin1String("Resume")) {
        if (!T.F.FFacts.CanResume) {
            T.F.Info(infoCannotResume, kCannotResume);
            T.CancelTransfer();
        } else if (T.F.FFacts.SizeAccepted) {
            T.Send(QStringLiteral("SIZE ") + T.FRemoteName, TFtpTransfer::TState::GetSize);
        } else {
            WithoutSize();   // the server has no SIZE: resume anyway, the overlap tells
        }
    } else if (mode.isEmpty() || mode == QLatin1String("Overwrite")) {
        StartNew(true);
    } else {
        T.CancelTransfer();
    }
}

void TFtpRetrieve::OnSize(const TFtpReply &r)
{
    const qint64 local = T.FLocalFile.size();
    if (r.Ok()) {
        T.FX.RemoteSize = r.Text.mid(4).trimmed().toLongLong();
        T.F.Info(infoFileSize, SecondWord(r.Text));
        if (local == 0) {
            StartNew(true);
        } else if (T.FX.RemoteSize < local) {
            // The server's file is shorter than ours: ours is not its beginning.
            T.CloseLocalFile();
            T.F.FSucceeded = false;
            T.F.Info(infoDifferentFile, T.FLocalName);
            T.F.EndOperation();
        } else {
            StartResume();
        }
        return;
    }
    if (r.Unsupported())
        T.F.FFacts.SizeAccepted = false;   // remote size unknown: resume anyway, the overlap tells
    else
        T.F.Info(infoFileSize, SecondWord(r.Text));
    WithoutSize();
}

void TFtpRetrieve::WithoutSize()
{
    if (T.FLocalFile.size() == 0)
        StartNew(true);
    else
        StartResume();
}

void TFtpRetrieve::StartNew(bool truncate)
{
    if (truncate)
        T.FLocalFile.resize(0);
    if (T.FLocalFile.pos() != 0)
        T.FLocalFile.seek(0);
    T.PrepareData(TFtpTransfer::TState::GetNewData);
}

void TFtpRetrieve::StartResume()
{
    const qint64 local = T.FLocalFile.size();
    T.FX.RestOffset = qMax<qint64>(0, local - kOverlap);
    T.FLocalFile.seek(T.FX.RestOffset);
    T.FX.Overlap = T.FLocalFile.read(local - T.FX.RestOffset);
    T.FX.OverlapPos = 0;
    if (T.FX.Overlap.size() != local - T.FX.RestOffset) {
        T.LocalFailure(errLocalRead, QStringLiteral(" while reading "));
        return;
    }
    T.PrepareData(T.FX.RestOffset > 0 ? TFtpTransfer::TState::GetResumeData : TFtpTransfer::TState::GetNewData);
}

bool TFtpRetrieve::CompareOverlap(const char *data, qint64 n, qint64 *used)
{
    *used = qMin(n, qint64(T.FX.Overlap.size()) - T.FX.OverlapPos);
    if (std::memcmp(data, T.FX.Overlap.constData() + T.FX.OverlapPos, size_t(*used)) != 0)
        return false;
    T.FX.OverlapPos += *used;
    return true;
}

void TFtpRetrieve::DifferentFile()
{
    T.FX.Overlap.clear();
    T.FX.OverlapPos = 0;
    T.F.FSucceeded = false;
    T.CloseLocalFile();   // read on, write nothing
    T.F.Info(infoDifferentFile, T.FLocalName);
}

void TFtpRetrieve::Read()
{
    char *buffer = T.FIoBuffer.data();
    for (qint64 budget = kBudget; budget > 0;) {
        const qint64 n = T.FData.ReceiveBuffer(buffer, kChunk);
        if (const int e = T.FData.LastError(); e != 0 && e != kNotSocket) {
            if (!T.FX.AbortPending)
                T.F.FailSession(errDataConnection);
            return;
        }
        if (n == 0)
            return;
        budget -= n;
        T.FBytesTransferred += n;
        T.UpdateTransferTime();
        qint64 compared = 0;
        if (T.FLocalFile.isOpen() && T.FX.OverlapPos < T.FX.Overlap.size() && !CompareOverlap(buffer, n, &compared)) {
            DifferentFile();
            if (T.FDataKind != TFtpTransfer::TDataKind::Download)
                return;
        }
        if (T.FLocalFile.isOpen() && n > compared && T.FLocalFile.write(buffer + compared, n - compared) != n - compared) {
            T.LocalFailure(errLocalWrite, QStringLiteral(" while writing "));   // read on, write nothing more
            if (T.FDataKind != TFtpTransfer::TDataKind::Download)
                return;
        }
        for (qint64 off = 0; off < n; off += kBlock)
            T.F.Info(infoData, QString::number(qMin(kBlock, n - off)));
        if (T.FDataKind != TFtpTransfer::TDataKind::Download)
            return;   // an owner's handler ended the transfer
    }
}
