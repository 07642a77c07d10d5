#pragma once
#include "common/testpeer.h"

// squid on 127.0.0.1 as an open proxy for localhost: plain HTTP, and ftp:// URLs fetched over FTP.
class TSquidPeer : public TTestPeer
{
public:
    ~TSquidPeer() override;
    bool Start();
    // Lines of squid's access log (one per request it served).
    QStringList AccessLog() const;
};
