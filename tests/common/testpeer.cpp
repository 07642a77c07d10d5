/*
 * Helpers for tests that run real servers and watch memory. The functions measure the resident
 * size of a process and judge whether it stayed flat, run the event loop until a condition holds,
 * find or open loopback ports, and hash or write test files. TTestPeer owns one server process.
 * Its constructor makes a temporary folder that other users can traverse, WriteConfig fills in a
 * config template there, Start launches the program and polls with connects until the port
 * answers, and Stop (also run by the destructor and at the start of each Start) ends the process
 * together with the children it forked.
 */
#include "common/testpeer.h"

#include "platform/sockaddress.h"

#include <QCoreApplication>
#include <QList>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Reads the VmRSS line of /proc/<pid>/status, for example "VmRSS:   123456 kB", and returns the
// first number after the label. It returns 0 when the file cannot be opened, which happens once
// the process is gone, or when no such line exists.
qint64 ResidentKiB(qint64 pid)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

bool ResidentFlat(const QList<qint64> &kib, QString *why)
{
    // Nine is the least that gives each third at least three samples.
    if (kib.size() < 9) {
        *why = QStringLiteral("only %1 samples").arg(kib.size());
        return false;
    }
    // With 12 samples, third is 4. early is the peak of the first 8 samples and late is the peak
    // of the last 4. With early = 100000 and late = 160000, the check 160000 <= 100000 + 65536
    // passes.
    const qsizetype third = kib.size() / 3;
    const qint64 early = *std::max_element(kib.begin(), kib.end() - third);
    const qint64 late = *std::max_element(kib.end() - third, kib.end());
#ifdef __SANITIZE_ADDRESS__
    // The address checker keeps freed blocks in a quarantine of up to 256 MiB before reuse.
    constexpr qint64 kMarginKiB = (64 + 256) * 1024;
#else
    constexpr qint64 kMarginKiB = 64 * 1024;
#endif
    *why = QStringLiteral("resident size %1 KiB early, %2 KiB late").arg(early).arg(late);
    return late <= early + kMarginKiB;
}

bool WaitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    // Between polls, events are handled for up to 10 ms so that signals and socket callbacks the
    // condition relies on can run. The 0.5 ms sleep keeps the loop from spinning on a condition
    // that is false.
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // One last check after the deadline counts a condition that came true during the final
        // wait.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
    return true;
}

quint16 FreePort()
{
    // Binding to port 0 lets the kernel pick an unused port, and getsockname reads that choice
    // back. The socket is then closed, which frees the port for the server, so another process
    // could take it first. The result is 0 when bind fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

int ListenOnLoopback(quint16 *port, int backlog)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing addr leaves the port at 0, so the kernel chooses it. On success the caller owns the
    // returned descriptor and must close it.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

QByteArray FileSha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The open file is hashed by reading it as a stream, so large test files are not loaded into
    // memory whole.
    hash.addData(&f);
    return hash.result().toHex();
}

bool WriteRandomFile(const QString &path, qint64 size, quint32 seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The same seed yields the same bytes, so a test can write a file again and compare hashes.
    // Each 64 KiB block is refilled as 16384 32-bit words, and only the first left bytes of the
    // last block are written.
    QRandomGenerator gen(seed);
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        gen.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        const qint64 n = qMin<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

namespace {
bool Accepts(const QString &host, quint16 port)
{
    const TSockAddress addr = TSockAddress::FromText(host, port);
    const int fd = ::socket(addr.Family(), SOCK_STREAM, 0);
    const bool ok = ::connect(fd, addr.Raw(), addr.Length()) == 0;
    ::close(fd);
    return ok;
}
} // namespace

TTestPeer::TTestPeer()
    : FDir(std::make_unique<QTemporaryDir>())
{
    // Mode 0755 lets a server that has switched to its own user enter the folder and read the
    // config written there.
    QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

TTestPeer::~TTestPeer()
{
    Stop();
}

bool TTestPeer::Running() const
{
    return FProcess && FProcess->state() != QProcess::NotRunning;
}

QString TTestPeer::WriteConfig(const QString &name, const QString &tmpl, const QMap<QString, QString> &vars)
{
    QString text = tmpl;
    for (auto it = vars.begin(); it != vars.end(); ++it)
        text.replace(QLatin1Char('@') + it.key() + QLatin1Char('@'), it.value());
    const QString path = Dir() + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
    return path;
}

bool TTestPeer::Start(const QString &program, const QStringList &args, quint16 port, int timeoutMs)
{
    // Stopping first means a second Start replaces the earlier process instead of leaving it
    // running without an owner.
    Stop();
    FPort = port;
    FProcess = std::make_unique<QProcess>();
    // Merged channels let readAll collect the program's stderr too, so the error text for a
    // program that exited early includes its own message.
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    FProcess->setWorkingDirectory(Dir());
    FProcess->start(program, args);
    if (!FProcess->waitForStarted(5000)) {
        FError = program + QStringLiteral(": cannot start: ") + FProcess->errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    // The process is polled with connects until one succeeds. Each pass checks whether the program
    // died, which gives its exit code and output, and whether the deadline passed, which stops the
    // process.
    while (!Accepts(FHost, port)) {
        if (FProcess->state() == QProcess::NotRunning) {
            FError = program + QStringLiteral(" exited with code ") + QString::number(FProcess->exitCode()) + ": "
                     + QString::fromLocal8Bit(FProcess->readAll());
            return false;
        }
        if (deadline.hasExpired()) {
            FError = program + QStringLiteral(" did not listen on port ") + QString::number(port);
            Stop();
            return false;
        }
        // waitForFinished(50) serves as a 50 ms pause that returns early when the process exits,
        // and the next pass sees that exit.
        FProcess->waitForFinished(50);
    }
    return true;
}

void TTestPeer::Stop()
{
    if (!FProcess)
        return;
    if (FProcess->state() != QProcess::NotRunning) {
        const qint64 pid = FProcess->processId();
        // Sessions forked by the server (setsid children) outlive a signal to the listener.
        QProcess pgrep;
        // The direct children are listed before the listener is signalled. pgrep -P matches on
        // parent PID, and once the listener dies its children get a new parent and would no longer
        // be found.
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(pid)});
        pgrep.waitForFinished(2000);
        const QList<QByteArray> kids = pgrep.readAllStandardOutput().split('\n');
        // SIGTERM goes to the listener and to each child found. Anything still running after 3 s
        // is killed, with 2 s more to reap it.
        FProcess->terminate();
        for (const QByteArray &kid : kids)
            if (const int k = kid.trimmed().toInt(); k > 0)
                ::kill(k, SIGTERM);
        if (!FProcess->waitForFinished(3000)) {
            FProcess->kill();
            FProcess->waitForFinished(2000);
        }
    }
    FProcess.reset();
}
