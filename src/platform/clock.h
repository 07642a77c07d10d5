#pragma once
#include <QDateTime>

// The one seam for timers and time-outs. Every interval the program waits goes through Ms(),
// so tests can run "retry after 5 seconds" in milliseconds by setting a time scale
// (environment VELMORA_TIME_SCALE, e.g. 0.01, or SetScale()).
class TClock
{
public:
    static double Scale();
    static void SetScale(double scale);
    // A real interval of ms milliseconds under the current scale; never 0 for a positive ms.
    static int Ms(qint64 ms);
    // Wall-clock time; tests may shift it.
    static QDateTime Now();
    // The same instant in UTC: no local time zone to read, for instants that are only compared.
    static QDateTime NowUtc();
    // The same second as Now() counted from the epoch, without reading the local time zone.
    static qint64 NowSecs();
    static void SetOffsetSeconds(qint64 seconds);
    // Reads the system's time zone once for the life of the process: with TZ unset, the C
    // library looks at /etc/localtime again for every local time it makes (once per finished
    // download, per log line). A zone changed while the program runs shows after a restart.
    // Call first thing in main(), before any thread starts.
    static void PinLocalZone();
};
