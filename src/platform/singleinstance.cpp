#include "platform/singleinstance.h"

#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMetaMethod>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int WaitMs = 3000;
constexpr int MaxWaiting = 100;

// Credentials of the process at the other end of a connected local socket.
bool SameUser(qintptr fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    if (fd < 0 || getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == geteuid();
}
} // namespace

TSingleInstance::TSingleInstance(QObject *parent)
    : QObject(parent)
{
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::ServerName()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::tempPath();
    QString name = dir + QStringLiteral("/velmdi-") + QString::number(geteuid());
    if (!qEnvironmentVariable("VELMORA_HOME").isEmpty()) {
        const QByteArray hash = QCryptographicHash::hash(VelPaths::HomeDir().toUtf8(), QCryptographicHash::Sha1);
        name += QLatin1Char('-') + QString::fromLatin1(hash.toHex().left(12));
    }
    return name;
}

bool TSingleInstance::Send(const QString &line)
{
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(WaitMs))
        return false;
    // a socket of that name set up by another user is not ours to obey or to talk to
    if (!SameUser(socket.socketDescriptor()))
        return false;
    QByteArray bytes = line.toUtf8();
    bytes.replace('\n', ' ').append('\n');
    socket.write(bytes);
    if (!socket.waitForBytesWritten(WaitMs))
        return false;
    // the bytes are in the socket; the listener reads them even after we hang up
    socket.disconnectFromServer();
    return true;
}

bool TSingleInstance::ActivatePreviousInstance()
{
    // two starts at the same moment must not both decide they are first
    QLockFile lock(ServerName() + QStringLiteral(".lock"));
    lock.tryLock(WaitMs);

    if (Send(QStringLiteral("activate")))
        return true;

    // nobody answered: a socket file left by a crash is stale
    QLocalServer::removeServer(ServerName());
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(ServerName())) {
        FError = FServer->errorString();
        delete FServer;
        FServer = nullptr;
        return false;
    }
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::ServerNewConnection);
    return false;
}

void TSingleInstance::ServerNewConnection()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        if (!SameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { SocketReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            SocketReadyRead(socket);
    }
}

void TSingleInstance::Post(const QByteArray &line)
{
    // a cut line could still parse, with its last field cut short: it is not acted on
    if (line.size() >= MaxLine)
        return;
    QMetaObject::invokeMethod(this, [this, line] { Deliver(line); }, Qt::QueuedConnection);
}

void TSingleInstance::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&TSingleInstance::OnMessage) || FWaiting.isEmpty())
        return;
    // queued: the other connections made right after this one hear them too
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (const QByteArray &line : std::exchange(FWaiting, {}))
                Deliver(line);
        },
        Qt::QueuedConnection);
}

void TSingleInstance::Deliver(const QByteArray &line)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&TSingleInstance::OnMessage))) {
        if (FWaiting.size() < MaxWaiting)
            FWaiting << line;
        return;
    }
    QStringList words = QString::fromUtf8(line.trimmed()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString name = words.takeFirst();
    emit OnMessage(name, words);
}

void TSingleInstance::SocketReadyRead(QLocalSocket *socket)
{
    while (socket->canReadLine())
        Deliver(socket->readLine(MaxLine));
    // a peer that never ends its line gets no unbounded buffer
    if (socket->bytesAvailable() > MaxLine)
        socket->abort();
}
