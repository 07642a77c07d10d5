#pragma once
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running velmdi per user and home directory. The first start listens on a local socket;
// a later start finds it, asks it to come to the front ("activate") and ends. The same socket
// carries the program's named messages ("VEL_START_FTPCLI 1", ...), one per line. Only
// processes of the same user are heard.
class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    // The longest line heard: a browser's list of links fits.
    static constexpr int MaxLine = 4 * 1024 * 1024;

    explicit TSingleInstance(QObject *parent = nullptr);
    ~TSingleInstance() override;

    // The socket path: $XDG_RUNTIME_DIR (else the temp dir) + "/velmdi-" + uid, plus a short
    // hash of the home directory when VELMORA_HOME chooses a private one.
    static QString ServerName();

    // True when another instance answered and was asked to activate itself: this process should
    // end. Otherwise this object starts listening (a failure to listen is kept in Error(); the
    // program still runs, just without the single-instance guard).
    bool ActivatePreviousInstance();

    // Sends one message line to the running instance; false when none of this user answers.
    static bool Send(const QString &line);

    // A message line from inside the program (a plug-in): handled like one from the socket,
    // once the event loop runs again.
    void Post(const QByteArray &line);

    QString Error() const { return FError; }

signals:
    // A message from another process: its name and the blank-separated words after it. Lines
    // heard before anything is connected here (the first-run questions, a browser's download
    // that started the program) wait, and come once the event loop runs after the connection.
    void OnMessage(const QString &name, const QStringList &args);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void ServerNewConnection();
    void SocketReadyRead(QLocalSocket *socket);
    void Deliver(const QByteArray &line);

    QLocalServer *FServer = nullptr;
    QString FError;
    QList<QByteArray> FWaiting;
};
