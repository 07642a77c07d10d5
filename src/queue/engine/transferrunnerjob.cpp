/*
 * Adapts a TTransferRunner to the TTransferJob interface the queue uses. The constructor creates
 * the runner, passing the job itself as its last argument. Every other method simply forwards to
 * that runner.
 */
#include "queue/engine/transferrunnerjob.h"

#include "transfer/transferrunner.h"

TTransferRunnerJob::TTransferRunnerJob(const QString &localFile, const QString &url, TTransferOwner *owner,
                                       const TTransferSettings &stored)
    : FRunner(new TTransferRunner(localFile, url, owner, stored, this))
{
}

int TTransferRunnerJob::Tag() const { return FRunner->Tag(); }
QString TTransferRunnerJob::URL() const { return FRunner->URL(); }
QString TTransferRunnerJob::Localfile() const { return FRunner->Localfile(); }
QStringList TTransferRunnerJob::Status() const { return FRunner->Status(); }
void TTransferRunnerJob::SetParams(const TransferParams &params) { FRunner->SetParams(params); }
void TTransferRunnerJob::StartDownload(int tag) { FRunner->StartDownload(tag); }
void TTransferRunnerJob::StartUpload(int tag) { FRunner->StartUpload(tag); }
void TTransferRunnerJob::Close() { FRunner->Close(); }

// The resume choice is set on the runner before it is marked as an upload.
void TTransferRunnerJob::PrepareUpload(bool resume)
{
    FRunner->SetResume(resume);
    FRunner->SetDoUpload(true);
}
