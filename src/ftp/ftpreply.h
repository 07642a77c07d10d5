#pragma once
#include <QString>

// What the first digit of a reply code says.
enum class TFtpReplyClass {
    None = 0,          // no reply, or no code
    Preliminary = 1,   // 1xx: the command goes on, another reply follows
    Completion = 2,    // 2xx
    Intermediate = 3,  // 3xx: the command needs another one
    Transient = 4,     // 4xx: refused for now
    Permanent = 5,     // 5xx: refused
    Protected = 6,     // 6xx: a protected reply (inside a security exchange)
};

// One completed reply of the control connection, as its owner reads it: class and code from
// the three digits, and the line as the server sent it.
struct TFtpReply
{
    TFtpReplyClass Class = TFtpReplyClass::None;
    int Code = 0;   // 0 without three leading digits
    QString Text;

    static TFtpReply Parse(const QString &line);

    bool Is(TFtpReplyClass c) const { return Class == c; }
    bool Ok() const { return Class == TFtpReplyClass::Completion; }
    // 500-509: the command is unknown or its syntax unsupported, so asking again is pointless.
    bool Unsupported() const { return Code >= 500 && Code <= 509; }
};
