#pragma once
#include <QDateTime>
#include <QString>

// What a job's row tells about its file and its transfer. Kept while the program runs; the
// session file does not hold it, a loaded job learns it again from its file and transfer.
struct TJobProgress
{
    qint64 Whole = -1;    // the whole file's size in bytes (uploads: what is left to send); -1 unknown
    qint64 Have = -1;     // bytes of the file in place; -1 unknown
    qint64 Offset = 0;    // bytes that were in place before the running attempt's first byte
    qint64 Speed = 0;     // bytes per second of the running attempt
    QDateTime RetryAt;    // when the next attempt starts; invalid when none is waiting
    QString LastError;    // the latest error the job's transfer reported
};
