#include "common/testseams.h"
#include "ftp/listparser.h"
#include "net/dates.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

// Recent ls dates carry no year; "YY" in an expected date stands for the digits of the test
// clock's year.
QString WithYear(const char *text)
{
    const QString yy = QStringLiteral("%1").arg(TClock::Now().date().year() % 100, 2, 10, QLatin1Char('0'));
    return QString::fromUtf8(text).replace(QLatin1String("YY"), yy);
}

} // namespace

TEST(ListParser, ParsesEachLayout)
{
    // after the December dates below, so that they are this year's
    const TClockAt clock(QDateTime(QDate(2026, 12, 20), QTime(12, 0)));
    // name nullptr: not recognised. date nullptr: not checked.
    struct Row {
        TMFtpServerType type; const char *line;
        const char *name; bool dir; const char *attributes, *size, *date, *link;
    } rows[] = {
        {ftpstUNIX, "drwxr-xr-x   2 user  group  512 Jan 12 1998 pub",
         "pub", true, "drwxr-xr-x", "512", "1/12/98 00:00", ""},
        // inner blanks of the name stay; a recent date takes this year
        {ftpstUNIX, "-rw-r--r--   1 user  group  1234 Mar  5 09:30 read me.txt",
         "read me.txt", false, "-rw-r--r--", "1234", "3/5/YY 09:30", ""},
        {ftpstUNIX, "lrwxrwxrwx   1 root  root  11 Jan 12 1998 bin -> usr/bin",
         "bin", true, "lrwxrwxrwx", "11", "1/12/98 00:00", "-> usr/bin"},
        // a link to something that looks like a file is a file
        {ftpstUNIX, "lrwxrwxrwx   1 root  root  20 Jan 12 1998 notes -> notes.txt",
         "notes", false, "lrwxrwxrwx", "20", "1/12/98 00:00", "-> notes.txt"},
        {ftpstUNIX, "lrwxrwxrwx 1 u g 6 Jan 12 1998 doc -> README", "doc", false, "lrwxrwxrwx", "6", nullptr, "-> README"},
        {ftpstUNIX, "total 48", nullptr, false, "", "", "", ""},
        // word 2 has 14 characters: no group column, the size is word 3
        {ftpstDefault, "-rw-r--r-- 1 averylongowner 4096 Jan 12 1998 x",
         "x", false, "-rw-r--r--", "4096", "1/12/98 00:00", ""},
        // a tab is no separator: word 0 grows past 10 characters, so the size is word 3
        {ftpstUNIX, "-rw-r--r--\t1 u g 5 Jan 12 1998 x", "x", false, "-rw-r--r--\t1", "5", "1/12/98 00:00", ""},
        {ftpstUNIX, "ftp-r--r-- 1 u g 5 Jan 12 1998 f-file", "f-file", false, "ftp-r--r--", "5", "1/12/98 00:00", ""},
        {ftpstUNIX, "-rw", nullptr, false, "", "", "", ""},  // word 1 missing
        // the year equals the size: the name still starts after the date, not after the size
        {ftpstUNIX, "-rw-r--r--   1 root     root         2020 Jan 02  2020 report",
         "report", false, "-rw-r--r--", "2020", "1/02/20 00:00", ""},
        {ftpstUNIX, "-rw-r--r--   1 root root 5 Jan 02  2020 ", nullptr, false, "", "", "", ""},  // no name at all

        // vsftpd: numeric owner and group, wide size column
        {ftpstUNIX, "lrwxrwxrwx    1 0        0               9 Dec 16 08:21 link-to-hello -> hello.txt",
         "link-to-hello", false, "lrwxrwxrwx", "9", "12/16/YY 08:21", "-> hello.txt"},
        {ftpstUNIX, "drwxr-xr-x    2 0        0            4096 Dec 16 08:21 upload",
         "upload", true, "drwxr-xr-x", "4096", "12/16/YY 08:21", ""},
        // pyftpdlib: named owners, zero-padded day, an old year after two blanks
        {ftpstUNIX, "-rw-r--r--   1 root     root           21 Jan 02  2020 hello.txt",
         "hello.txt", false, "-rw-r--r--", "21", "1/02/20 00:00", ""},
        {ftpstUNIX, "-rw-r--r--   1 root     root            7 Dec 16 08:33 file with spaces.txt",
         "file with spaces.txt", false, "-rw-r--r--", "7", "12/16/YY 08:33", ""},
        {ftpstUNIX, "lrwxrwxrwx   1 root     root           14 Dec 16 08:33 dangling -> missing-target",
         "dangling", true, "lrwxrwxrwx", "14", "12/16/YY 08:33", "-> missing-target"},
        {ftpstUNIX, "lrwxrwxrwx   1 root     root            7 Dec 16 08:33 link-to-dir -> sub dir",
         "link-to-dir", true, "lrwxrwxrwx", "7", "12/16/YY 08:33", "-> sub dir"},
        {ftpstUNIX, "drwxr-xr-x   2 root     root         4096 Dec 16 08:33 sub dir",
         "sub dir", true, "drwxr-xr-x", "4096", "12/16/YY 08:33", ""},

        // fixed size column per type
        {ftpstNetTerm, "-rw-r--r--  1  4096 Jan 12 1998 x", "x", false, "-rw-r--r--", "4096", "1/12/98 00:00", ""},
        {ftpstNetware, "d [R----F--] supervisor            512       Jan 16 18:53    login",
         "login", true, "d", "512", "1/16/YY 18:53", ""},
        {ftpstNetPresenz, "drwxrwxr-x               folder        2 May 10  1996 network",
         "network", true, "drwxrwxr-x", "2", "5/10/96 00:00", ""},
        {ftpstNetPresenz, "-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit",
         "MegaPhone.sit", false, "-------r--", "1392298", "11/22/95 00:00", ""},
        // "[" in word 1 marks a rights column for the generic rule too
        {ftpstDefault, "d [R----F--] supervisor 512 Jan 16 18:53 login", "login", true, "d", "512", nullptr, ""},

        // DOS: the name column starts at character 40 and is not trimmed
        {ftpstDefault, "12-25-98  10:30AM       <DIR>          docs", "docs", true, "", "0", "12/25/98 10:30 AM", ""},
        {ftpstMSFTP, "12-25-98  10:30AM                 1234 read me.txt ",
         "read me.txt ", false, "", "1234", "12/25/98 10:30 AM", ""},
        {ftpstMSFTP, "12-25-98  10:30AM  1234 x", nullptr, false, "", "", "", ""},  // shorter than the name column

        // EPLF under any type; the tab before the name is trimmed
        {ftpstUNIX, "+i42,m900000000,r,s280,\tindex.html", "index.html", false, "", "280", "07/09/98 16:00", "42"},
        {ftpstVM, "+i42,m900000000,r,s280,\tindex.html", "index.html", false, "", "280", "07/09/98 16:00", "42"},
        {ftpstDefault, "+/,m0,\tpub", "pub", true, "", "0", "01/01/70 00:00", ""},
        {ftpstDefault, "+s5,mnever,\tthing", "thing", false, "", "5", "1/1/80 12:00", ""},  // neither "/" nor "r": a file
        {ftpstDefault, "+r,s5,", nullptr, false, "", "", "", ""},  // no name

        // VMS: version dropped, ".DIR" marks a directory
        {ftpstVmsUcx, "INDEX.TXT;3   5/10   12-JAN-1998 12:00:00", "INDEX.TXT", false, "", "5/10", nullptr, ""},
        {ftpstVmsMultinet, "SUBDIR.DIR;1   1/3   12-JAN-1998 12:00:00", "SUBDIR", true, "", "1/3", nullptr, ""},
        {ftpstVmsUcx, "a line without a semicolon", nullptr, false, "", "", "", ""},
        {ftpstVmsUcx, ";1 2 3 4", nullptr, false, "", "", "", ""},

        // VM and VM/VPS: name and type joined
        {ftpstVM, "PROFILE  EXEC  V  80  12  1  1/12/98  12:00:00", "PROFILE.EXEC", false, "", "80", nullptr, ""},
        {ftpstVMVPS, "SAMPLE   DATA   512  F  80  3  12  Jan", "SAMPLE.DATA", false, "", "512", nullptr, ""},
        {ftpstVMVPS, "3 files  totals: 1200", nullptr, false, "", "", "", ""},
        {ftpstVMVPS, "RECFM = F", nullptr, false, "", "", "", ""},
        {ftpstVM, "    ", nullptr, false, "", "", "", ""},

        {ftpstUNIX, "", nullptr, false, "", "", "", ""},
        {ftpstDefault, "Volume in drive C is DATA", nullptr, false, "", "", "", ""},
    };
    for (const Row &r : rows) {
        const TListEntry e = ParseListLine(r.type, QString::fromUtf8(r.line));
        SCOPED_TRACE(r.line);
        ASSERT_EQ(e.Recognised, r.name != nullptr);
        if (!r.name)
            continue;
        EXPECT_EQ(e.Name, QString::fromUtf8(r.name));
        EXPECT_EQ(e.IsDirectory, r.dir);
        EXPECT_EQ(e.Attributes, QString::fromUtf8(r.attributes));
        EXPECT_EQ(e.Size, QString::fromUtf8(r.size));
        if (r.date) {
            EXPECT_EQ(e.Date, WithYear(r.date));
        }
        EXPECT_EQ(e.Link, QString::fromUtf8(r.link));
    }
}

