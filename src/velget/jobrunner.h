#pragma once
#include "transfer/transferowner.h"
#include "transfer/transfersettings.h"

#include <QList>
#include <QObject>
#include <memory>

class TTransferWnd;

// Runs downloads one after another through transfer windows, as the queue would: every
// attempt is paced by the pause setting, a job gives up after a number of attempts, and a
// listed FTP directory or mask adds its entries as further jobs.
class TJobRunner : public QObject, public TTransferOwner
{
public:
    TJobRunner(const TTransferSettings &settings, int tries, bool recurse, bool showProgress);
    ~TJobRunner() override;

    // Queues url into dir; the file name is the one the URL suggests.
    void Add(const QString &url, const QString &dir);
    // Runs until every job is done or has given up; true when all completed.
    bool Run();
    QString LastError() const { return FLastError; }

    void ChangeState(int tag, int code) override;
    void ChangeSize(int tag, qint64 bytesLeft) override;
    void ChangeDone(int tag, int percent, qint64 bytes, qint64 speed) override;
    void ChangeDate(int, const QString &) override {}
    void ChangeUrl(int tag, const QString &url) override;
    void TransferDone(int tag) override;
    void IncDataRecvCounter(qint64) override {}
    void IncDataTrCounter(qint64) override {}
    void Addline(int kind, const QString &text) override;
    bool DialupOnline() const override { return true; }
    void ChangeDestDir(int tag, const QString &dir) override;
    void TransferFailed(int tag, const QString &reason) override;
    void AddListedUrl(const TransferParams &params, const QString &url, const QString &destDir) override;

private:
    struct TJob { QString Url, Dir; };
    void StartNext();
    void Finish();
    void Fail(const QString &reason);
    bool Current(int tag) const;

    TTransferSettings FSettings;
    int FTries;
    bool FRecurse;
    bool FShowProgress;
    QList<TJob> FPending;
    std::unique_ptr<TTransferWnd> FWindow;
    int FAttempts = 0;
    int FFailures = 0;
    bool FFailed = false;
    bool FExisted = false;
    QString FLastError;
    qint64 FSize = -1;
};
