#pragma once
#include <QtGlobal>
#include <atomic>
#include <thread>

// An HTTP origin on 127.0.0.1 that answers every request with the head of a large file and
// a first block of it, then sends nothing more while keeping the connection open: a download
// that stays running for as long as the test wants. Runs on its own thread.
class TStallingServer
{
public:
    static constexpr int FirstBlock = 4096;

    TStallingServer();
    ~TStallingServer();

    quint16 Port() const { return FPort; }

private:
    void Run();

    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
