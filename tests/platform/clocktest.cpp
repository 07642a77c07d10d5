/*
 * Checks that TClock::Ms scales intervals by the set factor, and that VelPaths builds its home,
 * ini and program paths from VELMORA_HOME.
 */
#include "platform/clock.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

TEST(Clock, ScalesIntervalsButNeverToZero)
{
    TClock::SetScale(0.01);
    EXPECT_EQ(TClock::Ms(5000), 50);
    // At scale 0.01, 5000 ms becomes 50, but 1 ms stays 1 rather than falling to 0, so a short
    // wait is never removed entirely. 0 stays 0.
    EXPECT_EQ(TClock::Ms(1), 1);
    EXPECT_EQ(TClock::Ms(0), 0);
    // The scale goes back to 1 so that later tests in the process run at real speed.
    TClock::SetScale(1);
    EXPECT_EQ(TClock::Ms(5000), 5000);
}

TEST(Paths, HomeFromEnvironment)
{
    qputenv("VELMORA_HOME", "/tmp/velmora-paths-test");
    EXPECT_EQ(VelPaths::HomeDir(), QStringLiteral("/tmp/velmora-paths-test"));
    EXPECT_EQ(VelPaths::IniFile(), QStringLiteral("/tmp/velmora-paths-test/velmdi.ini"));
    EXPECT_EQ(VelPaths::ProgramPath(QStringLiteral(".vel")), QStringLiteral("/tmp/velmora-paths-test/velmdi.vel"));
    EXPECT_EQ(VelPaths::WithSlash(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(VelPaths::WithSlash(QStringLiteral("/a/")), QStringLiteral("/a/"));
    qunsetenv("VELMORA_HOME");
}
