#include "stallingserver.h"

#include <QByteArray>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TStallingServer::TStallingServer()
{
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is zero, so bind takes any free port; getsockname then reads back the one
    // chosen.
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(FListen, 8) != 0
        || ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return;
    FPort = ntohs(addr.sin_port);
    // The thread starts only after the socket is listening.
    FThread = std::thread([this] { Run(); });
}

TStallingServer::~TStallingServer()
{
    // Run checks the flag between 50 ms polls. Joining before closing keeps the thread from
    // polling a closed descriptor.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    if (FListen >= 0)
        ::close(FListen);
}

void TStallingServer::Run()
{
    std::vector<int> clients;
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept(FListen, nullptr, nullptr);
        if (client < 0)
            continue;
        // Client sockets are kept open on purpose, since closing one would end the download.
        clients.push_back(client);
        // the request is read whole enough to answer; its contents do not matter
        char request[4096];
        pollfd r{client, POLLIN, 0};
        if (::poll(&r, 1, 5000) > 0)
            (void)::recv(client, request, sizeof request, 0);
        // FirstBlock copies of 'v' follow the headers, and then the sending stops.
        const QByteArray answer = QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n"
                                             "Content-Type: application/octet-stream\r\n\r\n")
                                  + QByteArray(FirstBlock, 'v');
        (void)::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
    }
    for (int client : clients)
        ::close(client);
}
