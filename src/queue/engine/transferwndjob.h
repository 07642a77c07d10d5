/*
 * Declares a queue job that meets the TTransferJob interface by delegating every override to one
 * TTransferWnd. The window is created in the constructor with the job as its parent, so the single
 * pointer is the job's only state.
 */
#pragma once
#include "queue/engine/transferjob.h"

class TTransferOwner;
class TTransferWnd;
struct TTransferSettings;

// A queue job run by a real transfer window.
class TTransferWndJob : public TTransferJob
{
public:
    TTransferWndJob(const QString &localFile, const QString &url, TTransferOwner *owner,
                    const TTransferSettings &stored);

    int Tag() const override;
    QString URL() const override;
    QString Localfile() const override;
    QStringList Status() const override;
    void PrepareUpload(bool resume) override;
    void SetParams(const TransferParams &params) override;
    void StartDownload(int tag) override;
    void StartUpload(int tag) override;
    bool CloseQuery() override;
    void Close() override;

private:
    TTransferWnd *FWnd;   // a child
};
