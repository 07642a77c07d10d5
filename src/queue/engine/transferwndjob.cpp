/*
 * Forwards each queue-job call to the TTransferWnd made in the constructor and returns its answers
 * unchanged, so the window holds all transfer state and this object only adapts it to the
 * TTransferJob interface.
 */
#include "queue/engine/transferwndjob.h"

#include "transfer/transferwnd.h"

TTransferWndJob::TTransferWndJob(const QString &localFile, const QString &url, TTransferOwner *owner,
                                 const TTransferSettings &stored)
    : FWnd(new TTransferWnd(localFile, url, owner, stored, this))
{
}

int TTransferWndJob::Tag() const { return FWnd->Tag(); }
QString TTransferWndJob::URL() const { return FWnd->URL(); }
QString TTransferWndJob::Localfile() const { return FWnd->Localfile(); }
QStringList TTransferWndJob::Status() const { return FWnd->Status(); }
void TTransferWndJob::SetParams(const TransferParams &params) { FWnd->SetParams(params); }
void TTransferWndJob::StartDownload(int tag) { FWnd->StartDownload(tag); }
void TTransferWndJob::StartUpload(int tag) { FWnd->StartUpload(tag); }
bool TTransferWndJob::CloseQuery() { return FWnd->CloseQuery(); }
void TTransferWndJob::Close() { FWnd->Close(); }

// Starts nothing itself: it only records the resume choice and marks the window as an upload,
// leaving the transfer to a later StartUpload call.
void TTransferWndJob::PrepareUpload(bool resume)
{
    FWnd->SetResume(resume);
    FWnd->SetDoUpload(true);
}
