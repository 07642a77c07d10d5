// Line assembly and the multi-line reply rule, fed byte by byte and in odd pieces.
#include "ftp/ftpreplyassembler.h"

#include <QList>
#include <gtest/gtest.h>

namespace {
// Feeds input to a fresh assembler in slices of piece bytes and drains every finished reply after
// each slice, so a reply split across slices must come out the same as one fed whole. For example,
// 10 bytes in pieces of 3 are appended as 3, 3, 3 and 1 bytes, the last slice being only what is
// left.
QList<QByteArray> Replies(const QByteArray &input, qsizetype piece)
{
    TFtpReplyAssembler a;
    QList<QByteArray> out;
    for (qsizetype i = 0; i < input.size(); i += piece) {
        a.Append(input.constData() + i, qMin(piece, input.size() - i));
        // The line variable is scoped to the drain loop, and NextReply is called until it returns
        // false, so a slice that completes several replies yields all of them.
        for (QByteArray line; a.NextReply(&line);)
            out.append(line);
    }
    return out;
}

TEST(FtpReplyAssemblerTest, MultiLineRule)
{
    struct TCase { const char *Name; QByteArray Input; QList<QByteArray> Expected; };
    // Only the line that closes a reply is returned. In the third case, "230 no" does not end the
    // 211 reply because its code differs. In the fifth case, "22" is too short to carry the code,
    // so the reply is still open until "220 b".
    const QList<TCase> cases = {
        {"single lines", "220 hi\r\n331 pw\r\n", {"220 hi", "331 pw"}},
        {"a multi-line reply yields its last line", "220-a\r\n220-b\r\n220 c\r\n", {"220 c"}},
        {"inner lines with other codes are skipped", "211-x\r\n 213 inner\r\n230 no\r\n211 end\r\n", {"211 end"}},
        {"an unfinished line waits", "220 a\r\n230 b", {"220 a"}},
        {"a short line closes a multi-line reply only with its code", "220-a\r\n22\r\n220 b\r\n", {"220 b"}},
        {"NUL and 255 are carried", QByteArray("200 a\0\xff\r\n", 9), {QByteArray("200 a\0\xff", 7)}},
        {"a bare LF ends a line too", "220 a\n331 b\r\n", {"220 a", "331 b"}},
        {"a CR inside a line stays in it", "200 a\rb\r\n", {"200 a\rb"}},
    };
    // Each case runs in pieces of 1, 3 and its whole size, so line ends and reply codes fall
    // across every kind of split, and all three runs must give the same replies.
    for (const TCase &c : cases)
        for (const qsizetype piece : {qsizetype(1), qsizetype(3), c.Input.size()})
            EXPECT_EQ(Replies(c.Input, piece), c.Expected) << c.Name << " in pieces of " << piece;
}

TEST(FtpReplyAssemblerTest, AReplyPastItsBoundsEndsTheReplies)
{
    // The "200 " prefix plus kMaxLine x's puts this line four bytes past the bound before its CR
    // LF, so it must trip TooLong whether or not its ending has arrived.
    const QByteArray longLine = "200 " + QByteArray(TFtpReplyAssembler::kMaxLine, 'x') + "\r\n";
    // Builds a 230 reply of lines + 2 lines: the opening "230-welcome", then the inner lines of a
    // space and width m's, then "230 done". With kMaxReplyLines inner lines that is kMaxReplyLines
    // + 2 lines in all. The byte case carries 600 × 2001 inner bytes plus their line ends.
    const auto manyLines = [](int lines, qsizetype width) {
        QByteArray r = "230-welcome\r\n";
        for (int i = 0; i < lines; ++i)
            r += " " + QByteArray(width, 'm') + "\r\n";
        return r + "230 done\r\n";
    };
    struct TCase { const char *Name; QByteArray Input; bool TooLong; };
    const QList<TCase> cases = {
        {"a line over the bound, ended", longLine + "226 next\r\n", true},
        {"a line over the bound, not ended yet", longLine.left(longLine.size() - 2), true},
        {"a multi-line reply of too many lines", manyLines(TFtpReplyAssembler::kMaxReplyLines, 1), true},
        {"a multi-line reply of too many bytes", manyLines(600, 2000), true},
        {"a multi-line reply just within both", manyLines(TFtpReplyAssembler::kMaxReplyLines - 2, 1), false},
    };
    for (const TCase &c : cases) {
        for (const qsizetype piece : {qsizetype(4096), c.Input.size()}) {
            SCOPED_TRACE(testing::Message() << c.Name << " in pieces of " << piece);
            TFtpReplyAssembler a;
            QList<QByteArray> out;
            for (qsizetype i = 0; i < c.Input.size(); i += piece) {
                a.Append(c.Input.constData() + i, qMin(piece, c.Input.size() - i));
                for (QByteArray line; a.NextReply(&line);)
                    out.append(line);
            }
            // Once TooLong is set, no reply comes out at all. In the first case even the
            // well-formed "226 next" after the long line is dropped, which is why out must be
            // empty.
            EXPECT_EQ(a.TooLong(), c.TooLong);
            EXPECT_EQ(out, c.TooLong ? QList<QByteArray>() : QList<QByteArray>{"230 done"});
            // Clear must also drop the TooLong flag, not just the buffered bytes.
            a.Clear();
            EXPECT_FALSE(a.TooLong());
        }
    }
}

// With a bound of 4, "abcdefg" is cut to "abcd". The CR ending the first append and the LF
// starting the second count as one line end, since the next line read is "hi" and not an empty
// line.
TEST(FtpReplyAssemblerTest, LineBufferCutsOverLongLines)
{
    // CR and LF of the ending split across pieces while cutting
    TFtpLineBuffer b(4);
    b.Append("abcdefg\r", 8);
    b.Append("\nhi\r\n", 5);
    QByteArray line;
    ASSERT_TRUE(b.NextLine(&line));
    EXPECT_EQ(line, "abcd");
    ASSERT_TRUE(b.NextLine(&line));
    EXPECT_EQ(line, "hi");
}
// NextLine only returns lines that have an ending. TakeRest then hands over what remains once
// input is over, and each row's Lines shows the two together.
TEST(FtpReplyAssemblerTest, LastLineWithoutLineEnd)
{
    struct TCase { const char *Name; QByteArray Input; QList<QByteArray> Lines; };
    const QList<TCase> cases = {
        {"a last line without CR LF is taken at the end", "a\r\nb", {"a", "b"}},
        {"a last CR alone is a line end", "a\nb\r", {"a", "b"}},
        {"nothing after the last line end", "a\r\n", {"a"}},
        {"nothing at all", "", {}},
    };
    for (const TCase &c : cases) {
        // A bound of 64 is larger than every input here, so no line is cut and only line-end
        // handling is tested.
        TFtpLineBuffer b(64);
        b.Append(c.Input.constData(), c.Input.size());
        QList<QByteArray> lines;
        for (QByteArray line; b.NextLine(&line);)
            lines.append(line);
        if (QByteArray rest; b.TakeRest(&rest))
            lines.append(rest);
        EXPECT_EQ(lines, c.Lines) << c.Name;
        // A second TakeRest returns false in every row, including the empty one, so the tail is
        // handed out at most once.
        QByteArray none;
        EXPECT_FALSE(b.TakeRest(&none)) << c.Name;
    }
}
} // namespace
