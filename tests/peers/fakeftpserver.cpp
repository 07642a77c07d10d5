/*
 * Runs inside the test's event loop: socket notifiers on the listening, control and data sockets
 * call AcceptControl, ReadControl, AcceptData and ReadStored. ReadControl splits the control
 * stream into CRLF lines, and Handle answers each one, trying the scripted rules first and the
 * built-in answers after them. A transfer command waits in FPendingTransfer until a data
 * connection exists, either accepted after PASV or EPSV or connected for PORT. DataReady then
 * reads STOR data or sends a listing, chunks or a flood. FinishTransfer orders the 226 reply and
 * the data close. A new control or data connection replaces the old one.
 */
#include "peers/fakeftpserver.h"

#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Binds a loopback socket of the chosen family to port 0 and listens with a backlog of 4. It
// stores the port the kernel chose in *port and returns the descriptor.
int ListenLoopback(quint16 *port, bool ipv6)
{
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage ss{};
    socklen_t len = ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (ipv6) {
        auto *sa = reinterpret_cast<sockaddr_in6 *>(&ss);
        sa->sin6_family = AF_INET6;
        sa->sin6_addr = in6addr_loopback;
    } else {
        auto *sa = reinterpret_cast<sockaddr_in *>(&ss);
        sa->sin_family = AF_INET;
        sa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ::bind(fd, reinterpret_cast<sockaddr *>(&ss), len);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len);
    *port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    return fd;
}

// "/a/b" after CWD arg: absolute, relative, or ".." one level up.
QByteArray ChangeDirectory(const QByteArray &from, const QByteArray &arg)
{
    // An absolute argument starts from no parts, and a relative one from the current folder's
    // parts. For example, from "/a/b" the argument "../c" gives "/a/c", "/x/./y" gives "/x/y", and
    // ".." at "/" stays "/".
    QList<QByteArray> parts = arg.startsWith('/') ? QList<QByteArray>() : from.split('/');
    for (const QByteArray &part : arg.split('/')) {
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (!part.isEmpty() && part != ".") {
            parts.append(part);
        }
    }
    parts.removeAll(QByteArray());
    return "/" + parts.join('/');
}

// Keeps sending until every byte has gone out, retrying after EAGAIN or EINTR. Any other error
// silently ends the write, and a negative fd sends nothing.
void WriteAll(int fd, const QByteArray &data)
{
    for (qsizetype sent = 0; fd >= 0 && sent < data.size();) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        if (n > 0)
            sent += n;
    }
}

// The context ties the delayed call to the server, so Qt drops it if the server is destroyed
// first.
void Pause(int ms, QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(ms, context, std::move(fn));
}
} // namespace

TFakeFtpServer::TFakeFtpServer(bool ipv6)
    : FIpv6(ipv6)
{
    FListen = ListenLoopback(&FPort, ipv6);
    // Each connection waiting on the listening socket wakes AcceptControl.
    FListenNotifier = new QSocketNotifier(FListen, QSocketNotifier::Read, this);
    connect(FListenNotifier, &QSocketNotifier::activated, this, [this] { AcceptControl(); });
}

TFakeFtpServer::~TFakeFtpServer()
{
    // The notifiers are children of the server and are deleted with it. The descriptors are closed
    // here.
    CloseData();
    for (int fd : {FListen, FControl, FDataListen})
        if (fd >= 0)
            ::close(fd);
}

void TFakeFtpServer::On(const QByteArray &prefix, const QByteArray &reply, int times)
{
    // Rules are kept in the order they were added. Handle takes the first match, so an earlier
    // rule hides a later one with the same prefix until it is used up.
    FRules.append({prefix, reply, times});
}

void TFakeFtpServer::CloseOn(const QByteArray &prefix, int times)
{
    // Handle uses Close and ignores the empty reply.
    FRules.append({prefix, QByteArray(), times, true});
}

int TFakeFtpServer::Count(const QByteArray &prefix) const
{
    int n = 0;
    // startsWith gives true or false, added as 1 or 0.
    for (const QByteArray &c : Commands)
        n += c.startsWith(prefix);
    return n;
}

