#include "velget/progressline.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
struct TScreen {
    qint64 Now = 0;
    QStringList Writes;
    TProgressLine Line(TProgressLine::TMode mode)
    {
        return TProgressLine(mode, [this](const QString &text) { Writes.append(text); }, [this] { return Now; });
    }
};
} // namespace

TEST(ProgressLine, Text)
{
    struct Row { qint64 done, total, rate; const char *text; } rows[] = {
        {0, 1000, 0, "  0%  0 bytes of 1000 bytes  0 B/s"},
        {999, 1000, 10, " 99%  999 bytes of 1000 bytes  10 B/s  1 s left"},   // never 100 before the end
        {1000, 1000, 10, "100%  1000 bytes of 1000 bytes  10 B/s"},
        {3 << 20, 10 << 20, 1 << 20, " 30%  3.00 MiB of 10.0 MiB  1.00 MiB/s  7 s left"},
        {5 << 20, -1, 1 << 20, "5.00 MiB  1.00 MiB/s"},   // size unknown
    };
    for (const Row &row : rows)
        EXPECT_EQ(TProgressLine::Text(row.done, row.total, row.rate).toStdString(), row.text);
}

// A terminal line is redrawn at most ten times a second however often figures come, in place,
// and the last figures are drawn before the line ends.
TEST(ProgressLine, TerminalRedrawsAtMostTenTimesASecond)
{
    TScreen screen;
    TProgressLine line = screen.Line(TProgressLine::TMode::Terminal);
    line.Begin();
    for (int i = 1; i <= 1000; ++i) {   // one second of reads every millisecond
        screen.Now = i;
        line.Update(i * 1000, 2000000);
    }
    EXPECT_LE(screen.Writes.size(), 11);
    EXPECT_GE(screen.Writes.size(), 9);
    for (const QString &w : screen.Writes)
        EXPECT_TRUE(w.startsWith(QLatin1Char('\r')) && !w.contains(QLatin1Char('\n'))) << w.toStdString();
    line.End();
    // the figures of the last read, 1 MB a second with 1 MB to go
    ASSERT_GE(screen.Writes.size(), 2);
    const QString last = screen.Writes[screen.Writes.size() - 2];
    EXPECT_TRUE(last.contains(QLatin1String(" 50%")) && last.contains(QLatin1String("1 s left"))) << last.toStdString();
    EXPECT_EQ(screen.Writes.last(), QStringLiteral("\n"));
}

TEST(ProgressLine, AShorterLineBlanksTheRestOfTheLongerOne)
{
    TScreen screen;
    TProgressLine line = screen.Line(TProgressLine::TMode::Terminal);
    line.Begin();
    line.Update(500, 1000);
    screen.Now = 1000;
    line.Update(600, -1);
    ASSERT_EQ(screen.Writes.size(), 2);
    EXPECT_EQ(screen.Writes[1].size(), screen.Writes[0].size());
}

// Not a terminal: whole lines, the first after one interval, then one per interval; quiet: nothing.
TEST(ProgressLine, PlainLinesOrNothingOffATerminal)
{
    for (const auto mode : {TProgressLine::TMode::Lines, TProgressLine::TMode::Quiet}) {
        TScreen screen;
        TProgressLine line = screen.Line(mode);
        line.Begin();
        for (int i = 1; i <= 120; ++i) {   // 12 s in steps of 100 ms
            screen.Now = i * 100;
            line.Update(i, 1000);
        }
        line.End();
        if (mode == TProgressLine::TMode::Quiet) {
            EXPECT_TRUE(screen.Writes.isEmpty());
            continue;
        }
        ASSERT_EQ(screen.Writes.size(), 2);   // at 5 s and 10 s
        for (const QString &w : screen.Writes)
            EXPECT_TRUE(w.endsWith(QLatin1Char('\n')) && !w.contains(QLatin1Char('\r'))) << w.toStdString();
        EXPECT_TRUE(screen.Writes[0].startsWith(QLatin1String("  5%"))) << screen.Writes[0].toStdString();
    }
}
