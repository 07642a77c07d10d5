#include "fakehttpserver.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The upper bound for one wait, in milliseconds: 400 polls of 50 ms.
constexpr int kStepTimeoutMs = 20000;

// Waits for fd to become readable; false on time-out or when stop is set.
bool WaitReadable(int fd, const std::atomic<bool> &stop)
{
    // Short poll slices let a set stop flag end the wait within about 50 ms.
    for (int waited = 0; waited < kStepTimeoutMs && !stop; waited += 50) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0)
            return true;
    }
    return false;
}
} // namespace

TFakeHttpServer::TFakeHttpServer(QList<QList<TStep>> scripts)
    : FScripts(std::move(scripts))
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The zeroed address leaves port 0, so the system chooses a free port, which getsockname reads
    // back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(FListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(FListen, 4);
    ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    // The thread starts last, after FListen and FPort are set.
    FThread = std::thread([this] { Run(); });
}

TFakeHttpServer::~TFakeHttpServer()
{
    // The flag makes the waiting loops return within one poll slice, so join need not sit out the
    // 20-second limit. A pause step still sleeps its full length.
    FStop = true;
    FThread.join();
    ::close(FListen);
}

QByteArray TFakeHttpServer::Request() const
{
    // Locked because the server thread appends to FRequest while the test reads it.
    QMutexLocker lock(&FMutex);
    return FRequest;
}

void TFakeHttpServer::Run()
{
    // One script is used per accepted connection, and no connection is accepted after the last
    // script. std::as_const keeps the range-for from detaching the shared list.
    for (const QList<TStep> &script : std::as_const(FScripts)) {
        // A time-out or stop ends Run early and leaves FFinished false.
        if (!WaitReadable(FListen, FStop))
            return;
        const int fd = ::accept(FListen, nullptr, nullptr);
        if (fd < 0)
            return;
        // Counted before serving, so a test can see the connection while its script still plays.
        ++FConnections;
        Serve(fd, script);
        ::close(fd);
    }
    FFinished = true;
}

bool TFakeHttpServer::ReadRequest(int fd)
{
    char buf[4096];
    QByteArray request;
    // Reads until a blank line ends the head, the peer closes, or the wait ends. Bytes after the
    // blank line stay with the head.
    while (!request.contains("\r\n\r\n") && WaitReadable(fd, FStop)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        request.append(buf, n);
    }
    QMutexLocker lock(&FMutex);
    // Appended even when incomplete, so Request shows partial heads too.
    FRequest += request;
    return request.contains("\r\n\r\n");
}

void TFakeHttpServer::Serve(int fd, const QList<TStep> &script)
{
    char buf[4096];
    ReadRequest(fd);   // the script plays even when no whole request came
    for (const TStep &step : script) {
        if (step.Kind == TStep::skSend) {
            for (qsizetype sent = 0; sent < step.Data.size();) {
                // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A failed or zero send
                // drops the rest of this data, but the script goes on.
                const ssize_t n = ::send(fd, step.Data.constData() + sent, step.Data.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
        } else if (step.Kind == TStep::skSendForever) {
            while (!FStop) {
                pollfd p{fd, POLLOUT, 0};
                // Waits for room to send in 50 ms slices, so FStop is checked between them.
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                // An error, a hang-up or a failed non-blocking send means the client has gone,
                // which ends the script.
                if (p.revents & (POLLERR | POLLHUP)
                    || ::send(fd, step.Data.constData(), step.Data.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
                    return;
            }
        } else if (step.Kind == TStep::skPause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(step.Data.toInt()));
        } else if (step.Kind == TStep::skReset) {
            // Lingering on with a zero timeout makes the later close send RST instead of FIN.
            const linger abortive{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            return;
        } else if (step.Kind == TStep::skAwaitRequest) {
            // If no complete next request arrives, the script ends.
            if (!ReadRequest(fd))
                return;
        } else {
            // The remaining kind, AwaitClose, reads and discards data until the client closes,
            // recv fails, or the wait ends.
            while (WaitReadable(fd, FStop) && ::recv(fd, buf, sizeof buf, 0) > 0) {
            }
        }
    }
}
