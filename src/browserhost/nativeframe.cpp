/*
 * Cuts an incoming byte stream into length-prefixed frames and builds such frames for output. Feed
 * drops any bytes still owed to a skipped oversize body and buffers the rest. Next takes one frame
 * off the buffer's front, or reports an oversize header once and leaves in FSkip the part of its
 * body not yet arrived. Frame writes the length in host byte order, as the reader expects it.
 */
#include "browserhost/nativeframe.h"

#include <cstring>

void TNativeFrameReader::Feed(const QByteArray &bytes)
{
    qsizetype from = 0;
    // An oversize body that ran past earlier chunks is dropped here first; e.g. FSkip 10 and a
    // 4-byte chunk leave FSkip 6 and nothing buffered.
    if (FSkip > 0) {
        const qsizetype dropped = qsizetype(qMin<quint64>(FSkip, quint64(bytes.size())));
        FSkip -= quint64(dropped);
        from = dropped;
    }
    FBuffer.append(bytes.constData() + from, bytes.size() - from);
}

TNativeFrameReader::TFrame TNativeFrameReader::Next()
{
    TFrame frame;
    if (FSkip > 0 || FBuffer.size() < qsizetype(sizeof(quint32)))
        return frame;
    std::memcpy(&frame.Length, FBuffer.constData(), sizeof(quint32));
    if (frame.Length > MaxMessage) {
        FBuffer.remove(0, sizeof(quint32));
        const qsizetype dropped = qMin<qsizetype>(FBuffer.size(), qsizetype(frame.Length));
        FBuffer.remove(0, dropped);
        // E.g. a 2 MiB length with 100 body bytes buffered leaves FSkip at 2 MiB minus 100, for
        // Feed to drop.
        FSkip = frame.Length - quint64(dropped);
        frame.Status = TStatus::Oversize;
        return frame;
    }
    const qsizetype total = qsizetype(sizeof(quint32)) + qsizetype(frame.Length);
    if (FBuffer.size() < total)
        return frame;
    frame.Body = FBuffer.mid(sizeof(quint32), frame.Length);
    FBuffer.remove(0, total);
    frame.Status = TStatus::Message;
    return frame;
}

QByteArray TNativeFrameReader::Frame(const QByteArray &body)
{
    const quint32 length = quint32(body.size());
    QByteArray bytes(reinterpret_cast<const char *>(&length), sizeof length);
    return bytes + body;
}
