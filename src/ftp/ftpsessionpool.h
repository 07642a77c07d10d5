#pragma once
#include "ftp/ftpkeptsession.h"
#include "ftp/ftplistingshare.h"
#include "platform/idlepool.h"

// Logged-in FTP control connections that finished a download, kept for the next session with
// the same key (scheme, server, port, credentials, proxy and trust settings); dropping one sends
// QUIT. Beside them, the directory listings those sessions read, for a short while.
class TFtpSessionPool : public TIdlePool<TFtpKeptSession>
{
public:
    using TIdlePool::TIdlePool;
    TFtpListingShare &Listings() { return FListings; }

private:
    TFtpListingShare FListings;
};
