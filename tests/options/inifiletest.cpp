#include "options/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAllBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct TParseCase
{
    const char *What;
    QByteArray Text;
    const char *Section;
    const char *Key;
    const char *Expected;   // nullptr: the key is missing
};

} // namespace

TEST(IniFile, ParsesLinesAsTheSystemReaderDoes)
{
    const QByteArray huge(2 * 1024 * 1024, 'x');
    const TParseCase cases[] = {
        {"plain", "[Options]\nkey=value\n", "Options", "key", "value"},
        {"blanks around names and values, CR LF", "[Options]\r\n  key  =  spaced value  \r\n", "options", "KEY", "spaced value"},
        {"section name holding ]", "[a]b]\nk=v\n", "a]b", "k", "v"},
        {"value holding =", "[s]\nk=a=b\n", "s", "k", "a=b"},
        {"key before any section", "k=v\n[s]\n", "s", "k", nullptr},
        {"comment line", "[s]\n;k=v\n", "s", "k", nullptr},
        {"first of two spellings wins", "[s]\nk=first\nK=second\n", "s", "k", "first"},
        {"line without =", "[s]\nnoequals\n", "s", "noequals", nullptr},
        {"empty value is a value", "[s]\nk=\n", "s", "k", ""},
        {"unclosed section header", "[s\nk=v", "s", "k", "v"},
        {"repeated section adds to the first", "[s]\na=1\n[t]\nx=0\n[S]\nb=2\n", "s", "b", "2"},
        {"line over the limit is skipped, the next is read", "[s]\nbig=" + huge + "\nk=v\n", "s", "k", "v"},
        {"the over-long line itself is gone", "[s]\nbig=" + huge + "\nk=v\n", "s", "big", nullptr},
        {"binary noise around a good line", QByteArray("[s]\n\0\xff\xfe\x01=\xff\nk=v\n\xc3", 16), "s", "k", "v"},
    };
    for (const TParseCase &c : cases) {
        TIniFile ini(QStringLiteral("/nonexistent/velmdi.ini"));
        ini.LoadBytes(c.Text);
        const QString section = QString::fromUtf8(c.Section), key = QString::fromUtf8(c.Key);
        EXPECT_EQ(ini.ValueExists(section, key), c.Expected != nullptr) << c.What;
        if (c.Expected)
            EXPECT_EQ(ini.ReadString(section, key, QStringLiteral("def")), QString::fromUtf8(c.Expected)) << c.What;
        else
            EXPECT_EQ(ini.ReadString(section, key, QStringLiteral("def")), QStringLiteral("def")) << c.What;
    }
}

TEST(IniFile, TypedReadsFallBackToTheDefault)
{
    struct TCase { const char *Text; int Int; bool Bool; double Float; };
    // Defaults used below: 7, true for the bool, 2.5
    const TCase cases[] = {
        {"True", 7, true, 2.5},      {"false", 7, false, 2.5},   {"FALSE", 7, false, 2.5},
        {"1", 1, true, 1},           {"0", 0, false, 0},         {"-12", -12, true, -12},
        {"0x1F", 31, true, 2.5},     {"yes", 7, true, 2.5},      {"", 7, true, 2.5},
        {"3.25", 7, true, 3.25},     {"12abc", 7, true, 2.5},    {"99999999999", 7, true, 99999999999.0},
    };
    for (const TCase &c : cases) {
        TIniFile ini(QStringLiteral("/nonexistent/velmdi.ini"));
        ini.LoadBytes(QByteArray("[s]\nk=") + c.Text + "\n");
        EXPECT_EQ(ini.ReadInteger("s", "k", 7), c.Int) << c.Text;
        EXPECT_EQ(ini.ReadBool("s", "k", true), c.Bool) << c.Text;
        EXPECT_DOUBLE_EQ(ini.ReadFloat("s", "k", 2.5), c.Float) << c.Text;
    }
    TIniFile ini(QStringLiteral("/nonexistent/velmdi.ini"));
    EXPECT_EQ(ini.ReadInteger("s", "missing", 5), 5);
    EXPECT_FALSE(ini.ReadBool("s", "missing", false));
    EXPECT_EQ(ini.ReadString("s", "missing"), QString());
}

