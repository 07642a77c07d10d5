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
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const THttpResponseHead head = THttpResponseHead::Parse(row.block);
        EXPECT_EQ(head.Complete(), row.complete);
        EXPECT_EQ(head.Valid, row.valid);
        EXPECT_EQ(head.StatusCode, row.code);
        EXPECT_EQ(head.HeadType, row.type);
        EXPECT_EQ(head.Reason, QLatin1String(row.reason));
        EXPECT_EQ(head.Partial, row.partial);
        EXPECT_EQ(head.ContentLength, row.length);
        EXPECT_EQ(head.Size, row.size);
    }
}

TEST(HttpResponseHead, KeepsTrimmedLinesAndTheLastModifiedDate)
{
    const THttpResponseHead head = THttpResponseHead::Parse(
        "HTTP/1.1 200 OK \r\n\tServer: x\r\nLast-Modified:Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
    EXPECT_EQ(head.Lines, QStringList({"HTTP/1.1 200 OK", "Server: x", "Last-Modified:Sun, 06 Nov 1994 08:49:37 GMT"}));
    ASSERT_TRUE(head.LastModified.has_value());
    EXPECT_EQ(*head.LastModified, QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37)));

    // Midnight reads as "unreadable" (an invalid date), which differs from "no line".
    const THttpResponseHead midnight = THttpResponseHead::Parse(
        "HTTP/1.1 200 OK\r\nLast-Modified: Sun, 06 Nov 1994 00:00:00 GMT\r\n\r\n");
    ASSERT_TRUE(midnight.LastModified.has_value());
    EXPECT_FALSE(midnight.LastModified->isValid());
    EXPECT_FALSE(THttpResponseHead::Parse("HTTP/1.1 200 OK\r\n\r\n").LastModified.has_value());
}
