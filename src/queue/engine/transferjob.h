#pragma once
#include "transfer/transferparams.h"
#include <QObject>
#include <QStringList>

// What the queue needs of the transfer runner that runs one job. The queue closes it and then
// frees it with deleteLater; tests stand in their own.
class TTransferJob : public QObject
{
public:
    using QObject::QObject;

    virtual int Tag() const = 0;
    virtual QString URL() const = 0;
    virtual QString Localfile() const = 0;
    virtual QStringList Status() const = 0;   // the job's own log

    // Before SetParams: the job is an upload; resume is the dialog's "Resume" choice.
    virtual void PrepareUpload(bool resume) = 0;
    virtual void SetParams(const TransferParams &params) = 0;
    virtual void StartDownload(int tag) = 0;
    virtual void StartUpload(int tag) = 0;
    virtual void Close() = 0;
};
