#pragma once
#include "ftp/ftplinebuffer.h"

// Turns the bytes of a control connection into the lines that complete a reply: a single-line
// reply, or the closing "NNN " line of a multi-line reply opened by "NNN-" (lines in between
// are skipped). Only the completing line decides what happens next.
// A reply has bounds: a line of kMaxLine bytes, a multi-line reply of kMaxReplyLines lines or
// kMaxReplyBytes. A peer past them is sending without end; nothing more is taken from it.
class TFtpReplyAssembler
{
public:
    static constexpr qsizetype kMaxLine = 64 * 1024;
    static constexpr qsizetype kMaxReplyBytes = 1024 * 1024;
    static constexpr int kMaxReplyLines = 10000;

    void Clear();
    void Append(const char *data, qsizetype length) { FLines.Append(data, length); }
    bool NextReply(QByteArray *line);
    // No reply is under way: no bytes of one held, no multi-line reply open.
    bool Empty() const { return FLines.Empty() && !FMultiLine; }
    // A reply went past its bounds; NextReply gives nothing more until Clear.
    bool TooLong() const { return FTooLong; }

private:
    TFtpLineBuffer FLines{kMaxLine};
    bool FMultiLine = false;
    QByteArray FCode;
    int FReplyLines = 0;         // of the multi-line reply open
    qsizetype FReplyBytes = 0;
    bool FTooLong = false;
};
