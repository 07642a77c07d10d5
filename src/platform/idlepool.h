#pragma once
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <list>

// Open connections set aside between uses, each under a key that names what it was set up with,
// the newest first. While one waits nobody reads it: whatever the peer sends (its close above
// all), a long rest or one more than MaxIdle ends it, and ending it is the item's own business
// (its destructor). T has an int Handle and Valid(). When T carries a read notifier of its own
// (a QSocketNotifier *Watch), that one waits here and travels on, armed, with the item, so a
// connection changes hands without the event loop dropping and adding its handle; otherwise
// the pool watches with a notifier of its own while the item waits.
template <class T>
class TIdlePool : public QObject
{
public:
    static constexpr int MaxIdle = 16;     // the oldest goes when one more arrives
    static constexpr int IdleMs = 15000;   // unused that long: ended

    explicit TIdlePool(QObject *parent = nullptr) : QObject(parent), FExpiry(new QTimer(this))
    {
        FClock.start();
        FExpiry->setSingleShot(true);
        connect(FExpiry, &QTimer::timeout, this, [this] { Expire(); });
    }
    ~TIdlePool() override { Clear(); }

    void Put(const QString &key, T item)
    {
        if (!item.Valid())
            return;
        if (int(FEntries.size()) >= MaxIdle)
            Release(std::prev(FEntries.end()));
        QSocketNotifier *watch = nullptr;
        if constexpr (kWatchTravels) {
            if (!item.Watch)
                item.Watch = new QSocketNotifier(item.Handle, QSocketNotifier::Read);
            watch = item.Watch;
            watch->setEnabled(true);
        } else {
            watch = new QSocketNotifier(item.Handle, QSocketNotifier::Read, this);
        }
        FEntries.push_front({key, std::move(item), watch, FClock.elapsed()});
        connect(watch, &QSocketNotifier::activated, this, [this, watch] {
            for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry) {
                if (entry->Watch == watch) {
                    Release(entry);   // and dropped
                    return;
                }
            }
        });
        if (!FExpiry->isActive())
            FExpiry->start(TClock::Ms(IdleMs));
    }

    // The item parked last under key (and, when asked, one that fits), or an invalid one.
    T Take(const QString &key, const std::function<bool(const T &)> &fits = {})
    {
        for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry) {
            if (entry->Key == key && (!fits || fits(entry->Item)))
                return Release(entry);
        }
        return {};
    }

    int Count() const { return int(FEntries.size()); }

    void Clear()
    {
        while (!FEntries.empty())
            Release(FEntries.begin());
    }

private:
    static constexpr bool kWatchTravels = requires(T item) { item.Watch; };

    struct TEntry
    {
        QString Key;
        T Item;
        QSocketNotifier *Watch = nullptr;
        qint64 Since = 0;
    };
    using TEntries = std::list<TEntry>;

    // Ends the wait of an entry: the item is the caller's, its watch with it when it carries one.
    T Release(typename TEntries::iterator entry)
    {
        if constexpr (kWatchTravels) {
            disconnect(entry->Watch, nullptr, this, nullptr);
        } else {
            // The watch may be the sender of the signal that led here: it goes later, silent already.
            entry->Watch->setEnabled(false);
            entry->Watch->deleteLater();
        }
        T item = std::move(entry->Item);
        FEntries.erase(entry);
        return item;
    }

    void Expire()
    {
        const qint64 now = FClock.elapsed();
        while (!FEntries.empty() && now - FEntries.back().Since >= TClock::Ms(IdleMs))
            Release(std::prev(FEntries.end()));
        if (!FEntries.empty())
            FExpiry->start(int(qMax<qint64>(1, TClock::Ms(IdleMs) - (now - FEntries.back().Since))));
    }

    TEntries FEntries;   // the newest first
    QElapsedTimer FClock;
    QTimer *FExpiry;
};
