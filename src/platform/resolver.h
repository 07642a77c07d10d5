#pragma once
#include <QObject>
#include <QString>
#include <functional>

// Asynchronous name lookup: the blocking lookup runs on a worker thread and the answer is
// delivered on the thread of the context object (the GUI thread); nothing is delivered once the
// context is gone. The lookup itself is a seam: tests install their own, so "host not found"
// is tested without asking a DNS server.
class TResolver
{
public:
    // Returns 0 and fills *ipv4 (host byte order), or a Windows Sockets error number (11001 host not found).
    using TLookupFn = std::function<int(const QString &host, quint32 *ipv4)>;
    using TDoneFn = std::function<void(int error, quint32 ipv4)>;

    static void SetLookup(TLookupFn fn);   // empty fn restores the system lookup
    static int SystemLookup(const QString &host, quint32 *ipv4);
    static void Lookup(const QString &host, QObject *context, TDoneFn done);
};
