/*
 * Turns SIGTERM and SIGINT into the OnSignal signal through a socket pair. The handler writes the
 * signal number as one byte, and a socket notifier on the read end lets the event loop read it and
 * emit the signal.
 */
#include "shell/signalwatch.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gPipe[2] = {-1, -1};

void Handler(int signalNumber)
{
    // errno is saved and restored because write may change it under the interrupted code.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = write(gPipe[1], &byte, 1);
    errno = saved;
}

constexpr int Watched[] = {SIGTERM, SIGINT};
} // namespace

TSignalWatch::TSignalWatch(QObject *parent)
    : QObject(parent)
{
    // A second object, or a failed socketpair, leaves FNotifier null with no handlers installed.
    if (gPipe[0] >= 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0)
        return;
    FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalWatch::NotifierActivated);
    struct sigaction action {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : Watched)
        sigaction(sig, &action, nullptr);
}

TSignalWatch::~TSignalWatch()
{
    if (!FNotifier)
        return;
    for (int sig : Watched)
        signal(sig, SIG_DFL);
    delete FNotifier;
    close(gPipe[0]);
    close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TSignalWatch::NotifierActivated()
{
    unsigned char byte = 0;
    // The read end is non-blocking, so the loop drains every queued byte and stops at the first
    // failed read.
    while (read(gPipe[0], &byte, 1) == 1)
        emit OnSignal(byte);
}
