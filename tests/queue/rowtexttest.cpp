/*
 * Tests the texts a queue row shows and the unit formatters behind them. Job builds a QueueItem
 * from a raw state number and progress counts, and a table of cases runs each item through
 * TRowText::Done, using the fixed clock Now, and through TRowText::Size. A second test checks
 * TRowText::ShortReason, TRowText::Duration, ReadableBytes and ReadableRate on single values.
 */
#include "platform/readablebytes.h"
#include "queue/rowtext.h"

#include <gtest/gtest.h>

namespace {
// A fixed clock, so retry countdowns compare RetryAt with a known instant and give the same
// seconds on every run.
const QDateTime Now(QDate(2026, 3, 1), QTime(12, 0, 0));
constexpr qint64 MiB = 1024 * 1024;

// A progress value of -1 stands for "not known", as the "unknown" size and "waiting" texts below
// show.
QueueItem Job(int state, qint64 whole, qint64 have, qint64 speed = 0)
{
    QueueItem item;
    item.State = QueueItem::TState(state);   // the stored numbers
    item.Progress.Whole = whole;
    item.Progress.Have = have;
    item.Progress.Speed = speed;
    return item;
}
} // namespace

TEST(RowText, DoneAndSizeSayWhatHappens)
{
    struct TCase
    {
        const char *Question;
        QueueItem Item;
        const char *Done;
        const char *Size;
    };
    // RetryAt lies 3.2 s ahead of Now, and the case expects "retrying in 4 s", so the countdown
    // rounds partial seconds up rather than down.
    QueueItem retrying = Job(5, 10 * MiB, 4 * MiB);
    retrying.Progress.RetryAt = Now.addMSecs(3200);
    // State 1 alone reads "connecting", but with a RetryAt 8 s ahead the same item reads as a
    // countdown instead.
    QueueItem refusedConnection = Job(1, -1, -1);
    refusedConnection.Progress.RetryAt = Now.addSecs(8);
    QueueItem refusedWithReason = refusedConnection;
    refusedWithReason.Progress.LastError = "Can't connect to 127.0.0.1:18080: Connection refused";
    QueueItem retryDue = retrying;
    // RetryAt one second in the past must not give "retrying in -1 s"; the case expects
    // "connected".
    retryDue.Progress.RetryAt = Now.addSecs(-1);
    QueueItem refused = Job(6, -1, -1);
    refused.Progress.LastError = "Giving up after 5 refused attempts: HTTP/1.1 404 Not Found";
    // Only Whole is known here (3 KiB) and Have is -1, so Done stays "waiting" while Size reports
    // the whole 3 KiB.
    QueueItem upload = Job(0, 3 * 1024, -1);

    // Worked numbers: 50 of 200 MiB paused is 25 %; 4 of 10 MiB is 40 %, and the 6 MiB left at 512
    // KiB/s is 12 s; 999 of 1000 shows 99 %, not a rounded 100 %; 4000 MiB at 0.5 MiB/s is 8000 s,
    // which rounds up to 2 h 14 min, and 4000 MiB is 3.91 GiB.
    const TCase cases[] = {
        {"a new job, nothing known?", Job(0, -1, -1), "waiting", "unknown"},
        {"a job with part of its file from an earlier run?", Job(0, -1, 5 * MiB), "waiting", "5.00 MiB on disk"},
        {"paused with its size known?", Job(7, 200 * MiB, 50 * MiB), "paused (25 %)", "200 MiB"},
        {"connecting?", Job(1, -1, -1), "connecting", "unknown"},
        {"between attempts: counts down whole seconds?", retrying, "retrying in 4 s", "10.0 MiB"},
        {"the retry is due: connected, not a negative count?", retryDue, "connected", "10.0 MiB"},
        {"the connection failed: the next try counts down?", refusedConnection, "retrying in 8 s", "unknown"},
        {"the retry waits: with the last reason?", refusedWithReason, "retrying in 8 s \u2014 Connection refused", "unknown"},
        {"refused: the server's answer, not the whole log line?", refused, "error: 404 Not Found", "unknown"},
        {"an error without a reason?", Job(6, -1, -1), "error", "unknown"},
        {"waiting for the network?", Job(8, -1, -1), "waiting for the connection", "unknown"},
        {"all of it in place?", Job(0, 1000, 1000), "complete", "1000 bytes"},
        {"transferring: share, speed and time left?", Job(2, 10 * MiB, 4 * MiB, 512 * 1024),
         "40 % at 512 KiB/s, 12 s left", "10.0 MiB"},
        {"an activity frame reads the same as transferring?", Job(12, 10 * MiB, 4 * MiB, 512 * 1024),
         "40 % at 512 KiB/s, 12 s left", "10.0 MiB"},
        {"a few bytes short of the end: never 100 % yet?", Job(3, 1000, 999, 10), "99 % at 10 B/s, 1 s left",
         "1000 bytes"},
        {"stalled: no speed, no estimate?", Job(2, 1000, 500, 0), "50 %", "1000 bytes"},
        {"size unknown: what is in place and the speed?", Job(3, -1, 3 * MiB, 2 * MiB), "3.00 MiB at 2.00 MiB/s",
         "3.00 MiB on disk"},
        {"the first bytes not there yet?", Job(2, -1, -1), "starting", "unknown"},
        {"a long one: hours and minutes?", Job(2, 4000 * MiB, 0, MiB / 2), "0 % at 512 KiB/s, 2 h 14 min left",
         "3.91 GiB"},
        {"an upload of 3 KiB waiting?", upload, "waiting", "3.00 KiB"},
    };
    for (const TCase &c : cases) {
        // Labels any failing EXPECT with the case's question, so a failure names its row.
        SCOPED_TRACE(c.Question);
        EXPECT_EQ(TRowText::Done(c.Item, Now), c.Done);
        EXPECT_EQ(TRowText::Size(c.Item), c.Size);
    }
}

TEST(RowText, ShortReasonsAndUnits)
{
    const std::pair<const char *, const char *> reasons[] = {
        {"Giving up after 3 refused attempts: 550 No such file", "550 No such file"},
        {"HTTP/1.0 403 Forbidden", "403 Forbidden"},
        {"Too many redirects (20), the last one to http://a.test/x", "Too many redirects (20), the last one to http://a.test/x"},
        {"Unable to write/create local file", "Unable to write/create local file"},
        {"ends in a colon: ", "ends in a colon:"},
    };
    for (const auto &[reason, shown] : reasons)
        EXPECT_EQ(TRowText::ShortReason(reason), shown) << reason;

    // Sizes below 1024 are shown in bytes, and larger ones with three significant digits: 1536 is
    // 1.50 KiB, and 102399 bytes is 99.999 KiB, which rounds to "100 KiB".
    const std::pair<quint64, const char *> sizes[] = {
        {0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1.00 KiB"}, {1536, "1.50 KiB"},
        {100 * 1024 - 1, "100 KiB"}, {quint64(5) << 40, "5.00 TiB"},
    };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(ReadableBytes(bytes), text) << bytes;
    EXPECT_EQ(ReadableRate(999), "999 B/s");
    // 12.5 MiB/s shows with three significant digits, like the sizes above.
    EXPECT_EQ(ReadableRate(12 * MiB + MiB / 2), "12.5 MiB/s");
    EXPECT_EQ(TRowText::Duration(59), "59 s");
    EXPECT_EQ(TRowText::Duration(61), "2 min");   // rounded up: an estimate never promises too early
    // 3 h 5 min pads the minutes to two digits.
    EXPECT_EQ(TRowText::Duration(3600 * 3 + 5 * 60), "3 h 05 min");
}
