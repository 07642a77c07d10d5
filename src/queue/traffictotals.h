#pragma once
#include <QString>

// Bytes received and sent over all runs, kept in the ".rtr" file: 16 bytes, received then
// sent, each a 64-bit little-endian integer.
class TTrafficTotals
{
public:
    quint64 TotalReceived = 0;
    quint64 TotalSent = 0;

    static QString DefaultPath();   // velmdi.rtr in the home directory
    // A missing or short file gives 0 and 0.
    void Load(const QString &path);
    bool Save(const QString &path) const;
};
