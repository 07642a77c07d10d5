#pragma once
#include "ftp/ftpkeptsession.h"
#include "ftp/ftplistingshare.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <list>

class QSocketNotifier;
class QTimer;

// Logged-in FTP control connections that finished a download, kept for the next session with
// the same key (scheme, server, port, credentials, proxy and trust settings). While one waits
// here nothing is due from the server: a reply, its close, a long rest or a full pool end it
// (with QUIT), as does the end of the pool. Beside them, the directory listings those sessions
// read, for a short while.
class TFtpSessionPool : public QObject
{
public:
    static constexpr int MaxIdle = 16;        // the oldest goes when one more arrives
    static constexpr int IdleMs = 15000;      // unused that long: closed (well before NOOP would be due)

    explicit TFtpSessionPool(QObject *parent = nullptr);
    ~TFtpSessionPool() override;

    void Put(const QString &key, TFtpKeptSession session);
    // The session parked last under key, or an invalid one. needLoginDirectory: only one that
    // knows the directory its login started in.
    TFtpKeptSession Take(const QString &key, bool needLoginDirectory);
    int Count() const { return int(FEntries.size()); }
    void Clear();
    TFtpListingShare &Listings() { return FListings; }

private:
    struct TEntry
    {
        QString Key;
        TFtpKeptSession Session;
        QSocketNotifier *Watch = nullptr;
        qint64 Since = 0;
    };
    using TEntries = std::list<TEntry>;

    // Ends the wait of an entry: its watch goes, the session is the caller's.
    TFtpKeptSession Release(TEntries::iterator entry);
    void Expire();

    TEntries FEntries;   // the newest first
    TFtpListingShare FListings;
    QElapsedTimer FClock;
    QTimer *FExpiry;
};
