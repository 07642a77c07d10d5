/*
 * Passes a logged-in control connection between owners by move only. The move assignment first
 * drops whatever this object held, then takes the handle, notifier and TLS channel, leaving the
 * source with -1 and nulls so that its destructor closes nothing. Drop ends the connection,
 * sending QUIT before closing.
 */
#include "ftp/ftpkeptsession.h"

#include "net/tlschannel.h"

#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

TFtpKeptSession::TFtpKeptSession(TFtpKeptSession &&other) noexcept
{
    *this = std::move(other);
}

TFtpKeptSession &TFtpKeptSession::operator=(TFtpKeptSession &&other) noexcept
{
    if (this != &other) {
        Drop();
        Handle = std::exchange(other.Handle, -1);
        Watch = std::exchange(other.Watch, nullptr);
        Tls = std::exchange(other.Tls, nullptr);
        Family = other.Family;
        Address = std::move(other.Address);
        Target = std::move(other.Target);
        ServerType = other.ServerType;
        CanResume = other.CanResume;
        NoopAccepted = other.NoopAccepted;
        SizeAccepted = other.SizeAccepted;
        RmdRAccepted = other.RmdRAccepted;
        LoginDirectory = std::move(other.LoginDirectory);
        EnteredDirectory = std::move(other.EnteredDirectory);
        CurrentDirectory = std::move(other.CurrentDirectory);
        Type = other.Type;
    }
    return *this;
}

TFtpKeptSession::~TFtpKeptSession()
{
    Drop();
}

void TFtpKeptSession::Drop()
{
    if (Watch) {
        // The watch may be the sender of the signal that led here: it goes later, silent already.
        Watch->setEnabled(false);
        Watch->deleteLater();
        Watch = nullptr;
    }
    if (Handle < 0)
        return;
    static const char quit[] = "QUIT\r\n";
    if (Tls) {
        TTlsChannel::TStatus status;
        // The write's status is not checked: the stream is closed whatever the write did.
        Tls->Write(quit, sizeof quit - 1, &status);
        Tls->Shutdown();
        delete std::exchange(Tls, nullptr);
    } else {
        (void)::send(Handle, quit, sizeof quit - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    ::close(Handle);
    // With -1 the session reads as invalid, and a second Drop returns early.
    Handle = -1;
}
