/*
 * NextReply takes lines from the buffer and counts lines and bytes only while a multi-line reply
 * is open. It skips lines until the "NNN " line with the opening code and returns that completing
 * line. Once past a bound, it stays stopped until Clear.
 */
#include "ftp/ftpreplyassembler.h"

void TFtpReplyAssembler::Clear()
{
    FLines.Clear();
    FMultiLine = false;
    FCode.clear();
    FReplyLines = 0;
    FReplyBytes = 0;
    FTooLong = false;
}

bool TFtpReplyAssembler::NextReply(QByteArray *line)
{
    QByteArray l;
    while (!FTooLong && FLines.NextLine(&l)) {
        if (FMultiLine) {
            FReplyBytes += l.size();
            ++FReplyLines;
        }
        if (FLines.Cut() || FReplyLines > kMaxReplyLines || FReplyBytes > kMaxReplyBytes) {
            FTooLong = true;
            break;
        }
        // Inside a multi-line reply, a line starting with another code is skipped rather than
        // taken as its end.
        if (FMultiLine && !(l.size() >= 4 && l.startsWith(FCode) && l.at(3) == ' '))
            continue;
        if (l.size() >= 4 && l.at(3) == '-') {
            FMultiLine = true;
            FCode = l.left(3);
            FReplyLines = 1;
            FReplyBytes = l.size();
            continue;
        }
        FMultiLine = false;
        FReplyLines = 0;
        FReplyBytes = 0;
        *line = l;
        return true;
    }
    // A line cut short in the buffer marks the reply as too long even when no whole line was read.
    FTooLong = FTooLong || FLines.Cut();
    return false;
}
