/*
 * Table tests for THttpResponseHead::Parse and THttpChunkDecoder. Parse reads a block of received
 * bytes and reports the status, head kind, length, ranges, redirect target, keep-alive and the
 * size of the head. The decoder strips chunked framing from a body fed to it in pieces. Each row
 * lists one input with every field it must produce, and SCOPED_TRACE names the row in any failure.
 * The chunk test feeds each body whole and then byte by byte and expects identical results.
 */
#include "net/httpchunkdecoder.h"
#include "net/httpresponsehead.h"

#include "httprecorder.h"

#include <gtest/gtest.h>

TEST(HttpResponseHead, ReadsTheFirstBlockOfAnAnswer)
{
    struct Row {
        const char *name;
        QByteArray block;
        bool complete, valid;
        int code;
        THttpHeadType type;
        const char *reason;
        bool partial;
        qint64 length;
        // Size counts head bytes through the blank line. In the first row, 17 bytes for the status
        // line, 20 for Content-Length and 2 for the blank line give 39, leaving the four body
        // bytes out.
        qsizetype size;
    } rows[] = {
        {"plain 200", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nbody", true, true, 200, hhOk, "OK", false, 12, 39},
        {"206 is ok and partial", "HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\n\r\n", true, true, 206, hhOk,
         "Partial Content", true, 5, 51},
        {"Content-Range makes any answer partial", "HTTP/1.0 200 OK\r\ncontent-range: bytes 0-1/2\r\n\r\n", true, true,
         200, hhOk, "OK", true, -1, 47},
        {"no blank after the colon", "HTTP/1.0 200 OK\r\nContent-Length:1234\r\n\r\n", true, true, 200, hhOk, "OK", false,
         1234, 40},
        {"length that is no number", "HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\n", true, true, 200, hhOk, "OK", false,
         -1, 40},
        {"negative length is no length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", true, true, 200, hhOk, "OK",
         false, -1, 39},
        {"reason words joined by single blanks", "HTTP/1.0  404   Not   Found \r\n\r\n", true, true, 404, hhNotFound,
         "Not Found", false, -1, 32},
        {"status without a number", "HTTP/1.0 abc\r\n\r\n", true, true, -1, hhOther, "", false, -1, 16},
        {"unlisted status", "HTTP/1.0 418 Teapot\r\n\r\n", true, true, 418, hhOther, "Teapot", false, -1, 23},
        {"redirect", "HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n", true, true, 302, hhMovedTemporarily, "Found", false, -1,
         36},
        {"lower-case protocol is not HTTP", "http/1.0 200 OK\r\n\r\n", true, false, 200, hhOther, "OK", false, -1, 19},
        {"head not ended in this block", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n", false, false, -1, hhOther, "", false,
         -1, 0},
        {"a zero byte ends the text", QByteArray("HTTP/1.0 200 OK\r\n\0\r\n\r\n", 22), false, false, -1, hhOther, "", false,
         -1, 0},
        {"empty head", "\r\n\r\nbody", false, false, -1, hhOther, "", false, -1, 4},
    };
    // A length that is not a whole non-negative number gives -1. A code that is not a number gives
    // -1, and a lower-case protocol name is still parsed but not Valid. A head with no blank line,
    // or with a zero byte before it, is incomplete with Size 0. An empty head finds its blank line
    // (Size 4) but is neither complete nor valid.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const THttpResponseHead head = THttpResponseHead::Parse(row.block);
        EXPECT_EQ(head.Complete(), row.complete);
        EXPECT_EQ(head.Valid, row.valid);
        EXPECT_EQ(head.StatusCode, row.code);
        EXPECT_EQ(head.HeadType, row.type);
        // Reason holds the status words with runs of blanks collapsed to one and the ends trimmed.
        EXPECT_EQ(head.Reason, QLatin1String(row.reason));
        EXPECT_EQ(head.Partial, row.partial);
        EXPECT_EQ(head.ContentLength, row.length);
        EXPECT_EQ(head.Size, row.size);
    }
}

