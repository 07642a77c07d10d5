/*
 * Tests the click-to-paint probe: how its interval is read from VELMORA_CLICK_PROBE_MS, and that a
 * running probe clicks a widget. It also checks that the probe writes "click-to-paint-ms" lines
 * carrying a time to standard error, which the test captures in a temporary file.
 */
#include "shell/ui/clickpaintprobe.h"

#include <QMouseEvent>
#include <QTemporaryFile>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Counts the clicks it is given.
class TClickCounter : public QWidget
{
public:
    // Presses and releases are counted apart, so the test can see the probe sends whole clicks.
    int Presses = 0, Releases = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++Presses; }
    void mouseReleaseEvent(QMouseEvent *) override { ++Releases; }
};
} // namespace

TEST(ClickPaintProbe, OnlyAPlausibleIntervalSwitchesItOn)
{
    // Only 50 to 60000 inclusive is taken; unset, empty, negative, out-of-range or non-numeric
    // values give 0.
    const struct
    {
        const char *value;   // null: unset
        int expected;
    } rows[] = {{nullptr, 0}, {"", 0}, {"500", 500}, {"50", 50}, {"60000", 60000},
                {"49", 0}, {"60001", 0}, {"-500", 0}, {"fast", 0}};
    for (const auto &row : rows) {
        if (row.value)
            qputenv("VELMORA_CLICK_PROBE_MS", row.value);
        else
            qunsetenv("VELMORA_CLICK_PROBE_MS");
        EXPECT_EQ(TClickPaintProbe::IntervalFromEnvironment(), row.expected) << (row.value ? row.value : "(unset)");
    }
    qunsetenv("VELMORA_CLICK_PROBE_MS");
}

TEST(ClickPaintProbe, ClicksTheWidgetAndWritesTheTimeToItsPaint)
{
    TClickCounter widget;
    widget.resize(200, 100);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    QTemporaryFile log;
    ASSERT_TRUE(log.open());
    // stderr is flushed before each swap so buffered text lands in the file it was meant for, and
    // the saved descriptor restores the real stderr afterwards.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(log.handle(), STDERR_FILENO);
    {
        // Scoped so the probe is destroyed, and stops clicking, before stderr is put back. 400 ms
        // at a 50 ms interval leaves room for several clicks.
        TClickPaintProbe probe(&widget, 50);
        QTest::qWait(400);
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    EXPECT_GE(widget.Presses, 2);
    EXPECT_EQ(widget.Presses, widget.Releases);
    log.seek(0);
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    ASSERT_GE(lines.size(), 2);
    for (const QByteArray &line : lines) {
        ASSERT_TRUE(line.startsWith("click-to-paint-ms ")) << line.toStdString();
        bool number = false;
        // 18 is the length of the "click-to-paint-ms " prefix.
        EXPECT_GE(line.mid(18).toDouble(&number), 0.0);
        EXPECT_TRUE(number) << line.toStdString();
    }
}
