/*
 * Removes chunked transfer framing as bytes arrive. Feed walks each byte through a state machine
 * (size line, optional extension, data, the CRLF after data, trailer) and appends only data bytes
 * to out. It keeps its place between calls, so input may be split anywhere. Once it reaches sDone
 * or sBroken it stops reading: after sDone the unread bytes are counted as excess, after sBroken
 * they are ignored.
 */
#include "net/httpchunkdecoder.h"

namespace {
// Value of one hex digit in either case, or -1 so the caller can tell a digit from a separator;
// 'B' gives 11.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// A size line may end only after at least one digit. A size of zero leads to the trailer, any
// other size to that many data bytes.
bool THttpChunkDecoder::SizeLineEnded()
{
    if (!FDigits)
        return false;
    FDigits = false;
    FLineLength = 0;
    FState = FLeft == 0 ? sTrailer : sData;
    return true;
}

bool THttpChunkDecoder::Feed(QByteArrayView input, QByteArray &out)
{
    qsizetype i = 0;
    while (i < input.size() && FState != sBroken && FState != sDone) {
        const char c = input[i];
        // Every byte of a size line counts toward MaxFraming, CR and extension included;
        // SizeLineEnded restarts the count.
        if ((FState == sSize || FState == sExtension) && ++FLineLength > MaxFraming) {
            FTooLong = true;
            FState = sBroken;
            break;
        }
        switch (FState) {
        case sSize:
            if (const int digit = HexDigit(c); digit >= 0) {
                if (FLeft > (qint64(1) << 55))
                    FState = sBroken;   // no body is that large
                FLeft = FLeft * 16 + digit;
                FDigits = true;
            } else if (c == ';' || c == ' ' || c == '\t') {
                FState = FDigits ? sExtension : sBroken;
            } else if (c == '\n') {
                if (!SizeLineEnded())
                    FState = sBroken;
            } else if (c != '\r') {
                FState = sBroken;
            }
            ++i;
            break;
        case sExtension:
            if (c == '\n')
                SizeLineEnded();
            ++i;
            break;
        case sData: {
            // Copies as much of the chunk as this input holds: with 10 bytes left and 4 in the
            // input, 4 go out and 6 remain for the next call.
            const qsizetype n = qsizetype(qMin<qint64>(FLeft, input.size() - i));
            out.append(input.sliced(i, n));
            FLeft -= n;
            i += n;
            if (FLeft == 0)
                FState = sDataEnd;
            break;
        }
        case sDataEnd:
            if (c == '\n')
                FState = sSize;
            else if (c != '\r')
                FState = sBroken;
            ++i;
            break;
        case sTrailer:
            if (++FTrailerLength > MaxFraming) {
                FTooLong = true;
                FState = sBroken;
                break;
            }
            if (c == '\n') {
                // A line holding nothing but CR ends the trailer. SizeLineEnded left FLineLength
                // at zero, so "0\r\n\r\n" finishes the body.
                if (FLineLength == 0)
                    FState = sDone;
                FLineLength = 0;
            } else if (c != '\r') {
                ++FLineLength;
            }
            ++i;
            break;
        case sDone:
        case sBroken:
            break;
        }
    }
    if (FState == sDone)
        FExcess += input.size() - i;
    return FState != sBroken;
}