TEST(IniFile, WritesKeepTheFirstSpellingAndRoundTripThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/velmdi.ini");   // missing directory is created
    {
        TIniFile ini(path);
        ini.WriteString("options", "Descname_Text", "files.bbs");
        ini.WriteBool("Options", "WatchDialup_Checked", false);
        ini.WriteInteger("OPTIONS", "DESCNAME_TEXT", 5);   // same key, other spelling
        ini.WriteFloat("Queue", "ratio", 0.1);
        ini.WriteBool("Queue", "ClipView_Enabled", true);
        ini.WriteString("Queue", "multi", "line1\r\nline2");
        ini.WriteString("Queue", "a=b", "refused");
        ini.WriteString("Queue", "[x", "refused");
        ini.WriteString("Queue", "  ", "refused");
        ASSERT_TRUE(ini.UpdateFile());
    }
    EXPECT_EQ(ReadAll(path), QByteArray("[options]\nDescname_Text=5\nWatchDialup_Checked=False\n\n"
                                         "[Queue]\nratio=0.1\nClipView_Enabled=True\nmulti=line1  line2\n"));
    TIniFile again(path);
    EXPECT_EQ(again.ReadInteger("Options", "descname_text"), 5);
    EXPECT_DOUBLE_EQ(again.ReadFloat("queue", "RATIO"), 0.1);
    EXPECT_TRUE(again.ReadBool("QUEUE", "clipview_enabled"));
    EXPECT_EQ(again.ReadSections(), QStringList({"options", "Queue"}));
    EXPECT_EQ(again.ReadSection("queue"), QStringList({"ratio", "ClipView_Enabled", "multi"}));
}

TEST(IniFile, DeleteAndEraseTakeEffectInTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velmdi.ini");
    WriteAllBytes(path, "[a]\nx=1\ny=2\n[b]\nz=3\n");
    {
        TIniFile ini(path);
        ini.DeleteKey("A", "X");
        ini.EraseSection("B");
        ini.DeleteKey("nothere", "x");
        EXPECT_FALSE(ini.ValueExists("a", "x"));
        EXPECT_FALSE(ini.SectionExists("b"));
        EXPECT_TRUE(ini.SectionExists("A"));
    }   // the destructor writes what is pending
    EXPECT_EQ(ReadAll(path), QByteArray("[a]\ny=2\n"));
}

TEST(IniFile, ListsUseCountAndItems)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velmdi.ini");
    {
        TIniFile ini(path);
        ini.WriteList("proxies.HTTPQNoProxy_Lines", {"a.example", "", "c.example"});
        ini.WriteList("proxies.FTPQNoProxy_Lines", {"old1", "old2"});
        ini.WriteList("proxies.FTPQNoProxy_Lines", {});   // shorter list leaves no stale items
        ASSERT_TRUE(ini.UpdateFile());
    }
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadList("PROXIES.httpqnoproxy_lines"), QStringList({"a.example", "", "c.example"}));
    EXPECT_EQ(ini.ReadSection("proxies.HTTPQNoProxy_Lines"), QStringList({"Count", "Item0", "Item1", "Item2"}));
    EXPECT_EQ(ini.ReadSection("proxies.FTPQNoProxy_Lines"), QStringList({"Count"}));
    EXPECT_TRUE(ini.ReadList("proxies.FTPQNoProxy_Lines").isEmpty());
    EXPECT_TRUE(ini.ReadList("no such section").isEmpty());

    // Check lists have no count; a count past what the section holds is not believed.
    ini.LoadBytes("[Options\\ToptionsWndLogChecks]\nItem0=1\nItem1=0\nItem2=1\nItem4=1\n"
                  "[damaged]\nCount=2000000000\nItem0=x\n");
    EXPECT_EQ(ini.ReadList("options\\toptionswndlogchecks"), QStringList({"1", "0", "1"}));
    EXPECT_EQ(ini.ReadList("damaged"), QStringList({"x", ""}));
}

TEST(IniFile, TwoHoldersOfOneFileKeepEachOthersChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velmdi.ini");
    TIniFile queue(path), main(path);
    queue.WriteInteger("Queue", "DlActive_Value", 3);
    main.WriteString("mainwnd", "Sessionname_Text", "s.vel");
    ASSERT_TRUE(queue.UpdateFile());
    ASSERT_TRUE(main.UpdateFile());
    TIniFile check(path);
    EXPECT_EQ(check.ReadInteger("Queue", "DlActive_Value"), 3);
    EXPECT_EQ(check.ReadString("mainwnd", "Sessionname_Text"), "s.vel");
    EXPECT_EQ(main.ReadInteger("Queue", "DlActive_Value"), 3);   // the writer now sees the merged file
}

TEST(IniFile, FailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velmdi.ini");
    const QByteArray old = "[s]\nk=old\n";
    WriteAllBytes(path, old);

    // A file size limit makes the write fail even for root.
    TIniFile ini(path);
    ini.WriteString("s", "k", QString(4096, QLatin1Char('n')));
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = ini.UpdateFile();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"velmdi.ini"}));   // no temp file left

    // The change is still pending and lands at the next chance.
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_EQ(TIniFile(path).ReadString("s", "k").size(), 4096);

    // A directory in the file's place cannot be replaced.
    const QString blocked = dir.filePath("blocked.ini");
    ASSERT_TRUE(QDir().mkpath(blocked + "/inner"));
    TIniFile other(blocked);
    other.WriteString("s", "k", "v");
    EXPECT_FALSE(other.UpdateFile());
    EXPECT_TRUE(QFileInfo(blocked + "/inner").isDir());
}
