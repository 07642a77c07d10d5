#pragma once
#include <QString>

// A byte count as a person reads it: "512 bytes", "1.50 KiB", "12.3 MiB", "204 GiB".
QString ReadableBytes(quint64 bytes);
// A rate the same way: "800 B/s", "1.20 MiB/s".
QString ReadableRate(quint64 bytesPerSecond);
