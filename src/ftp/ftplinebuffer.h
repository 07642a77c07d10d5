#pragma once
#include <QByteArray>

// Splits received bytes into CR LF terminated lines. An unfinished line never grows past
// maxLine bytes: the excess is dropped up to the next CR LF, so a hostile peer cannot make
// it buffer without bound. Any byte (NUL, 255) is carried as it is.
class TFtpLineBuffer
{
public:
    explicit TFtpLineBuffer(qsizetype maxLine);
    void Clear();
    void Append(const char *data, qsizetype length);
    // The next complete line without its CR LF; false when none is complete yet.
    bool NextLine(QByteArray *line);

private:
    QByteArray FBuffer;
    qsizetype FPos = 0;      // start of the first line not yet taken
    qsizetype FMaxLine;
    bool FCutting = false;   // dropping the rest of an over-long line
    bool FDroppedCr = false; // the last dropped byte was CR
};