// Lines keeps each head line with outer blanks and tabs removed, even a leading tab. Last-Modified
// is found without a blank after the colon.
TEST(HttpResponseHead, KeepsTrimmedLinesAndTheLastModifiedDate)
{
    const THttpResponseHead head = THttpResponseHead::Parse(
        "HTTP/1.1 200 OK \r\n\tServer: x\r\nLast-Modified:Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
    EXPECT_EQ(head.Lines, QStringList({"HTTP/1.1 200 OK", "Server: x", "Last-Modified:Sun, 06 Nov 1994 08:49:37 GMT"}));
    ASSERT_TRUE(head.LastModified.has_value());
    EXPECT_EQ(*head.LastModified, QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));

    // Midnight reads as "unreadable" (an invalid date), which differs from "no line".
    const THttpResponseHead midnight = THttpResponseHead::Parse(
        "HTTP/1.1 200 OK\r\nLast-Modified: Sun, 06 Nov 1994 00:00:00 GMT\r\n\r\n");
    ASSERT_TRUE(midnight.LastModified.has_value());
    EXPECT_FALSE(midnight.LastModified->isValid());
    // With no Last-Modified line the optional stays empty.
    EXPECT_FALSE(THttpResponseHead::Parse("HTTP/1.1 200 OK\r\n\r\n").LastModified.has_value());
}

TEST(HttpResponseHead, ReadsRedirectsRangesAndChunkedBodies)
{
    struct Row {
        const char *name;
        QByteArray block;
        THttpHeadType type;
        const char *location;
        qint64 first, last, total, length;
        // first, last and total stay -1 when Content-Range is absent or not read; a line of the
        // wrong form is ignored whole, not read in part.
        bool chunked;
    } rows[] = {
        {"lower-case location", "HTTP/1.1 302 Found\r\nlocation: /x\r\n\r\n", hhMovedTemporarily, "/x", -1, -1, -1, -1, false},
        {"303 is followed like 302", "HTTP/1.1 303 See Other\r\nLOCATION:/y \r\n\r\n", hhMovedTemporarily, "/y", -1, -1, -1, -1,
         false},
        {"307", "HTTP/1.1 307 Temporary Redirect\r\nLocation: /z\r\n\r\n", hhMovedTemporarily, "/z", -1, -1, -1, -1, false},
        {"308", "HTTP/1.1 308 Permanent Redirect\r\nLocation: /p\r\n\r\n", hhMovedPermanently, "/p", -1, -1, -1, -1, false},
        {"a header that only begins like Location is none", "HTTP/1.1 301 Moved\r\nLocationX: /q\r\n\r\n",
         hhMovedPermanently, "", -1, -1, -1, -1, false},
        {"Content-Range of a 206", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-199/1000\r\nContent-Length: 100\r\n\r\n",
         hhOk, "", 100, 199, 1000, 100, false},
        {"unknown total", "HTTP/1.1 206 Partial\r\ncontent-range: bytes 5-9/*\r\n\r\n", hhOk, "", 5, 9, -1, -1, false},
        {"416 names the whole size", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */42\r\n\r\n", hhOther, "", -1,
         -1, 42, -1, false},
        {"unreadable Content-Range", "HTTP/1.1 206 Partial\r\nContent-Range: bytes x-y/z\r\n\r\n", hhOk, "", -1, -1, -1, -1,
         false},
        {"Content-Range with something after it is unread", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 1-2/3 4\r\n\r\n",
         hhOk, "", -1, -1, -1, -1, false},
        {"Content-Range without a blank after bytes is unread", "HTTP/1.1 206 Partial\r\nContent-Range: bytes1-2/3\r\n\r\n",
         hhOk, "", -1, -1, -1, -1, false},
        {"a number over 18 digits is unread", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-1/1234567890123456789\r\n\r\n",
         hhOk, "", -1, -1, -1, -1, false},
        {"18 digits are read", "HTTP/1.1 206 Partial\r\nContent-Range: BYTES\t0-1/123456789012345678\r\n\r\n",
         hhOk, "", 0, 1, 123456789012345678, -1, false},
        {"chunked wins over Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n",
         hhOk, "", -1, -1, -1, -1, true},
    };
    // 303 and 307 give the temporary-redirect kind and 308 the permanent one. Header names match
    // in any case but only in full, so LocationX gives no Location. The range unit may be any case
    // and be followed by a tab. Nineteen digits are refused although 1234567890123456789 fits in
    // qint64, so the limit is on digit count. A Transfer-Encoding list naming chunked in any case
    // sets Chunked and drops ContentLength to -1.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const THttpResponseHead head = THttpResponseHead::Parse(row.block);
        EXPECT_EQ(head.HeadType, row.type);
        EXPECT_EQ(head.Location, QLatin1String(row.location));
        EXPECT_EQ(head.RangeFirst, row.first);
        EXPECT_EQ(head.RangeLast, row.last);
        EXPECT_EQ(head.RangeTotal, row.total);
        EXPECT_EQ(head.ContentLength, row.length);
        EXPECT_EQ(head.Chunked, row.chunked);
    }
}

