/*
 * Keeps open connections parked under a key, newest at the front, for a later request to reuse.
 * Put arms a read watch on each parked socket, because anything an idle server sends, its close
 * included, makes the connection unusable. A single-shot timer drops entries older than the idle
 * limit. Take and Release hand a connection back out with its watch still attached.
 */
#include "net/httpconnectionpool.h"

#include "platform/clock.h"

#include <QSocketNotifier>
#include <QTimer>

THttpConnectionPool::THttpConnectionPool(QObject *parent) : QObject(parent), FExpiry(new QTimer(this))
{
    FClock.start();
    FExpiry->setSingleShot(true);
    connect(FExpiry, &QTimer::timeout, this, [this] { Expire(); });
}

THttpConnectionPool::~THttpConnectionPool()
{
    Clear();
}

void THttpConnectionPool::Put(const QString &key, Tmsocket_old::TOpenConnection connection)
{
    if (!connection.Valid())
        return;
    // When the pool is full, the oldest entry at the back makes room; the connection returned for
    // it is discarded at once, which drops it.
    if (int(FEntries.size()) >= MaxIdle)
        Release(std::prev(FEntries.end()));
    if (!connection.Watch)
        connection.Watch = new QSocketNotifier(connection.Handle, QSocketNotifier::Read);
    QSocketNotifier *watch = connection.Watch;
    watch->setEnabled(true);
    FEntries.push_front({key, std::move(connection), FClock.elapsed()});
    // Nothing is due from the server now: whatever it sends (its close above all) ends the wait.
    connect(watch, &QSocketNotifier::activated, this, [this, watch] {
        for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry) {
            if (entry->Connection.Watch == watch) {
                Release(entry);   // and dropped
                return;
            }
        }
    });
    if (!FExpiry->isActive())
        FExpiry->start(TClock::Ms(IdleMs));
}

Tmsocket_old::TOpenConnection THttpConnectionPool::Take(const QString &key)
{
    // Scans from the front, so the most recently parked connection for the key is returned; no
    // match gives an empty connection.
    for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry) {
        if (entry->Key == key)
            return Release(entry);
    }
    return {};
}

void THttpConnectionPool::Clear()
{
    while (!FEntries.empty())
        Release(FEntries.begin());
}

Tmsocket_old::TOpenConnection THttpConnectionPool::Release(TEntries::iterator entry)
{
    // The watch goes along, armed, to whoever takes the connection (dropping it disarms it).
    disconnect(entry->Connection.Watch, nullptr, this, nullptr);
    Tmsocket_old::TOpenConnection connection = std::move(entry->Connection);
    FEntries.erase(entry);
    return connection;
}

void THttpConnectionPool::Expire()
{
    const qint64 now = FClock.elapsed();
    // Entries age from front to back, so removal stops at the first one still young. The timer is
    // then set for when that one expires, at least 1 ms ahead.
    while (!FEntries.empty() && now - FEntries.back().Since >= TClock::Ms(IdleMs))
        Release(std::prev(FEntries.end()));
    if (!FEntries.empty())
        FExpiry->start(int(qMax<qint64>(1, TClock::Ms(IdleMs) - (now - FEntries.back().Since))));
}
