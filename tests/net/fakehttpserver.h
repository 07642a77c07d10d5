#pragma once
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <atomic>
#include <thread>

// A scripted HTTP peer on 127.0.0.1 for one connection: it reads the request head, then plays
// its steps (send bytes, or wait until the client closes) and closes. Runs on its own thread so
// the client under test keeps the GUI thread.
class TFakeHttpServer
{
public:
    struct TStep {
        enum TKind { skSend, skAwaitClose, skReset, skPause } Kind;
        QByteArray Data;
    };
    static TStep Send(const QByteArray &data) { return {TStep::skSend, data}; }
    static TStep AwaitClose() { return {TStep::skAwaitClose, {}}; }
    static TStep Reset() { return {TStep::skReset, {}}; }   // abortive close (RST)
    // Waits before the next step, so that what follows arrives in a read of its own.
    static TStep Pause(int ms) { return {TStep::skPause, QByteArray::number(ms)}; }

    explicit TFakeHttpServer(QList<TStep> script);
    ~TFakeHttpServer();

    quint16 Port() const { return FPort; }
    QByteArray Request() const;
    bool Finished() const { return FFinished; }   // the script ran to its end

private:
    void Run();

    QList<TStep> FScript;
    int FListen = -1;
    quint16 FPort = 0;
    mutable QMutex FMutex;
    QByteArray FRequest;
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
