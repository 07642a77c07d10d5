/*
 * Relays TCP connections from loopback listeners to upstream servers and gives each connection one
 * randomly drawn fault. Add binds the listeners and must be called before Start, because Accept
 * copies FRoutes into its poll set once. Start runs Accept on its own thread: it polls every
 * listener, draws a plan under FRandomLock and serves each client on a detached thread. Serve
 * copies bytes both ways until the plan's fault hits or both sides close, then stalls, resets or
 * simply closes. The destructor sets FStop, joins the acceptor, waits for FWorkers to reach zero,
 * then closes the listeners.
 */
#include "chaosrelay.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using TClock = std::chrono::steady_clock;

sockaddr_in Address(quint32 host, quint16 port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = host;
    addr.sin_port = htons(port);
    return addr;
}

// send may write only part of the data, hence the loop; MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE.
bool SendAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

int MsSince(TClock::time_point start)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
}
} // namespace

TChaosRelay::TChaosRelay(double early, qint64 meanBytes, int cutMs, int stallMs, quint32 seed)
    : FEarly(early)
    , FMeanBytes(meanBytes)
    , FCutMs(cutMs)
    , FStallMs(stallMs)
    , FRandom(seed)
{
}

TChaosRelay::~TChaosRelay()
{
    FStop = true;
    if (FAcceptor.joinable())
        FAcceptor.join();
    // Workers are detached and cannot be joined; each sees FStop within one poll round (50 or 100
    // ms).
    while (FWorkers.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const TRoute &route : FRoutes)
        ::close(route.Listen);
}

quint16 TChaosRelay::Add(quint16 port, quint32 upstreamHost, quint16 upstreamPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = Address(htonl(INADDR_LOOPBACK), port);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return 0;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    // An upstream port of 0 means the same port as the one listened on: a listener bound to 20005
    // forwards to the upstream's 20005.
    FRoutes.push_back({fd, upstreamHost, upstreamPort ? upstreamPort : ntohs(addr.sin_port)});
    return ntohs(addr.sin_port);
}

void TChaosRelay::Start()
{
    FAcceptor = std::thread([this] { Accept(); });
}

TChaosRelay::TPlan TChaosRelay::Draw()
{
    std::lock_guard lock(FRandomLock);
    TPlan plan;
    // Uniform over Cut, Stall, Reset and Short; None is never drawn.
    plan.Fault = TFault(std::uniform_int_distribution<int>(Cut, Short)(FRandom));
    // A rate of 1/FCutMs gives an exponential time whose mean is FCutMs.
    plan.AfterMs = int(std::exponential_distribution<double>(1.0 / FCutMs)(FRandom));
    if (std::uniform_real_distribution<double>(0, 1)(FRandom) < FEarly)
        plan.AfterBytes = std::uniform_int_distribution<qint64>(0, 4096)(FRandom);
    else
        plan.AfterBytes = qint64(std::exponential_distribution<double>(1.0 / FMeanBytes)(FRandom));
    // A Cut drawing 4096 bytes or fewer, early or not, waits only 0 to 200 ms; a Cut never uses
    // the byte count itself.
    if (plan.Fault == Cut && plan.AfterBytes <= 4096)
        plan.AfterMs = std::uniform_int_distribution<int>(0, 200)(FRandom);
    return plan;
}

void TChaosRelay::Accept()
{
    std::vector<pollfd> fds;
    for (const TRoute &route : FRoutes)
        fds.push_back({route.Listen, POLLIN, 0});
    while (!FStop) {
        // The 100 ms time-out lets the loop see FStop even when no client connects.
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            const int client = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++FConnections;
            const TPlan plan = Draw();
            ++FWorkers;
            // The route is copied into the thread, so a worker never reads FRoutes.
            std::thread([this, client, route = FRoutes[i], plan] {
                Serve(client, route, plan);
                --FWorkers;
            }).detach();
        }
    }
}

void TChaosRelay::Serve(int client, TRoute route, TPlan plan)
{
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Address(route.Host, route.Port);
    if (::connect(upstream, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(upstream);
        ::close(client);
        return;
    }
    const auto start = TClock::now();
    std::vector<char> buffer(1 << 16);
    qint64 relayed = 0;
    bool fromClientOpen = true, fromServerOpen = true;
    TFault happened = None;
    while (!FStop && (fromClientOpen || fromServerOpen)) {
        // Time counts from the upstream connect and is checked once per poll round, so a cut comes
        // up to about 50 ms late.
        if (plan.Fault == Cut && MsSince(start) >= plan.AfterMs) {
            happened = Cut;
            break;
        }
        pollfd fds[2] = {{client, short(fromClientOpen ? POLLIN : 0), 0}, {upstream, short(fromServerOpen ? POLLIN : 0), 0}};
        if (::poll(fds, 2, 50) <= 0)
            continue;
        // POLLHUP and POLLERR also lead to recv, which then returns 0 or an error and ends that
        // direction.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n < 0)
                break;
            if (n == 0) {
                fromClientOpen = false;
                ::shutdown(upstream, SHUT_WR);
            } else if (!SendAll(upstream, buffer.data(), n)) {
                break;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::recv(upstream, buffer.data(), buffer.size(), 0);
            if (n < 0)
                break;
            if (n == 0) {
                fromServerOpen = false;
                ::shutdown(client, SHUT_WR);
                continue;
            }
            // Only bytes from the server count: with 60,000 relayed, AfterBytes 65,000 and 65,536
            // read, 5,000 are sent and the fault fires.
            const bool hit = plan.Fault != Cut && relayed + n >= plan.AfterBytes;
            if (hit)
                n = ssize_t(plan.AfterBytes - relayed);
            if (n > 0 && !SendAll(client, buffer.data(), n))
                break;
            relayed += n;
            if (hit) {
                happened = plan.Fault;
                break;
            }
        }
    }
    // A connection whose peers both close, or that breaks on an error first, records no fault.
    if (happened != None)
        ++FFaults[happened];
    if (happened == Stall) {
        // silent both ways until well past the client's time-out, or until it gives up
        const auto stalled = TClock::now();
        // Client data is read and dropped; the stall ends when the client closes or FStallMs has
        // passed.
        while (!FStop && MsSince(stalled) < FStallMs) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0 && ::recv(client, buffer.data(), buffer.size(), 0) <= 0)
                break;
        }
    } else if (happened == Reset) {
        // Lingering on with a zero time makes close send a reset instead of an orderly close.
        const linger hard{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(upstream);
    ::close(client);
}
