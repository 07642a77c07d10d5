#pragma once
#include "common/testpeer.h"

// nginx serving the files under Root() on 127.0.0.1; "/old" answers 301 to "/file.bin".
class TNginxPeer : public TTestPeer
{
public:
    bool Start();
    QString Root() const { return Dir() + QStringLiteral("/www"); }
    QString Url(const QString &path) const;
};
