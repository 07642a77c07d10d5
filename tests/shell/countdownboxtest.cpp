/*
 * Tests a countdown of 30 ticks: the OK caption shows the remaining count, the last tick emits
 * OnExpired once, and Stop ends the count for good.
 */
#include "shell/countdownbox.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(CountdownBox, CountsDownAndAnswersOkAtZero)
{
    TCountdownBox box;
    QSignalSpy expired(&box, &TCountdownBox::OnExpired);
    box.Begin();
    EXPECT_EQ(box.OkCaption(), "&OK");
    // Right after Begin the caption has no number; 29 ticks leave 1.
    for (int i = 0; i < 29; ++i)
        box.Tick();
    EXPECT_EQ(box.OkCaption(), "&OK (1)");
    EXPECT_EQ(expired.count(), 0);
    box.Tick();
    EXPECT_EQ(expired.count(), 1);
    EXPECT_FALSE(box.Running());
    box.Tick();   // a late tick after the end changes nothing
    EXPECT_EQ(expired.count(), 1);
    EXPECT_EQ(box.Remaining(), 0);
}

TEST(CountdownBox, TouchStopsTheCountForGood)
{
    TCountdownBox box;
    QSignalSpy expired(&box, &TCountdownBox::OnExpired);
    box.Begin();
    for (int i = 0; i < 10; ++i)
        box.Tick();
    // 10 ticks from 30 leave 20.
    EXPECT_EQ(box.OkCaption(), "&OK (20)");
    box.Stop();
    EXPECT_EQ(box.OkCaption(), "&OK");
    for (int i = 0; i < 40; ++i)
        box.Tick();
    EXPECT_EQ(expired.count(), 0);
    EXPECT_EQ(box.OkCaption(), "&OK");
}
