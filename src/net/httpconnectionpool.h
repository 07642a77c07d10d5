#pragma once
#include "net/msocket_old.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <list>

class QSocketNotifier;
class QTimer;

// Connections that finished HTTP requests left open, kept for the next request to the same
// server (the key names scheme, host, port and whatever else the connection was set up with).
// While a connection waits here nobody reads it: a close or stray bytes from the server, or a
// long rest, end it, and the client closes instead of parking whenever it has a doubt.
class THttpConnectionPool : public QObject
{
public:
    static constexpr int MaxIdle = 16;        // the oldest goes when one more arrives
    static constexpr int IdleMs = 15000;      // unused that long: closed

    explicit THttpConnectionPool(QObject *parent = nullptr);
    ~THttpConnectionPool() override;

    void Put(const QString &key, Tmsocket_old::TOpenConnection connection);
    // The connection parked last under key, or an invalid one.
    Tmsocket_old::TOpenConnection Take(const QString &key);
    int Count() const { return int(FEntries.size()); }
    void Clear();

private:
    struct TEntry
    {
        QString Key;
        Tmsocket_old::TOpenConnection Connection;   // its Watch ends the wait
        qint64 Since = 0;
    };
    using TEntries = std::list<TEntry>;

    // Ends the wait of an entry: the connection, with its watch, is the caller's.
    Tmsocket_old::TOpenConnection Release(TEntries::iterator entry);
    void Expire();

    TEntries FEntries;   // the newest first
    QElapsedTimer FClock;
    QTimer *FExpiry;
};
