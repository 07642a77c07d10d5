#include "velget/jobrunner.h"

#include "net/url.h"
#include "transfer/transferrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QRegularExpression>
#include <QTimer>

namespace {
void Write(const QString &text)
{
    QTextStream(stderr) << text << Qt::flush;
}

qint64 MonotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// An error line that is the server's own answer, refusing: "HTTP/1.1 404 Not Found", "550 No such file".
bool ServerRefusal(const QString &message)
{
    static const QRegularExpression answer(QStringLiteral("^(HTTP/\\d(\\.\\d)? )?[45]\\d\\d( |-|$)"));
    return answer.match(message).hasMatch();
}
} // namespace

TJobRunner::TJobRunner(const TTransferSettings &settings, int tries, bool recurse, TProgressLine::TMode progress)
    : FSettings(settings)
    , FTries(tries)
    , FRecurse(recurse)
    , FQuiet(progress == TProgressLine::TMode::Quiet)
    , FProgress(progress, Write, MonotonicMs)
{
}

// Every line names URLs, and a terminal or a captured log is no place for their passwords.
void TJobRunner::Print(const QString &text)
{
    FProgress.End();
    Write(MaskUrlPasswords(text) + QLatin1Char('\n'));
}

void TJobRunner::Say(const QString &text)
{
    if (!FQuiet)
        Print(text);
}

TJobRunner::~TJobRunner() = default;

void TJobRunner::Add(const QString &url, const QString &dir)
{
    FPending.append({url, dir});
}

TExitCode TJobRunner::Run()
{
    QTimer::singleShot(0, this, [this] { StartNext(); });
    QCoreApplication::exec();
    return FWorst;
}

void TJobRunner::StartNext()
{
    if (FRunner) {
        // The client makes the file when it connects; leave no empty one behind a failure.
        if (FFailed && !FExisted && QFileInfo(FRunner->Localfile()).size() == 0)
            QFile::remove(FRunner->Localfile());
        if (FFailed) {
            ++FFailures;
            FWorst = Graver(FWorst, FFailure);
            Print(QStringLiteral("velget: failed: ") + FRunner->URL()
                  + (FLastError.isEmpty() ? QString() : QStringLiteral(": ") + FLastError));
        }
        FRunner->Close();
        FRunner.release()->deleteLater();
    }
    // One file that fails does not stop the others of a directory.
    if (FPending.isEmpty()) {
        Finish();
        return;
    }
    FFailed = false;
    FFailure = TExitCode::Ok;
    FAnswered = false;
    FLastError.clear();
    const TJob job = FPending.takeFirst();
    QDir().mkpath(job.Dir);
    FAttempts = 0;
    FSize = -1;
    FOffset = 0;
    Say(QStringLiteral("velget: ") + job.Url);
    TransferParams params;
    params.Recurse = FRecurse;
    const QString local = QDir(job.Dir).filePath(UrlFileName(job.Url));
    FExisted = QFileInfo::exists(local);
    FRunner = std::make_unique<TTransferRunner>(local, job.Url, this, FSettings);
    FRunner->SetParams(params);
    FRunner->StartDownload(FRunner->Tag());
}

void TJobRunner::Finish()
{
    FProgress.End();
    if (FFailures > 0)
        Print(QStringLiteral("velget: %1 %2 failed")
                  .arg(FFailures)
                  .arg(FFailures == 1 ? QStringLiteral("download") : QStringLiteral("downloads")));
    QCoreApplication::exit(static_cast<int>(FWorst));
}

bool TJobRunner::Current(int tag) const
{
    return FRunner && FRunner->Tag() == tag;
}

void TJobRunner::ChangeState(int tag, TTransferReport report)
{
    if (!Current(tag) || FFailed)
        return;
    // A local error with no directory left to go on in: another attempt would fail the same way.
    // (A job that gives up reports this too, then says why through TransferFailed.)
    if (report == TTransferReport::Error) {
        Fail(TExitCode::LocalWrite, FLastError);
    } else if (report == TTransferReport::Connecting) {
        // One attempt too many: stop before it goes out (for an attempt whose end was not reported).
        if (++FAttempts > FTries) {
            GiveUpAfterTries();
            return;
        }
        FAnswered = false;
        FProgress.Begin();
    }
}

// The last allowed attempt ended: no pause before saying so. The reports of the same event that
// follow this one (a local write error comes after the disconnection) decide first.
void TJobRunner::ChangeRetry(int tag, int)
{
    if (!Current(tag) || FFailed || FAttempts < FTries)
        return;
    QTimer::singleShot(0, this, [this, tag] {
        if (Current(tag) && !FFailed)
            GiveUpAfterTries();
    });
}

void TJobRunner::GiveUpAfterTries()
{
    // Without an error line, the log's last lines say how the last attempt ended.
    const QStringList &status = FRunner->Status();
    QString last = FLastError;
    for (qsizetype i = status.size() - 1; last.isEmpty() && i >= 0; --i)
        if (!status[i].startsWith(QLatin1String("Connecting to ")))
            last = status[i];
    Fail(FAnswered ? TExitCode::Refused : TExitCode::Network,
         QStringLiteral("giving up after %1 attempts: %2").arg(FTries).arg(last));
}

void TJobRunner::Fail(TExitCode kind, const QString &reason)
{
    FFailed = true;
    FFailure = kind;
    FLastError = reason;
    QTimer::singleShot(0, this, [this] { StartNext(); });
}

// A job that gives up: on what the server said or did (refusals, redirect loops, a mask
// without matches), or on a local file that cannot be written wherever it goes.
void TJobRunner::TransferFailed(int tag, const QString &reason, TTransferFailure kind)
{
    if (!Current(tag))
        return;
    const TExitCode code = kind == TTransferFailure::LocalFile ? TExitCode::LocalWrite : TExitCode::Refused;
    if (FFailed) {
        FFailure = code;
        FLastError = reason;
        return;
    }
    Fail(code, reason);
}

void TJobRunner::ChangeSize(int tag, qint64 bytesLeft)
{
    if (Current(tag))
        FSize = bytesLeft;
}

void TJobRunner::ChangeOffset(int tag, qint64 offset)
{
    if (Current(tag))
        FOffset = offset;
}

void TJobRunner::ChangeDone(int tag, int, qint64 bytes, qint64)
{
    if (!Current(tag) || bytes == 0)
        return;
    FProgress.Update(FOffset + bytes, FSize > 0 ? FOffset + FSize : -1);
}

void TJobRunner::ChangeUrl(int tag, const QString &url)
{
    if (!Current(tag))
        return;
    Say(QStringLiteral("velget: redirected to ") + url);
    FAttempts = 0;   // a hop is no failed attempt; the runner ends a loop itself
}

void TJobRunner::TransferDone(int tag)
{
    if (Current(tag))
        QTimer::singleShot(0, this, [this] { StartNext(); });
}

void TJobRunner::JobLine(int tag, TLogKind kind, const QString &message)
{
    // Errors and refused FTP replies are what a failed run reports.
    if (!Current(tag) || (kind != TLogKind::JobError && kind != TLogKind::JobFatal))
        return;
    FLastError = message;
    if (ServerRefusal(FLastError))
        FAnswered = true;
}

void TJobRunner::ChangeDestDir(int tag, const QString &dir)
{
    if (Current(tag))
        Say(QStringLiteral("velget: continuing in ") + dir);
}

void TJobRunner::AddListedUrl(const TransferParams &, const QString &url, const QString &destDir)
{
    FPending.append({url, destDir});
}