void TFakeFtpServer::DropControl()
{
    // The notifier goes before its descriptor. FControl becomes -1, so Connected() and
    // ReadControl's loop see the drop.
    delete FControlNotifier;
    FControlNotifier = nullptr;
    if (FControl >= 0)
        ::close(FControl);
    FControl = -1;
    CloseData();
}

void TFakeFtpServer::AcceptControl()
{
    const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // A new client replaces the current one, closing the old control connection and any data
    // connection.
    DropControl();
    FControl = fd;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);   // the urgent byte stays in Raw
    // Each session starts with an empty line buffer and the root folder. Raw and Commands keep
    // running across sessions.
    ++Sessions;
    FBuffer.clear();
    FDirectory = "/";
    FControlNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FControlNotifier, &QSocketNotifier::activated, this, [this] { ReadControl(); });
    Send(Greeting);
    // The flood starts after the greeting has been written.
    if (!ControlFlood.isEmpty())
        Flood(&FControl, ControlFlood);
}

void TFakeFtpServer::Flood(const int *fd, const QByteArray &data)
{
    auto *timer = new QTimer(this);
    // The descriptor's value when the flood began. Each tick compares it with the member that fd
    // points to, which shows whether the connection was closed or replaced.
    const int target = *fd;
    connect(timer, &QTimer::timeout, this, [this, fd, target, data, timer] {
        // Partly sent copies are no matter: the stream has no end either way.
        for (int i = 0; i < 256; ++i) {
            // Up to 256 non-blocking sends per 1 ms tick. EAGAIN or EINTR ends the tick until the
            // next one, and any other failure stops the timer for good.
            const bool sent = *fd == target
                              && ::send(target, data.constData(), size_t(data.size()), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
            if (sent)
                continue;
            if (*fd == target && (errno == EAGAIN || errno == EINTR))
                return;
            timer->deleteLater();   // the connection was closed or replaced
            // Only a failed data flood releases an ABOR that is waiting under AbortWhenDataFails.
            if (fd == &FData) {
                FDataFailed = true;
                if (FAbortWaiting)
                    AnswerAbort();
            }
            return;
        }
    });
    timer->start(1);
}

// Closes the data connection, drops the pending transfer and sends both replies in one write.
void TFakeFtpServer::AnswerAbort()
{
    FAbortWaiting = false;
    CloseData();
    FPendingTransfer.clear();
    Send("426 transfer aborted\r\n226 ABOR ok\r\n");
}

void TFakeFtpServer::ReadControl()
{
    char buf[4096];
    const ssize_t n = ::recv(FControl, buf, sizeof buf, 0);
    // Zero or an error means the client has gone, and the whole session is dropped.
    if (n <= 0) {
        DropControl();
        return;
    }
    // Raw keeps the bytes exactly as received, including the Telnet bytes that are stripped from
    // Commands.
    Raw.append(buf, n);
    FBuffer.append(buf, n);
    // Only complete CRLF lines are handled. A partial line stays in FBuffer until the next read.
    for (qsizetype end; (end = FBuffer.indexOf("\r\n")) >= 0;) {
        QByteArray line = FBuffer.left(end);
        FBuffer.remove(0, end + 2);
        while (line.size() >= 2 && uchar(line.at(0)) == 0xff)
            line.remove(0, 2);   // Telnet IP / DM before a command
        Commands.append(line);
        Handle(line);
        // A rule may have closed the connection. Any lines still buffered are then left unhandled.
        if (FControl < 0)
            return;
    }
}

void TFakeFtpServer::Send(const QByteArray &reply)
{
    WriteAll(FControl, reply);
}

void TFakeFtpServer::Handle(const QByteArray &command)
{
    for (qsizetype i = 0; i < FRules.size(); ++i) {
        TRule &rule = FRules[i];
        if (!command.startsWith(rule.Prefix))
            continue;
        const QByteArray reply = rule.Reply;
        const bool close = rule.Close;
        // Times 0 means the rule never expires. Otherwise it counts down and is removed at 0,
        // which is why its reply and its Close flag were copied first.
        if (rule.Times > 0 && --rule.Times == 0)
            FRules.removeAt(i);
        if (close)
            DropControl();
        else
            Send(reply);
        return;
    }
    // The first four bytes, uppercased, form the verb. That is why "CWD /x" matches "CWD " with
    // its space and "PWD" matches on three bytes.
    const QByteArray verb = command.left(4).toUpper();
    if (verb == "USER") {
        Send("331 password please\r\n");
    } else if (verb == "PASS") {
        Send("230 logged in\r\n");
    } else if (verb == "SYST") {
        Send("215 UNIX Type: L8\r\n");
    } else if (verb == "REST") {
        Send("350 restarting\r\n");
    } else if (verb == "PWD") {
        // CWD and CDUP always move FDirectory. PWD reports it only with TrackDirectory.
        Send("257 \"" + (TrackDirectory ? FDirectory : QByteArray("/")) + "\" is current\r\n");
    } else if (verb == "TYPE" || verb == "NOOP" || verb == "CWD " || verb == "CDUP") {
        if (verb == "CWD ")
            FDirectory = ChangeDirectory(FDirectory, command.mid(4));
        else if (verb == "CDUP")
            FDirectory = ChangeDirectory(FDirectory, "..");
        Send("200 ok\r\n");
    } else if (verb == "PASV" || verb == "EPSV") {
        quint16 port = 0;
        // Each PASV or EPSV closes any earlier data connection and listener, opens a fresh
        // listener on a new port and leaves active mode.
        CloseData();
        if (FDataListen >= 0)
            ::close(FDataListen);
        delete FDataListenNotifier;
        FDataListen = ListenLoopback(&port, FIpv6);
        FDataListenNotifier = new QSocketNotifier(FDataListen, QSocketNotifier::Read, this);
        connect(FDataListenNotifier, &QSocketNotifier::activated, this, [this] { AcceptData(); });
        FActive = false;
        if (verb == "EPSV") {
            const QByteArray number = QByteArray::number(port);
            Send(EpsvReply.isEmpty() ? "229 Entering Extended Passive Mode (|||" + number + "|)\r\n"
                                     : QByteArray(EpsvReply).replace("%P", number));
            return;
        }
        // The port is split into its high and low byte: 50000 gives "195,80", since 195 × 256 + 80
        // = 50000.
        const QByteArray portText = QByteArray::number(port >> 8) + "," + QByteArray::number(port & 0xff);
        const QByteArray numbers = "127,0,0,1," + portText;
        Send(PasvReply.isEmpty() ? "227 Entering Passive Mode (" + numbers + ").\r\n"
                                 : QByteArray(PasvReply).replace("%1", numbers).replace("%P", portText));
    } else if (verb == "PORT") {
        // The six numbers of "127,0,0,1,195,80" pack into address 0x7F000001 and port 50000. Any
        // other count of fields still gets 200 but leaves the mode unchanged.
        const QList<QByteArray> n = command.mid(5).split(',');
        if (n.size() == 6) {
            FPortAddress = (n[0].toUInt() << 24) | (n[1].toUInt() << 16) | (n[2].toUInt() << 8) | n[3].toUInt();
            FPortPort = quint16(n[4].toUInt() * 256 + n[5].toUInt());
            FActive = true;
        }
        Send("200 PORT ok\r\n");
    } else if (verb == "LIST" || verb == "RETR" || verb == "STOR") {
        StartTransfer(command);
    } else if (verb == "ABOR") {
        // During a DataFlood, the answer waits until a write to the data connection fails. It
        // comes at once only if that connection is already gone.
        if (AbortWhenDataFails && !DataFlood.isEmpty()) {
            FAbortWaiting = true;
            if (FData < 0 || FDataFailed)   // the client closed the data connection before ABOR came
                AnswerAbort();
            return;
        }
        // A transfer runs until its final reply: after 226 there is nothing left to abort.
        if (!FPendingTransfer.isEmpty()) {
            CloseData();
            FPendingTransfer.clear();
            Send("426 transfer aborted\r\n226 ABOR ok\r\n");
        } else {
            Send("225 no transfer\r\n");
        }
    } else {
        Send("500 unknown command\r\n");
    }
}

void TFakeFtpServer::StartTransfer(const QByteArray &command)
{
    // The 150 reply always reports the size of DataChunks, even when Listing or STOR supplies the
    // data.
    FPendingTransfer = command;
    FListed.reset();
    // Listing runs now, with the folder as it stands when LIST arrives.
    if (Listing && command.startsWith("LIST"))
        FListed = Listing(FDirectory, command.mid(5));
    Send("150 opening data connection (" + QByteArray::number(DataChunks.join().size()) + " bytes)\r\n");
    // Active mode connects to the PORT address at once. Passive mode starts only if the client is
    // already connected, and otherwise AcceptData starts it.
    if (FActive) {
        FData = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(FPortAddress);
        sa.sin_port = htons(FPortPort);
        if (::connect(FData, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
            CloseData();
            Send("425 cannot open data connection\r\n");
            return;
        }
        DataReady();
    } else if (FData >= 0) {
        DataReady();
    }
}

void TFakeFtpServer::AcceptData()
{
    const int fd = ::accept4(FDataListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // A data connection accepted before any transfer command waits for StartTransfer to call
    // DataReady.
    CloseData();
    FData = fd;
    if (!FPendingTransfer.isEmpty())
        DataReady();
}

void TFakeFtpServer::DataReady()
{
    // STOR collects data until the client closes its side.
    if (FPendingTransfer.startsWith("STOR")) {
        Stored.clear();
        FDataNotifier = new QSocketNotifier(FData, QSocketNotifier::Read, this);
        connect(FDataNotifier, &QSocketNotifier::activated, this, [this] { ReadStored(); });
        return;
    }
    SendDataChunks(0);
}

void TFakeFtpServer::SendDataChunks(int index)
{
    // A data connection that was closed, by ABOR or a new PASV, ends the chain of delayed sends.
    if (FData < 0)
        return;
    if (FListed) {
        // Taking the listing empties FListed, so a later transfer cannot send it again.
        WriteAll(FData, *std::exchange(FListed, std::nullopt));
        FinishTransfer();
        return;
    }
    // Sends chunk index and schedules the next one 30 ms later. After the last chunk comes the
    // flood, which never finishes, and then the 226 unless HoldTransfer keeps the connection open
    // until ABOR.
    if (index < DataChunks.size()) {
        WriteAll(FData, DataChunks.at(index));
        Pause(30, this, [this, index] { SendDataChunks(index + 1); });
        return;
    }
    if (!DataFlood.isEmpty()) {
        Flood(&FData, DataFlood);
        return;
    }
    if (!HoldTransfer)
        FinishTransfer();
}

void TFakeFtpServer::FinishTransfer()
{
    // Clearing the pending transfer first makes a later ABOR answer 225.
    FPendingTransfer.clear();
    // Either 226 goes first and the data close follows 100 ms later, or the close comes first and
    // 226 follows 100 ms later.
    if (ReplyBeforeClose) {
        Send("226 transfer complete\r\n");
        Pause(100, this, [this] { CloseData(); });
    } else {
        CloseData();
        Pause(100, this, [this] { Send("226 transfer complete\r\n"); });
    }
}

void TFakeFtpServer::ReadStored()
{
    char buf[65536];
    // A return of 0, end of the file, or an error both end the upload.
    const ssize_t n = ::recv(FData, buf, sizeof buf, 0);
    if (n > 0) {
        Stored.append(buf, n);
        return;
    }
    delete FDataNotifier;   // end of the file: stop watching before the delayed close
    FDataNotifier = nullptr;
    FinishTransfer();
}

void TFakeFtpServer::CloseData()
{
    delete FDataNotifier;
    FDataNotifier = nullptr;
    if (FData >= 0)
        ::close(FData);
    FData = -1;
    // Clearing the failure mark means the next data connection's flood starts without a failure
    // recorded.
    FDataFailed = false;
}
