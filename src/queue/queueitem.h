#pragma once
#include "platform/paths.h"
#include "queue/jobprogress.h"
#include "transfer/transferparams.h"

// One job of the queue: the texts of its row, its kind, state and options block. The "done"
// and "size" columns are made from State and Progress (TRowText).
struct QueueItem
{
    enum TKind { Download = 0, UploadFile = 1, UploadDir = 2 };
    // 0 waiting, 1 connecting, 2/3 transferring with/without resume, 4/5 between attempts,
    // 6 error, 7 paused, 8 waiting for dial-up, 10..13 activity frames.
    enum TState { Waiting = 0, Connecting = 1, Error = 6, Paused = 7, DialupWait = 8 };

    QString FileName;      // download: name only; upload: local path, "*.*" for a directory
    QString Date;
    QString DestDir;       // download: local directory ending in "/"; upload: remote directory
    QString URL;
    QString Description;
    int TransferTag = -1;  // tag of the transfer window running the job, -1 when none
    QString LastProgress = QStringLiteral("a,a");
    int Kind = Download;
    int State = Waiting;
    TransferParams Params;
    TJobProgress Progress;

    // DestDir with its slash + FileName: the local path that job notices carry.
    QString LocalPath() const { return VelPaths::WithSlash(DestDir) + FileName; }
};
