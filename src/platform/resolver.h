#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Asynchronous name lookup: the blocking lookup runs on a worker thread and the answer is
// delivered on the thread of the context object (the GUI thread); nothing is delivered once the
// context is gone. The lookup itself is a seam: tests install their own, so "host not found"
// is tested without asking a DNS server. A numeric address is its own answer (no thread), and
// the system lookup's answers are kept for a minute, as a queue of many files from one host
// would otherwise ask for the same name once per file.
class TResolver
{
public:
    // Returns 0 and fills *addresses with every numeric address of the host (IPv6 and IPv4, in
    // the resolver's order), or a nonzero failure code: getaddrinfo's own (EAI_...) from the
    // system lookup.
    using TLookupFn = std::function<int(const QString &host, QStringList *addresses)>;
    using TDoneFn = std::function<void(int error, const QStringList &addresses)>;

    static void SetLookup(TLookupFn fn);   // empty fn restores the system lookup
    static int SystemLookup(const QString &host, QStringList *addresses);
    static void Lookup(const QString &host, QObject *context, TDoneFn done);

    static constexpr qint64 CacheMs = 60'000;
};
