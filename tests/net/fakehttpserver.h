#pragma once
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <atomic>
#include <thread>

// A scripted HTTP peer on 127.0.0.1: for each connection in turn it reads the request head, then
// plays that connection's steps (send bytes, read the next request, or wait until the client
// closes) and closes. Runs on its own thread so the client under test keeps the GUI thread.
class TFakeHttpServer
{
public:
    struct TStep {
        enum TKind { skSend, skAwaitClose, skReset, skPause, skAwaitRequest, skSendForever } Kind;
        QByteArray Data;
    };
    static TStep Send(const QByteArray &data) { return {TStep::skSend, data}; }
    static TStep AwaitClose() { return {TStep::skAwaitClose, {}}; }
    static TStep Reset() { return {TStep::skReset, {}}; }   // abortive close (RST)
    // Waits before the next step, so that what follows arrives in a read of its own.
    static TStep Pause(int ms) { return {TStep::skPause, QByteArray::number(ms)}; }
    // Reads the next request head on the same connection.
    static TStep AwaitRequest() { return {TStep::skAwaitRequest, {}}; }
    // Sends data again and again until the client closes: a peer that never ends its answer.
    static TStep SendForever(const QByteArray &data) { return {TStep::skSendForever, data}; }

    explicit TFakeHttpServer(QList<TStep> script) : TFakeHttpServer(QList<QList<TStep>>{std::move(script)}) {}
    // One script per connection, in the order they are accepted.
    explicit TFakeHttpServer(QList<QList<TStep>> scripts);
    ~TFakeHttpServer();

    quint16 Port() const { return FPort; }
    QByteArray Request() const;   // every request head read so far, in order
    int Connections() const { return FConnections; }
    bool Finished() const { return FFinished; }   // the script ran to its end

private:
    void Run();
    void Serve(int fd, const QList<TStep> &script);
    bool ReadRequest(int fd);

    QList<QList<TStep>> FScripts;
    std::atomic<int> FConnections{0};
    int FListen = -1;
    quint16 FPort = 0;
    mutable QMutex FMutex;
    QByteArray FRequest;
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
