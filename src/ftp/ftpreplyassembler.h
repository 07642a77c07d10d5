#pragma once
#include "ftp/ftplinebuffer.h"

// Turns the bytes of a control connection into the lines that complete a reply: a single-line
// reply, or the closing "NNN " line of a multi-line reply opened by "NNN-" (lines in between
// are skipped). Only the completing line decides what happens next.
class TFtpReplyAssembler
{
public:
    static constexpr qsizetype kMaxLine = 8192;

    void Clear();
    void Append(const char *data, qsizetype length) { FLines.Append(data, length); }
    bool NextReply(QByteArray *line);
    // No reply is under way: no bytes of one held, no multi-line reply open.
    bool Empty() const { return FLines.Empty() && !FMultiLine; }

private:
    TFtpLineBuffer FLines{kMaxLine};
    bool FMultiLine = false;
    QByteArray FCode;
};
