#pragma once
#include "ftp/ftpreply.h"
#include "ftp/ftpreplyassembler.h"
#include "net/netsocket.h"

#include <QString>
#include <functional>

// The control connection of a session: its socket, the assembler that turns its bytes into
// replies, and the trace of the state the session waits in (each change one line of the
// debug log, QT_LOGGING_RULES="velmora.ftp.debug=true"). Commands go out one line at a time;
// each completed reply is handed to OnReply, each read and sent text to OnText first.
class TFtpControl
{
public:
    enum class TSend { Sent, Unsafe, SocketError };

    TFtpControl();

    TNetSocket &Socket() { return FSocket; }
    const TNetSocket &Socket() const { return FSocket; }

    // A line with CR, LF or NUL is refused: a name with a line break would smuggle in a command.
    static bool SafeCommand(const QString &line);
    TSend Send(const QString &line);

    // The name of the state the next reply answers, as the trace shows it.
    const char *State() const { return FState; }
    void Trace(const char *state);

    // Forgets what was read and not yet handled: TLS starting on the connection.
    void ClearReplies() { FReplies.Clear(); }
    // The same for a new connection, which starts outside any reply handling.
    void Reset();
    bool RepliesEmpty() const { return FReplies.Empty(); }
    // Reads what the socket holds and hands over each completed reply.
    void Read();

    std::function<void(bool command, const QString &text)> OnText;
    std::function<void(const TFtpReply &reply)> OnReply;
    std::function<void()> OnReplyTooLong;
    std::function<bool()> OnSocketError;   // false: the socket failed and the session ends

private:
    TNetSocket FSocket;
    TFtpReplyAssembler FReplies;
    bool FHandlingReply = false;
    const char *FState = "IDLE";
};