TEST(HttpResponseHead, TellsWhetherTheServerKeepsTheConnection)
{
    const struct {
        const char *name;
        QByteArray block;
        bool keep;
    } rows[] = {
        {"HTTP/1.1 keeps it by default", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n", true},
        {"HTTP/1.1 with close", "HTTP/1.1 200 OK\r\nconnection: Upgrade, CLOSE\r\n\r\n", false},
        {"HTTP/1.0 closes by default", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n", false},
        {"HTTP/1.0 with keep-alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\n", true},
        {"a token that only contains close", "HTTP/1.1 200 OK\r\nConnection: closed-ish\r\n\r\n", true},
        {"not HTTP at all", "XTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n", false},
    };
    // The version sets the default: HTTP/1.1 keeps the connection and HTTP/1.0 closes it.
    // Connection tokens are compared whole and in any case, so closed-ish changes nothing, and a
    // head that is not HTTP never keeps the connection.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(THttpResponseHead::Parse(row.block).KeepAlive, row.keep);
    }
}

TEST(HttpChunkDecoder, DecodesInAnyPiecesAndRefusesBrokenFraming)
{
    struct Row {
        const char *name;
        QByteArray body;
        bool ok, done;
        // data is what out must hold when feeding ends, including bytes delivered before a framing
        // error.
        QByteArray data;
    } rows[] = {
        {"two chunks, extension, trailer", "5;a=b\r\nhello\r\nA\r\n0123456789\r\n0\r\nX: 1\r\n\r\n", true, true, "hello0123456789"},
        {"bare LF line ends", "3\nabc\n0\n\n", true, true, "abc"},
        {"cut inside a chunk", "5\r\nhel", true, false, "hel"},
        {"no last chunk", "3\r\nabc\r\n", true, false, "abc"},
        {"not a size", "zz\r\nabc", false, false, ""},
        {"data longer than announced", "3\r\nabcd\r\n", false, false, "abc"},
        {"empty size line", "\r\nabc", false, false, ""},
        {"a size no body has", "FFFFFFFFFFFFFFFFFF\r\n", false, false, ""},
    };
    // Extensions after ';' and trailer lines after the last chunk are dropped, and a bare LF
    // counts as a line end. A cut body is still ok but not Done. The oversized size has 18 hex
    // digits, more than 64 bits hold, and is refused as soon as its line ends.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Fed whole, then one byte at a time: the result is the same.
        for (const qsizetype step : {row.body.size(), qsizetype(1)}) {
            THttpChunkDecoder decoder;
            QByteArray out;
            bool ok = true;
            // Feeding stops at the first false. The last slice is shorter when the size is not a
            // multiple of step, so the decoder must carry a half-read size line or line end over
            // to the next call.
            for (qsizetype i = 0; i < row.body.size() && ok; i += step)
                ok = decoder.Feed(QByteArrayView(row.body).sliced(i, qMin(step, row.body.size() - i)), out);
            EXPECT_EQ(ok, row.ok);
            EXPECT_EQ(decoder.Done(), row.done);
            EXPECT_EQ(out, row.data);
        }
    }
}
