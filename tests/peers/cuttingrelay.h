#pragma once
#include <QtGlobal>
#include <atomic>
#include <thread>

// A TCP relay on 127.0.0.1 in front of a server: the first Cuts() connections are cut after
// CutAfter bytes of the server's answer, later ones pass whole. Runs on its own thread with
// blocking sockets, so the code under test keeps the test's event loop to itself.
class TCuttingRelay
{
public:
    TCuttingRelay(quint16 upstreamPort, qint64 cutAfter, int cuts);
    ~TCuttingRelay();

    quint16 Port() const { return FPort; }
    int Connections() const { return FConnections.load(); }

private:
    void Run();
    void Serve(int client);

    quint16 FUpstream;
    qint64 FCutAfter;
    int FCuts;
    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<int> FConnections{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
