#pragma once
#include "common/testpeer.h"

// tinyproxy on 127.0.0.1 that asks for Basic proxy credentials (User() / Pass()).
// Note: it answers wrong credentials with 401, not 407.
class THttpProxyPeer : public TTestPeer
{
public:
    bool Start();
    static QString User() { return QStringLiteral("proxyuser"); }
    static QString Pass() { return QStringLiteral("proxypass"); }
};
