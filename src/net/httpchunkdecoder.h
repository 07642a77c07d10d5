#pragma once
#include <QByteArray>
#include <QByteArrayView>

// Takes the framing off a body sent with "Transfer-Encoding: chunked", piece by piece as it
// arrives: "size-in-hex [;extension] CRLF data CRLF" ... "0 CRLF [trailer lines] CRLF".
class THttpChunkDecoder
{
public:
    // Appends the data bytes found in input to out. False once the framing is broken.
    bool Feed(QByteArrayView input, QByteArray &out);
    // The last chunk and the trailer have been read.
    bool Done() const { return FState == sDone; }
    // Bytes fed after the end of the body (they belong to no chunk).
    qsizetype Excess() const { return FExcess; }
    // The framing broke because a size line's extension or the trailer went past MaxFraming.
    bool TooLong() const { return FTooLong; }

    // Longest size line with its extension, and longest trailer: a peer that sends either
    // without end must not hold the download forever.
    static constexpr qsizetype MaxFraming = 64 * 1024;

private:
    enum TState { sSize, sExtension, sData, sDataEnd, sTrailer, sDone, sBroken };
    bool SizeLineEnded();

    TState FState = sSize;
    qint64 FLeft = 0;          // size being read, then data bytes still to come in this chunk
    bool FDigits = false;      // the size line has a digit
    qsizetype FLineLength = 0; // characters of the current size line, or of the trailer so far
    qsizetype FTrailerLength = 0;
    bool FTooLong = false;
    qsizetype FExcess = 0;
};
