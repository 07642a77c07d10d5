#include "connectivity/trenddata.h"

#include <gtest/gtest.h>

TEST(TrendDataTest, ValuesAreClampedToTheScale)
{
    TTrendData t;
    t.AddValue(150);
    EXPECT_EQ(t.Main(99), 100);
    t.AddValue(-5);
    EXPECT_EQ(t.Main(99), 0);
    EXPECT_EQ(t.Main(98), 100);
    // a scale set upside down (a tiny line speed) stores MinVal, never something outside
    t.SetMaxVal(-20);
    t.AddValue(7);
    EXPECT_EQ(t.Main(99), 0);
}

TEST(TrendDataTest, TheNewestValuePushesTheOldestOut)
{
    TTrendData t;
    t.SetMaxVal(1000);
    for (int v = 1; v <= 101; ++v)
        t.AddValue(v);
    EXPECT_EQ(t.Main(0), 2);       // the first value (1) is gone
    EXPECT_EQ(t.Main(99), 101);

    TTrendData few;
    EXPECT_TRUE(few.SetDivisions(3));
    for (int v : {10, 20, 30, 40})
        few.AddValue(v);
    EXPECT_EQ(few.Main(0), 20);
    EXPECT_EQ(few.Main(2), 40);
    EXPECT_EQ(few.Main(3), 0);     // slots past Divisions stay untouched
}

TEST(TrendDataTest, DivisionsAreClamped)
{
    TTrendData t;
    EXPECT_FALSE(t.SetDivisions(500));   // already 100
    EXPECT_EQ(t.Divisions(), 100);
    t.SetDivisions(1);
    EXPECT_EQ(t.Divisions(), 2);
}

TEST(TrendDataTest, FilledQuadsScaleToTheCanvas)
{
    TTrendData t;                 // 0..100, 100 divisions
    t.AddValue(100);              // slot 99 full, slot 98 empty
    const auto quads = t.FilledQuads(106, 46);   // step 1, usable height 40
    ASSERT_EQ(quads.size(), 99);
    const TTrendData::TQuad &last = quads.last();
    // x = 98 * 1 + 0.5 rounded; bottom 3 pixels in; empty = 3 up, full = 43 up
    EXPECT_EQ(last[0], QPoint(99, 43));
    EXPECT_EQ(last[1], QPoint(100, 43));
    EXPECT_EQ(last[2], QPoint(100, 3));
    EXPECT_EQ(last[3], QPoint(99, 43));

    TTrendData flat;
    flat.SetMaxVal(0);            // speed 0: no scale, only the background
    EXPECT_TRUE(flat.FilledQuads(106, 46).isEmpty());

    TTrendData fast;              // a huge maximum must not overflow the scaling
    fast.SetMaxVal(2'000'000'000);
    fast.AddValue(2'000'000'000);
    EXPECT_EQ(fast.FilledQuads(106, 46).last()[2].y(), 3);
}
