#pragma once
#include "transfer/transferowner.h"
#include "transfer/transfersettings.h"
#include "velget/exitcode.h"
#include "velget/progressline.h"

#include <QList>
#include <QObject>
#include <memory>

class TTransferRunner;

// Runs downloads one after another through transfer runners, as the queue would: every
// attempt is paced by the pause setting, a job gives up after a number of attempts, and a
// listed FTP directory or mask adds its entries as further jobs.
class TJobRunner : public QObject, public TTransferOwner
{
public:
    // progress Quiet: only failures are printed, no progress and no other messages.
    TJobRunner(const TTransferSettings &settings, int tries, bool recurse, TProgressLine::TMode progress);
    ~TJobRunner() override;

    // Queues url into dir; the file name is the one the URL suggests.
    void Add(const QString &url, const QString &dir);
    // Runs until every job is done or has given up; Ok when all completed, else the gravest
    // failure's kind.
    TExitCode Run();
    QString LastError() const { return FLastError; }

    void ChangeState(int tag, TTransferReport report) override;
    void ChangeSize(int tag, qint64 bytesLeft) override;
    void ChangeOffset(int tag, qint64 offset) override;
    void ChangeRetry(int tag, int seconds) override;
    void ChangeDone(int tag, int percent, qint64 bytes, qint64 speed) override;
    void ChangeDate(int, const QString &) override {}
    void ChangeUrl(int tag, const QString &url) override;
    void TransferDone(int tag) override;
    void IncDataRecvCounter(qint64) override {}
    void IncDataTrCounter(qint64) override {}
    void JobLine(int tag, TLogKind kind, const QString &message) override;
    bool DialupOnline() const override { return true; }
    void ChangeDestDir(int tag, const QString &dir) override;
    void TransferFailed(int tag, const QString &reason, TTransferFailure kind) override;
    void AddListedUrl(const TransferParams &params, const QString &url, const QString &destDir) override;

private:
    struct TJob { QString Url, Dir; };
    void StartNext();
    void Finish();
    void Fail(TExitCode kind, const QString &reason);
    void GiveUpAfterTries();
    void Print(const QString &text);
    void Say(const QString &text);
    bool Current(int tag) const;

    TTransferSettings FSettings;
    int FTries;
    bool FRecurse;
    bool FQuiet;
    TProgressLine FProgress;
    QList<TJob> FPending;
    std::unique_ptr<TTransferRunner> FRunner;
    int FAttempts = 0;
    int FFailures = 0;
    bool FFailed = false;
    TExitCode FFailure = TExitCode::Ok;   // the current job's
    TExitCode FWorst = TExitCode::Ok;
    bool FAnswered = false;   // the server refused in this attempt (else it was not reached)
    bool FExisted = false;
    QString FLastError;
    qint64 FSize = -1;     // bytes left when the attempt started; -1: unknown
    qint64 FOffset = 0;    // bytes in place before the attempt
};
