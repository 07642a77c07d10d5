/*
 * Checks how TLogUrls picks one address out of a log line and how one instance collects the
 * addresses it finds. The first test runs a table of lines through the static Find and compares
 * each result, which is empty when a line holds no address. The second test drives Add, Strings
 * and Clear on a single object, so each step depends on the calls before it.
 */
#include "shell/logurls.h"

#include <gtest/gtest.h>

TEST(LogUrls, FindsTheAddressOfALogLine)
{
    // Each pair is a log line and the address Find must return. The groups cover a bare address,
    // words before it, which kind wins when several match, trailing punctuation and words, and
    // lines without one.
    const std::pair<const char *, const char *> cases[] = {
        {"http://h.test/a.zip", "http://h.test/a.zip"},
        {"  www.h.test/page  ", "www.h.test/page"},
        {"ftp.h.test", "ftp.h.test"},
        {"Location: http://h.test/moved", "http://h.test/moved"},
        {"Redirected to https://s.test/x", "https://s.test/x"},
        {"Connecting to ftp.h.test", "ftp.h.test"},
        // the last kind found in the order www, ftp, http://, ftp:// wins
        {"GET http://www.h.test/ HTTP/1.1", "http://www.h.test/"},
        {"Mirror ftp://www.h.test/pub", "ftp://www.h.test/pub"},
        // a host name after some words
        {"Connecting to files.h.test", "files.h.test"},
        {"Mail the admin at admin@h.test", "admin@h.test"},
        {"Resolved mirror.example.org port 80", "mirror.example.org"},
        // an address stops at its end
        {"http://h.test/a.zip saved", "http://h.test/a.zip"},
        {"Location: <http://h.test/moved>.", "http://h.test/moved"},
        {"Redirected to https://s.test/x, following", "https://s.test/x"},
        {"Connecting to ftp.h.test:21 (attempt 2)", "ftp.h.test:21"},
        // no address
        {"Transfer done, 1234 bytes received", ""},
        {"GET /file HTTP/1.1", ""},
        {"Connected, setting up download", ""},
        {"", ""},
    };
    // The line is streamed into each failure message, so a failing row names itself.
    for (const auto &[line, found] : cases)
        EXPECT_EQ(TLogUrls::Find(line), QString(found)) << line;
}

TEST(LogUrls, ListsEachStringOnceInTheOrderFound)
{
    TLogUrls urls;
    EXPECT_TRUE(urls.Add("Connecting to files.h.test"));
    // A line without an address returns false and adds nothing.
    EXPECT_FALSE(urls.Add("Transfer done, 12 bytes received"));
    EXPECT_TRUE(urls.Add("Location: http://h.test/b"));
    EXPECT_FALSE(urls.Add("Connecting to files.h.test"));   // the same address on another line
    EXPECT_EQ(urls.Strings(), QStringList({"files.h.test", "http://h.test/b"}));
    urls.Clear();
    EXPECT_TRUE(urls.Strings().isEmpty());
    // After Clear the same address counts as new again, so Clear also forgets which strings were
    // already seen.
    EXPECT_TRUE(urls.Add("Connecting to files.h.test"));
}
