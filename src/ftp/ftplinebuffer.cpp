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
    FDroppedCr = false;
}

void TFtpLineBuffer::Append(const char *data, qsizetype length)
{
    if (FCutting) {
        qsizetype end = -1;   // index of the LF that ends the dropped line
        if (FDroppedCr && length > 0 && data[0] == '\n') {
            end = 0;
        } else {
            for (qsizetype i = 0; i + 1 < length; ++i)
                if (data[i] == '\r' && data[i + 1] == '\n') {
                    end = i + 1;
                    break;
                }
        }
        if (end < 0) {
            FDroppedCr = length > 0 ? data[length - 1] == '\r' : FDroppedCr;
            return;
        }
        FBuffer.append("\r\n", 2);
        FCutting = false;
        data += end + 1;
        length -= end + 1;
    }
    FBuffer.append(data, length);
    const qsizetype lastEnd = FBuffer.lastIndexOf("\r\n");
    const qsizetype tailStart = lastEnd < FPos ? FPos : lastEnd + 2;
    if (FBuffer.size() - tailStart > FMaxLine) {
        FDroppedCr = FBuffer.endsWith('\r');
        FBuffer.truncate(tailStart + FMaxLine);
        FCutting = true;
    }
}

bool TFtpLineBuffer::NextLine(QByteArray *line)
{
    const qsizetype end = FBuffer.indexOf("\r\n", FPos);
    if (end < 0) {
        FBuffer.remove(0, FPos);
        FPos = 0;
        return false;
    }
    *line = FBuffer.mid(FPos, qMin(end - FPos, FMaxLine));   // a long line that came whole is cut too
    FPos = end + 2;
    return true;
}