TEST(ListParser, SurvivesHostileLines)
{
    const QString huge = QString(200000, u' ') + QStringLiteral("-> x") + QString(200000, u'a');
    const QString lines[] = {
        QString(QChar(0)), QStringLiteral("-\u00ff\u00ff"), QStringLiteral("d ") + QChar(0) + QStringLiteral(" x"),
        QStringLiteral("+,,,,"), QStringLiteral("+m99999999999999999999999,\tx"), QStringLiteral("l->"),
        QStringLiteral("1"), huge, QStringLiteral("-") + huge, QStringLiteral("+") + huge,
        QString(100000, u';'),
    };
    for (int type = ftpstAutoDetect; type <= ftpstNetPresenz; ++type)
        for (const QString &line : lines) {
            const TListEntry e = ParseListLine(TMFtpServerType(type), line);
            EXPECT_EQ(e.Recognised, !e.Name.isEmpty());
        }
}

TEST(ListParser, MonthDateToText)
{
    // Month names are read by their first three letters, in any case.
    for (int m = 0; m < 12; ++m) {
        const QString name = QLatin1String(ShortMonthNames[m]);
        for (const QString &written : {name, name.toUpper(), name.toLower()})
            EXPECT_EQ(MonthDateToText(written + QLatin1String(" 7 2001")), QStringLiteral("%1/7/01 00:00").arg(m + 1))
                << written.toStdString();
    }
    // A date without a year lies within the last months, never in the future (a day of slack
    // for a server ahead of us).
    struct Row { QDate today; const char *in, *out; } rows[] = {
        {{2027, 1, 1}, "JAN 12 1998", "1/12/98 00:00"},
        {{2027, 1, 1}, "Xyz 1 1998", "/1/98 00:00"},         // no month
        {{2027, 1, 1}, "Jan  02  2020", "1/02/20 00:00"},
        {{2027, 1, 1}, "Dec 31 23:59", "12/31/26 23:59"},      // listed on New Year's day: last year's
        {{2027, 1, 1}, "DEC 16 8:21", "12/16/26 8:21 AM"},     // a time of other than five characters gets " AM"
        {{2027, 1, 1}, "Jan  1 00:05", "1/1/27 00:05"},
        {{2027, 1, 1}, "Jan  2 00:05", "1/2/27 00:05"},        // tomorrow: a server ahead of us
        {{2027, 1, 1}, "Jan  3 00:05", "1/3/26 00:05"},
        {{2027, 1, 1}, "jul 10 12:00", "7/10/26 12:00"},
        {{2026, 12, 31}, "Dec 31 23:59", "12/31/26 23:59"},
        {{2026, 12, 31}, "Jan  1 00:05", "1/1/26 00:05"},
        {{2028, 3, 1}, "Feb 29 10:00", "2/29/28 10:00"},       // a leap day of this year
    };
    for (const Row &r : rows) {
        const TClockAt clock(QDateTime(r.today, QTime(12, 0)));
        EXPECT_EQ(MonthDateToText(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
    }
}

TEST(ListParser, DosAndUnixDates)
{
    // empty: the date is unknown
    struct DosRow { const char *date, *time, *out; } dosRows[] = {
        {"12-25-98", "10:30AM", "12/25/98 10:30 AM"},
        {"12-25-2020", "9:05pm", "12/25/2020 9:05 PM"},
        {"12-25-98", "14:30", "12/25/98 14:30"},
        {"1-2", "9", ""},
        {"12-25-98", "", ""},
        {"ab-cd-ef", "10:30AM", ""},
        {"12-25-98", "10:30XM", ""},
    };
    for (const DosRow &r : dosRows)
        EXPECT_EQ(DosDateToText(QString::fromUtf8(r.date), QString::fromUtf8(r.time)), QString::fromUtf8(r.out)) << r.date;
    struct Row { const char *in, *out; } rows[] = {
        {"900000000", "07/09/98 16:00"},
        {"0", "01/01/70 00:00"},
        {"-86400", "12/31/69 00:00"},
        {"", "1/1/80 12:00"},
        {"12x", "1/1/80 12:00"},
        {"99999999999999999999", "1/1/80 12:00"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(UnixTimeToText(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
}
