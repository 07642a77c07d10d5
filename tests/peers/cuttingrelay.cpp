/*
 * The constructor binds a listening socket to a free loopback port and starts a thread running
 * Run. Run accepts one client at a time and hands it to Serve. Serve opens its own upstream
 * connection and copies bytes both ways. For the first FCuts connections, the upstream-to-client
 * direction stops after FCutAfter bytes, which closes both sockets. FStop, set by the destructor,
 * ends both loops within one 100 ms poll.
 */
#include "peers/cuttingrelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
sockaddr_in Loopback(quint16 port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}
} // namespace

TCuttingRelay::TCuttingRelay(quint16 upstreamPort, qint64 cutAfter, int cuts)
    : FUpstream(upstreamPort)
    , FCutAfter(cutAfter)
    , FCuts(cuts)
{
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Binding to port 0 and reading the address back with getsockname gives the port that Port()
    // reports.
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    ::bind(FListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(FListen, 16);
    ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    FThread = std::thread([this] { Run(); });
}

TCuttingRelay::~TCuttingRelay()
{
    // FStop is set before shutdown wakes the polls. join lets Run return before the listening
    // descriptor is closed.
    FStop = true;
    ::shutdown(FListen, SHUT_RDWR);
    FThread.join();
    ::close(FListen);
}

void TCuttingRelay::Run()
{
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        // The 100 ms timeout rechecks FStop even when no client arrives.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept(FListen, nullptr, nullptr);
        if (client < 0)
            continue;
        Serve(client);   // one connection at a time is all the tests need
        ::close(client);
    }
}

void TCuttingRelay::Serve(int client)
{
    // Connections are numbered from 0. With cuts = 2, connections 0 and 1 get the limit, and later
    // ones get -1, which means no limit.
    const int index = FConnections++;
    const qint64 limit = index < FCuts ? FCutAfter : -1;
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(FUpstream);
    if (::connect(upstream, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(upstream);
        return;
    }
    std::vector<char> buffer(1 << 16);
    qint64 relayed = 0;
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    while (!FStop) {
        if (::poll(fds, 2, 100) <= 0)
            continue;
        // Hang-ups and errors also go to recv, which then returns 0 or less and ends the session.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            ::send(upstream, buffer.data(), size_t(n), MSG_NOSIGNAL);
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::recv(upstream, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            // Trims the chunk to the bytes still allowed. With cutAfter 1000, relayed 900 and n
            // 4096, n becomes 100.
            if (limit >= 0 && relayed + n > limit)
                n = ssize_t(limit - relayed);
            if (n > 0 && ::send(client, buffer.data(), size_t(n), MSG_NOSIGNAL) != n)
                break;
            relayed += n;
            // Reaching the limit ends the loop. Upstream is closed here and the client socket in
            // Run.
            if (limit >= 0 && relayed >= limit)
                break;   // the cut: both sides are closed
        }
    }
    ::close(upstream);
}
