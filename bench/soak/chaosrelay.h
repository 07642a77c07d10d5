#pragma once
#include <QtGlobal>
#include <array>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// TCP relays on 127.0.0.1 in front of servers that misbehave at random: a share of the
// connections is cut at a random moment, stalled past the client's time-out, reset, or has
// the server's answer cut short. Each connection runs on a thread of its own with blocking
// sockets, so the program under test sees real peers and the soak's event loop stays free.
class TChaosRelay
{
public:
    enum TFault { None, Cut, Stall, Reset, Short, FaultCount };

    // Every connection meets one fault, of a kind drawn at random, unless it ends first: a cut
    // after an exponential time (mean cutMs), the others after an exponential number of the
    // server's bytes (mean meanBytes); a share early of them comes within the first few KiB,
    // where greetings, handshakes and headers are. A stalled one is held stallMs, then closed.
    TChaosRelay(double early, qint64 meanBytes, int cutMs, int stallMs, quint32 seed);
    ~TChaosRelay();
    TChaosRelay(const TChaosRelay &) = delete;
    TChaosRelay &operator=(const TChaosRelay &) = delete;

    // Listens on 127.0.0.1:port (0: any free port) and relays to upstreamHost:upstreamPort
    // (host in network order); the port listened on, 0 when it could not bind.
    quint16 Add(quint16 port, quint32 upstreamHost, quint16 upstreamPort);
    void Start();
    int Connections() const { return FConnections.load(); }
    int Faults(TFault fault) const { return FFaults[fault].load(); }

private:
    struct TRoute
    {
        int Listen;
        quint32 Host;
        quint16 Port;
    };
    struct TPlan
    {
        TFault Fault = None;
        qint64 AfterBytes = -1;   // server bytes passed before Stall, Reset or Short
        int AfterMs = 0;          // time before Cut
    };
    void Accept();
    TPlan Draw();
    void Serve(int client, TRoute route, TPlan plan);

    double FEarly;
    qint64 FMeanBytes;
    int FCutMs;
    int FStallMs;
    std::mt19937 FRandom;
    std::mutex FRandomLock;
    std::vector<TRoute> FRoutes;
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnections{0};
    std::array<std::atomic<int>, FaultCount> FFaults{};
    std::thread FAcceptor;
    std::atomic<int> FWorkers{0};   // connections being served, each on a detached thread
};
