#include "net/tlscloser.h"

#include "net/tlschannel.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kLingerMs = 5000;   // how long a peer may take to close after our close_notify
}

void TTlsCloser::Start(int handle, std::unique_ptr<TTlsChannel> tls)
{
    auto *closer = new TTlsCloser(handle, std::move(tls));
    // Owned by the application, so that one still waiting for its peer when the program ends
    // is closed with it rather than left behind.
    closer->setParent(QCoreApplication::instance());
    closer->Step();
}

TTlsCloser::TTlsCloser(int handle, std::unique_ptr<TTlsChannel> tls)
    : FHandle(handle)
    , FTls(std::move(tls))
    , FRead(new QSocketNotifier(handle, QSocketNotifier::Read, this))
    , FWrite(new QSocketNotifier(handle, QSocketNotifier::Write, this))
{
    FRead->setEnabled(false);
    FWrite->setEnabled(false);
    connect(FRead, &QSocketNotifier::activated, this, [this] { Step(); });
    connect(FWrite, &QSocketNotifier::activated, this, [this] { Step(); });
    QTimer::singleShot(TClock::Ms(kLingerMs), this, [this] { deleteLater(); });
}

TTlsCloser::~TTlsCloser()
{
    delete FRead;
    delete FWrite;
    FTls.reset();
    ::close(FHandle);
}

void TTlsCloser::Step()
{
    FRead->setEnabled(false);
    FWrite->setEnabled(false);
    if (!FNotifySent) {
        if (!FTls->Shutdown()) {
            FWrite->setEnabled(true);
            return;
        }
        FNotifySent = true;
        ::shutdown(FHandle, SHUT_WR);
    }
    char sink[16384];
    for (;;) {
        const ssize_t n = ::recv(FHandle, sink, sizeof sink, 0);
        if (n > 0)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            FRead->setEnabled(true);
            return;
        }
        break;   // the peer closed, or the connection broke: nothing more to wait for
    }
    deleteLater();
}
