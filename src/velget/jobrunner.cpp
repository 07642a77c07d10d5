#include "velget/jobrunner.h"

#include "net/url.h"
#include "transfer/transferwnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

namespace {
// Every line names URLs, and a terminal or a captured log is no place for their passwords.
void Print(const QString &text)
{
    QTextStream(stderr) << MaskUrlPasswords(text) << Qt::endl;
}
} // namespace

TJobRunner::TJobRunner(const TTransferSettings &settings, int tries, bool recurse, bool showProgress)
    : FSettings(settings)
    , FTries(tries)
    , FRecurse(recurse)
    , FShowProgress(showProgress)
{
}

TJobRunner::~TJobRunner() = default;

void TJobRunner::Add(const QString &url, const QString &dir)
{
    FPending.append({url, dir});
}

bool TJobRunner::Run()
{
    QTimer::singleShot(0, this, [this] { StartNext(); });
    return QCoreApplication::exec() == 0;
}

void TJobRunner::StartNext()
{
    if (FWindow) {
        // The client makes the file when it connects; leave no empty one behind a failure.
        if (FFailed && !FExisted && QFileInfo(FWindow->Localfile()).size() == 0)
            QFile::remove(FWindow->Localfile());
        if (FFailed) {
            ++FFailures;
            Print(QStringLiteral("velget: failed: ") + FWindow->URL()
                  + (FLastError.isEmpty() ? QString() : QStringLiteral(": ") + FLastError));
        }
        FWindow->Close();
        FWindow.release()->deleteLater();
    }
    // One file that fails does not stop the others of a directory.
    if (FPending.isEmpty()) {
        Finish();
        return;
    }
    FFailed = false;
    FLastError.clear();
    const TJob job = FPending.takeFirst();
    QDir().mkpath(job.Dir);
    FAttempts = 0;
    FSize = -1;
    Print(QStringLiteral("velget: ") + job.Url);
    TransferParams params;
    params.Recurse = FRecurse;
    const QString local = QDir(job.Dir).filePath(UrlFileName(job.Url));
    FExisted = QFileInfo::exists(local);
    FWindow = std::make_unique<TTransferWnd>(local, job.Url, this, FSettings);
    FWindow->SetParams(params);
    FWindow->StartDownload(FWindow->Tag());
}

void TJobRunner::Finish()
{
    if (FShowProgress)
        QTextStream(stderr) << "\n";
    if (FFailures > 0)
        Print(QStringLiteral("velget: %1 %2 failed")
                  .arg(FFailures)
                  .arg(FFailures == 1 ? QStringLiteral("download") : QStringLiteral("downloads")));
    QCoreApplication::exit(FFailures == 0 ? 0 : 1);
}

bool TJobRunner::Current(int tag) const
{
    return FWindow && FWindow->Tag() == tag;
}

void TJobRunner::ChangeState(int tag, int code)
{
    if (!Current(tag) || FFailed)
        return;
    // A local error with no directory left to go on in: another attempt would fail the same way.
    if (code == 6)
        Fail(FLastError);
    // One attempt too many: stop before it goes out.
    else if (code == 1 && ++FAttempts > FTries)
        Fail(QStringLiteral("giving up after %1 attempts: %2")
                 .arg(FTries)
                 // Without an error line, the line before this attempt's "Connecting to" says how the last one ended.
                 .arg(FLastError.isEmpty() ? FWindow->Status().value(FWindow->Status().size() - 2) : FLastError));
}

void TJobRunner::Fail(const QString &reason)
{
    FFailed = true;
    FLastError = reason;
    QTimer::singleShot(0, this, [this] { StartNext(); });
}

void TJobRunner::TransferFailed(int tag, const QString &reason)
{
    if (Current(tag) && !FFailed)
        Fail(reason);
}

void TJobRunner::ChangeSize(int tag, qint64 bytesLeft)
{
    if (Current(tag))
        FSize = bytesLeft;
}

void TJobRunner::ChangeDone(int tag, int percent, qint64 bytes, qint64 speed)
{
    if (!FShowProgress || !Current(tag) || bytes == 0)
        return;
    QTextStream(stderr) << "\r" << (FSize > 0 ? QString::number(percent) : QStringLiteral("??")) << " % (" << bytes
                        << " bytes) " << speed / 1024 << " KiB/s   ";
}

void TJobRunner::ChangeUrl(int tag, const QString &url)
{
    if (!Current(tag))
        return;
    Print(QStringLiteral("velget: redirected to ") + url);
    FAttempts = 0;   // a hop is no failed attempt; the window ends a loop itself
}

void TJobRunner::TransferDone(int tag)
{
    if (Current(tag))
        QTimer::singleShot(0, this, [this] { StartNext(); });
}

void TJobRunner::Addline(int kind, const QString &text)
{
    // Errors (4) and refused FTP replies (6) are what a failed run reports.
    // The line is the job's URL, a comma, then the message; the URL may hold commas of its own.
    if (kind != 4 && kind != 6)
        return;
    const QString prefix = FWindow ? FWindow->URL() + QLatin1Char(',') : QString();
    FLastError = !prefix.isEmpty() && text.startsWith(prefix) ? text.mid(prefix.size())
                                                              : text.mid(text.indexOf(QLatin1Char(',')) + 1);
}

void TJobRunner::ChangeDestDir(int tag, const QString &dir)
{
    if (Current(tag))
        Print(QStringLiteral("velget: continuing in ") + dir);
}

void TJobRunner::AddListedUrl(const TransferParams &, const QString &url, const QString &destDir)
{
    FPending.append({url, destDir});
}
