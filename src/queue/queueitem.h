#pragma once
#include "platform/paths.h"
#include "queue/jobprogress.h"
#include "transfer/transferparams.h"

// One job of the queue: the texts of its row, its kind, state and options block. The "done"
// and "size" columns are made from State and Progress (TRowText).
struct QueueItem
{
    enum TKind { Download = 0, UploadFile = 1, UploadDir = 2 };
    // The numbers the session file holds. Resuming/Transferring: transferring with/without
    // resume; Connected/ConnectedResumable: connected or between attempts (without/with resume);
    // Activity1..4 the frames of a transfer's activity picture.
    enum class TState {
        Waiting = 0, Connecting = 1, Resuming = 2, Transferring = 3, Connected = 4, ConnectedResumable = 5,
        Error = 6, Paused = 7, DialupWait = 8, Activity1 = 10, Activity2 = 11, Activity3 = 12, Activity4 = 13,
    };
    using enum TState;

    QString FileName;      // download: name only; upload: local path, "*.*" for a directory
    QString Date;
    QString DestDir;       // download: local directory ending in "/"; upload: remote directory
    QString URL;
    QString Description;
    int TransferTag = -1;  // tag of the transfer runner running the job, -1 when none
    QString LastProgress = QStringLiteral("a,a");
    int Kind = Download;
    TState State = Waiting;
    TransferParams Params;
    TJobProgress Progress;

    // DestDir with its slash + FileName: the local path that job notices carry.
    QString LocalPath() const { return VelPaths::WithSlash(DestDir) + FileName; }
};
