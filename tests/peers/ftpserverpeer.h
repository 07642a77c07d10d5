#pragma once
#include "common/testpeer.h"

#include <QFile>

// An FTP server a test starts. It serves Root() to anonymous users (read-only) and lets the
// user User()/Password() write in UserRoot().
class TFtpServerPeer : public TTestPeer
{
public:
    virtual bool Start() = 0;
    virtual QString Name() const = 0;
    virtual QString Root() const = 0;
    virtual QString UserRoot() const = 0;
    QString User() const { return QStringLiteral("velftp"); }
    QString Password() const { return QStringLiteral("velpass"); }

    // A configuration template kept beside the fixtures.
    static QString Template(const QString &name)
    {
        QFile f(QStringLiteral(VEL_PEERS_DIR "/") + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};
