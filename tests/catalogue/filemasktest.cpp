/*
 * Checks MatchesFileMask against a table of name and mask pairs. Letter case is ignored, '*' takes
 * any run of characters including none, '?' takes exactly one, and an empty mask matches nothing.
 */
#include "catalogue/filemask.h"

#include <gtest/gtest.h>

namespace {

TEST(FileMaskTest, StarsAndQuestionMarksWithoutCase)
{
    const struct
    {
        const char *Name, *Mask;
        bool Match;
    } cases[] = {
        {"setup.EXE", "*.exe", true},
        {"setup.exe.part", "*.exe", false},
        {"README", "*.*", true},          // the default mask takes files without a dot too
        {"README", "*.", false},
        {"a.b.c", "*.c", true},
        {"photo1.jpg", "photo?.jpg", true},
        {"photo12.jpg", "photo?.jpg", false},
        {"[draft].txt", "[d*", true},       // brackets are plain characters
        {"aaab", "*a*b", true},
        {"abc", "", false},
        {"", "*", true},
        {"x", "x**", true},
    };
    // Each failure prints the name and mask of its row, so one broken case is told apart from the
    // others in the table.
    for (const auto &c : cases)
        EXPECT_EQ(MatchesFileMask(c.Name, c.Mask), c.Match) << c.Name << " / " << c.Mask;
}

} // namespace
