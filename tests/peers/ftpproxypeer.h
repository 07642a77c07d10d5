#pragma once
#include "common/testpeer.h"

// ftp-proxy: logins of the form "USER user@host:port" are relayed to that server.
class TFtpProxyPeer : public TTestPeer
{
public:
    bool Start(quint16 destinationPort);
};
