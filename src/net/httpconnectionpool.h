#pragma once
#include "net/netsocket.h"
#include "platform/idlepool.h"

// Connections that finished HTTP requests left open, kept for the next request to the same
// server (the key names scheme, host, port and whatever else the connection was set up with).
// The client closes instead of parking whenever it has a doubt.
class THttpConnectionPool : public TIdlePool<TNetSocket::TOpenConnection>
{
public:
    using TIdlePool::TIdlePool;
};
