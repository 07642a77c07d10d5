#pragma once
#include <QByteArray>

// Splits received bytes into lines. A line ends with LF; a CR just before it is dropped, so
// CR LF and bare LF both end lines (a CR elsewhere stays in the line). An unfinished line never
// grows past maxLine bytes: the excess is dropped up to the next LF, so a hostile peer cannot
// make it buffer without bound. Any other byte (NUL, 255) is carried as it is.
class TFtpLineBuffer
{
public:
    explicit TFtpLineBuffer(qsizetype maxLine);
    void Clear();
    void Append(const char *data, qsizetype length);
    // The next complete line without its line end; false when none is complete yet.
    bool NextLine(QByteArray *line);
    // At the end of the stream: the unfinished last line, if any (then the buffer is empty).
    bool TakeRest(QByteArray *line);
    // Nothing is held: no part of a line is waiting for its end.
    bool Empty() const { return FPos >= FBuffer.size() && !FCutting; }
    // Some line went past maxLine since the last Clear.
    bool Cut() const { return FCut; }

private:
    QByteArray FBuffer;
    qsizetype FPos = 0;      // start of the first line not yet taken
    qsizetype FMaxLine;
    bool FCutting = false;   // dropping the rest of an over-long line
    bool FCut = false;
};
