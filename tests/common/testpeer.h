#pragma once
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// Runs the Qt event loop until pred() holds or timeoutMs passes; returns pred().
bool WaitUntil(const std::function<bool()> &pred, int timeoutMs = 10000);

// A port nobody listens on right now (tiny race with the server that binds it next).
quint16 FreePort();
// A socket listening on 127.0.0.1 at a port of the system's choosing (*port); -1 on failure.
int ListenOnLoopback(quint16 *port, int backlog = 1);

// sha256 of a file, hex; empty when unreadable.
QByteArray FileSha256(const QString &path);
// Writes size pseudo-random (seeded) bytes to path.
bool WriteRandomFile(const QString &path, qint64 size, quint32 seed = 1);

// Resident size of a process (0: this one) in KiB; 0 once it is gone.
qint64 ResidentKiB(qint64 pid = 0);
// Resident sizes sampled at even intervals stayed flat: the last third never held more than the
// two thirds before it did, but for a margin; a leak of megabytes per second shows over the
// last third's seconds.
// Else false, and *why says so.
bool ResidentFlat(const QList<qint64> &kib, QString *why);

// A real server started by a test: a temp directory (mode 0755 so services that drop privileges
// can traverse it), a config made from a template, a foreground process on 127.0.0.1 that the
// test owns and stops (children included: some servers fork sessions that outlive the listener).
class TTestPeer
{
public:
    TTestPeer();
    virtual ~TTestPeer();
    TTestPeer(const TTestPeer &) = delete;
    TTestPeer &operator=(const TTestPeer &) = delete;

    QString Dir() const { return FDir->path(); }
    quint16 Port() const { return FPort; }
    QString Error() const { return FError; }
    bool Running() const;

    // Replaces each @KEY@ of tmpl by vars[KEY] and writes the result to Dir()/name.
    QString WriteConfig(const QString &name, const QString &tmpl, const QMap<QString, QString> &vars);
    // Starts program with args and waits until something accepts on Host():port.
    bool Start(const QString &program, const QStringList &args, quint16 port, int timeoutMs = 15000);
    // The loopback address the server listens on: 127.0.0.1 unless a test asks for ::1.
    QString Host() const { return FHost; }
    void SetHost(const QString &host) { FHost = host; }
    void Stop();

protected:
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<QProcess> FProcess;
    quint16 FPort = 0;
    QString FHost = QStringLiteral("127.0.0.1");
    QString FError;
};
