#pragma once
#include "ftp/ftptypes.h"

#include <QString>
#include <optional>

class QSocketNotifier;
class TTlsChannel;

// A logged-in FTP control connection set aside between sessions: the stream with its TLS state
// when secured, its read notifier still armed, and what the login learnt of the server. Ends
// with QUIT when dropped.
class TFtpKeptSession
{
public:
    TFtpKeptSession() = default;
    TFtpKeptSession(TFtpKeptSession &&other) noexcept;
    TFtpKeptSession &operator=(TFtpKeptSession &&other) noexcept;
    ~TFtpKeptSession();

    bool Valid() const { return Handle >= 0; }
    // Sends QUIT without waiting for its answer and closes the stream.
    void Drop();

    int Handle = -1;
    QSocketNotifier *Watch = nullptr;   // owned; null when the stream comes without one
    TTlsChannel *Tls = nullptr;         // owned; null for a plain stream
    int Family = 0;
    QString Address;
    QString Target;                  // the server or proxy the connection went to
    TMFtpServerType ServerType = ftpstAutoDetect;
    bool CanResume = false;
    bool NoopAccepted = true, SizeAccepted = true, RmdRAccepted = true;
    QString LoginDirectory;          // as PWD gave it at login; empty when the login changed directory first
    QString EnteredDirectory;        // the directory a CWD of the login went to, as it was named
    QString CurrentDirectory;        // as PWD gave it there
    std::optional<TTransferType> Type;   // the transfer type last agreed
};
