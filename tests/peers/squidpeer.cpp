#include "peers/squidpeer.h"

#include "peers/ftpserverpeer.h"

#include <QFile>
#include <QProcess>

TSquidPeer::~TSquidPeer()
{
    // A graceful stop takes squid about two seconds; a kill is instant and leaves nothing behind.
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        FProcess->kill();
        FProcess->waitForFinished(3000);
    }
}

bool TSquidPeer::Start()
{
    // squid drops to "proxy", which must write its logs in Dir().
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("proxy:proxy"), Dir()});
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint16 port = FreePort();
        const QString conf = WriteConfig(QStringLiteral("squid.conf"), TFtpServerPeer::Template(QStringLiteral("squid.conf.in")),
                                         {{QStringLiteral("DIR"), Dir()}, {QStringLiteral("PORT"), QString::number(port)}});
        if (TTestPeer::Start(QStringLiteral("/usr/sbin/squid"), {QStringLiteral("-N"), QStringLiteral("-f"), conf}, port))
            return true;
    }
    return false;
}

QStringList TSquidPeer::AccessLog() const
{
    QFile f(Dir() + QStringLiteral("/access.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
