/*
 * Test helper that turns the callbacks of a TgvHTTP into a list of text events and keeps the body,
 * request text, head lines and server date they carry. The constructor installs lambdas that
 * capture this, so the recorder must stay at one address for as long as the TgvHTTP can still call
 * them. Ended becomes true on an error, a finished transfer, a disconnect or a time-out, and tests
 * poll it to know when the transfer is over.
 */
#pragma once
#include "net/gvhttp.h"

#include <QStringList>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Binds every event of a TgvHTTP and writes down what happened, in order. Consecutive itData
// blocks show as one "data" entry; their bytes collect in Data. Accepts 200/206 bodies only.
struct THttpRecorder
{
    // With accept false, every head is answered with cont false, so no body should follow any
    // head.
    explicit THttpRecorder(TgvHTTP &http, bool accept = true)
    {
        http.OnInfo = [this](TgvHTTP *, const QByteArray &msg, TInfotype info) {
            // Body blocks can arrive in any number of pieces. Merging them into one entry keeps
            // event lists independent of how the body was split, while LargestBlock still records
            // the biggest single block for size checks.
            if (info == itData) {
                if (Events.isEmpty() || Events.last() != QLatin1String("data"))
                    Events << QStringLiteral("data");
                Data += msg;
                LargestBlock = qMax(LargestBlock, msg.size());
                return;
            }
            // The request text goes into Request rather than into the event, so the event shows
            // only the info kind and an empty message.
            Events << QStringLiteral("info %1 %2").arg(int(info)).arg(QString::fromUtf8(info == itRequest ? "" : msg));
            if (info == itRequest)
                Request = msg;
            Ended = Ended || info == itDisconnected || info == itTimeOut;
        };
        http.OnHeader = [this, accept](TgvHTTP *, const QStringList &head, bool partial, qint64 size, bool &cont,
                                       THttpHeadType f, const QString &msg, const std::optional<QDateTime> &date) {
            Head = head;
            RemoteDate = date;
            Events << QStringLiteral("header %1 %2 %3 %4").arg(int(f)).arg(partial).arg(size).arg(msg);
            // A head continues the transfer only when its kind is hhOk and the recorder was built
            // accepting; any other kind stops it.
            cont = accept && f == hhOk;
        };
        http.OnError = [this](TgvHTTP *, int code, const QString &text, TerrType err) {
            Events << QStringLiteral("error %1 %2 %3").arg(code).arg(int(err)).arg(text);
            Ended = true;
        };
        http.OnTransferDone = [this](TgvHTTP *, qint64 n) {
            Events << QStringLiteral("done %1").arg(n);
            Ended = true;
        };
        http.OnBusy = [this](TgvHTTP *) { Events << QStringLiteral("busy"); };
    }

    QStringList Events;
    QByteArray Data;
    QByteArray Request;
    QStringList Head;
    std::optional<QDateTime> RemoteDate;
    // This is the byte size of the largest single itData block seen, so tests can bound how much
    // one callback delivers.
    qsizetype LargestBlock = 0;
    // Set once and never cleared, so one recorder serves exactly one transfer.
    bool Ended = false;
};
