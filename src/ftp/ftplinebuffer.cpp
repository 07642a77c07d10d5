/*
 * Holds received bytes in FBuffer, with FPos marking the first line not yet taken. Append adds
 * bytes and cuts an unfinished tail that goes past the limit. NextLine hands out complete lines
 * and compacts the buffer once none is left. TakeRest empties the buffer at the end of the stream.
 */
#include "ftp/ftplinebuffer.h"

#include <cstring>

TFtpLineBuffer::TFtpLineBuffer(qsizetype maxLine)
    : FMaxLine(maxLine)
{
}

void TFtpLineBuffer::Clear()
{
    FBuffer.clear();
    FPos = 0;
    FCutting = false;
    FCut = false;
}

void TFtpLineBuffer::Append(const char *data, qsizetype length)
{
    // While cutting, bytes up to the next LF are discarded, and an LF is put in the buffer to end
    // the cut line.
    if (FCutting) {
        const void *lf = std::memchr(data, '\n', size_t(length));
        if (!lf)
            return;
        FBuffer.append('\n');
        FCutting = false;
        const qsizetype skip = static_cast<const char *>(lf) - data + 1;
        data += skip;
        length -= skip;
    }
    FBuffer.append(data, length);
    const qsizetype lastEnd = FBuffer.lastIndexOf('\n');
    // The unfinished tail starts after the last LF, or at FPos when that LF belongs to a line
    // already taken; with maxLine 4, a tail "abcdefg" keeps "abcd" and drops the rest until an LF
    // arrives.
    const qsizetype tailStart = lastEnd < FPos ? FPos : lastEnd + 1;
    if (FBuffer.size() - tailStart > FMaxLine) {
        FBuffer.truncate(tailStart + FMaxLine);
        FCutting = FCut = true;
    }
}

bool TFtpLineBuffer::NextLine(QByteArray *line)
{
    const qsizetype end = FBuffer.indexOf('\n', FPos);
    if (end < 0) {
        // No complete line is left, so the taken lines are removed and the buffer does not grow
        // with them.
        FBuffer.remove(0, FPos);
        FPos = 0;
        return false;
    }
    const qsizetype length = end > FPos && FBuffer.at(end - 1) == '\r' ? end - 1 - FPos : end - FPos;
    *line = FBuffer.mid(FPos, qMin(length, FMaxLine));   // a long line that came whole is cut too
    FCut = FCut || length > FMaxLine;
    FPos = end + 1;
    return true;
}

bool TFtpLineBuffer::TakeRest(QByteArray *line)
{
    QByteArray rest = FBuffer.mid(FPos);
    Clear();
    if (rest.endsWith('\r'))
        rest.chop(1);
    if (rest.isEmpty())
        return false;
    *line = rest;
    return true;
}
