#pragma once
#include "queue/engine/transferjob.h"

// A transfer that only remembers that it runs: window tests start jobs without any network.
class TIdleTransferJob : public TTransferJob
{
public:
    TIdleTransferJob(int tag, const QString &url, const QString &local = {}) : FTag(tag), FUrl(url), FLocal(local) {}
    int Tag() const override { return FTag; }
    QString URL() const override { return FUrl; }
    QString Localfile() const override { return FLocal; }
    QStringList Status() const override { return {}; }
    void SetParams(const TransferParams &) override {}
    void StartDownload(int) override {}
    void PrepareUpload(bool) override {}
    void StartUpload(int) override {}
    void Close() override {}

private:
    int FTag;
    QString FUrl, FLocal;
};
