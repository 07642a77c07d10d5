#pragma once
#include <QByteArray>

// The browsers' native-messaging framing: a 32-bit length in the machine's byte order, then
// that many bytes of UTF-8 JSON. Bytes are fed as they arrive; Next() hands out one frame at a
// time. A frame longer than MaxMessage is reported once and its body skipped as it arrives, so
// the frames after it are still read.
class TNativeFrameReader
{
public:
    static constexpr quint32 MaxMessage = 1024 * 1024;

    enum class TStatus { NeedMore, Message, Oversize };
    struct TFrame
    {
        TStatus Status = TStatus::NeedMore;
        QByteArray Body;       // Message only
        quint32 Length = 0;    // the length the header announced
    };

    void Feed(const QByteArray &bytes);
    TFrame Next();
    // Part of a frame (a header or a body cut short) is waiting: at the end of input it was cut.
    bool Pending() const { return !FBuffer.isEmpty() || FSkip > 0; }

    static QByteArray Frame(const QByteArray &body);

private:
    QByteArray FBuffer;
    quint64 FSkip = 0;   // bytes of an oversize body still to drop
};
