/*
 * Declares the queue job that holds one TTransferRunner and hands each TTransferJob call on to it.
 */
#pragma once
#include "queue/engine/transferjob.h"

class TTransferOwner;
class TTransferRunner;
struct TTransferSettings;

// A queue job run by a real transfer runner.
class TTransferRunnerJob : public TTransferJob
{
public:
    // stored: the connection settings handed to the runner when it is created.
    TTransferRunnerJob(const QString &localFile, const QString &url, TTransferOwner *owner,
                       const TTransferSettings &stored);

    int Tag() const override;
    QString URL() const override;
    QString Localfile() const override;
    QStringList Status() const override;
    void PrepareUpload(bool resume) override;
    void SetParams(const TransferParams &params) override;
    void StartDownload(int tag) override;
    void StartUpload(int tag) override;
    void Close() override;

private:
    TTransferRunner *FRunner;   // a child
};
