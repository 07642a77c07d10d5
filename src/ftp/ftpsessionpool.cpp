/*
 * Keeps logged-in control connections idle for reuse, newest first and at most MaxIdle of them.
 * Each entry has a read notifier, so anything the server sends drops that entry. One single-shot
 * timer expires the oldest entries after IdleMs and is re-armed for the next oldest. Take removes
 * and returns the newest entry that matches.
 */
#include "ftp/ftpsessionpool.h"

#include "platform/clock.h"

#include <QSocketNotifier>
#include <QTimer>

TFtpSessionPool::TFtpSessionPool(QObject *parent) : QObject(parent), FExpiry(new QTimer(this))
{
    FClock.start();
    FExpiry->setSingleShot(true);
    connect(FExpiry, &QTimer::timeout, this, [this] { Expire(); });
}

TFtpSessionPool::~TFtpSessionPool()
{
    Clear();
}

void TFtpSessionPool::Put(const QString &key, TFtpKeptSession session)
{
    if (!session.Valid())
        return;
    // When the pool is full, the oldest entry makes room for the new one.
    if (int(FEntries.size()) >= MaxIdle)
        Release(std::prev(FEntries.end()));
    auto *watch = new QSocketNotifier(session.Handle, QSocketNotifier::Read, this);
    FEntries.push_front({key, std::move(session), watch, FClock.elapsed()});
    // Whatever the server sends now (a time-out notice, its close) ends the wait.
    connect(watch, &QSocketNotifier::activated, this, [this, watch] {
        for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry) {
            if (entry->Watch == watch) {
                Release(entry);
                return;
            }
        }
    });
    // A running timer already covers an older entry, which expires before this one.
    if (!FExpiry->isActive())
        FExpiry->start(TClock::Ms(IdleMs));
}

TFtpKeptSession TFtpSessionPool::Take(const QString &key, bool needLoginDirectory)
{
    for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry) {
        // With needLoginDirectory, entries that never recorded a login directory are passed over.
        if (entry->Key == key && (!needLoginDirectory || !entry->Session.LoginDirectory.isEmpty()))
            return Release(entry);
    }
    return {};
}

void TFtpSessionPool::Clear()
{
    while (!FEntries.empty())
        Release(FEntries.begin());
}

TFtpKeptSession TFtpSessionPool::Release(TEntries::iterator entry)
{
    // The watch may be the sender of the signal that led here: it goes later, silent already.
    entry->Watch->setEnabled(false);
    entry->Watch->deleteLater();
    TFtpKeptSession session = std::move(entry->Session);
    FEntries.erase(entry);
    return session;   // dropped (QUIT, close) unless the caller keeps it
}

void TFtpSessionPool::Expire()
{
    const qint64 now = FClock.elapsed();
    while (!FEntries.empty() && now - FEntries.back().Since >= TClock::Ms(IdleMs))
        Release(std::prev(FEntries.end()));
    if (!FEntries.empty())
        FExpiry->start(int(qMax<qint64>(1, TClock::Ms(IdleMs) - (now - FEntries.back().Since))));
}
