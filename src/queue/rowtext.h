#pragma once
#include "queue/queueitem.h"

#include <QDateTime>

// The texts of a job's "done" and "size" columns, as a person reads them: what the job is
// doing in words when it is not transferring, the share of the whole file, sizes in KiB/MiB/GiB,
// the speed and the time left while it is.
namespace TRowText {

QString Done(const QueueItem &item, const QDateTime &now);
QString Size(const QueueItem &item);

// "45 s", "12 min", "3 h 05 min".
QString Duration(qint64 seconds);
// Whole per cent of the file in place, never 100 before all of it is; -1 when unknown.
int Percent(const TJobProgress &progress);
// The gist of an error report for a narrow column: "Giving up after 3 refused attempts:
// HTTP/1.1 404 Not Found" reads "404 Not Found".
QString ShortReason(const QString &reason);

} // namespace TRowText
