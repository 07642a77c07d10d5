/*
 * Tests the description file kept per download folder, named files.bbs unless the descname_text
 * setting names another, and holding one "name description [url]" line per file.
 * TQueue::ModifyDesc adds, replaces or drops a file's line and deletes the description file once
 * it holds none, while TDescFile::Descriptions parses such a file into descriptions keyed by
 * case-folded name. Names with a blank are written in quotes, and every line ModifyDesc writes
 * ends in CRLF.
 */
#include "queuefixture.h"
#include "platform/descfile.h"

namespace {

using DescFileTest = QueueTest;

// Only the name part of a path is written, the directory is taken with or without a trailing
// slash, and a description's line breaks are removed: "new\r\ntext\x07!" is written as "newtext
// !".
TEST_F(DescFileTest, LinesAreReplacedByNameWithoutCaseOrAppended)
{
    const QString dir = Dir();
    // A file with mixed line endings, a name that only starts with "a.zip", and non-UTF-8 bytes.
    WriteFile("dl/files.bbs", "a.zip.old kept [http://h/a.zip.old]\r\n"
                              "A.ZIP first [http://h/1]\r\n"
                              "other.txt \xE9t\xE9 in Latin-1 [http://h/o]\n"
                              "a.zip second [http://h/2]\r\n");
    Queue->ModifyDesc("a.zip", dir, "new\r\ntext\x07!", "http://h/new");
    Queue->ModifyDesc("/some/where/my file.txt", dir + "/", "spaced", "http://h/s");
    Queue->ModifyDesc("My File.TXT", dir, "again", "http://h/s2");
    // The Latin-1 bytes survive, and the LF-ended line is written back with CRLF.
    EXPECT_EQ(ReadFile(dir + "files.bbs"),
              "a.zip.old kept [http://h/a.zip.old]\r\n"
              "A.ZIP first [http://h/1]\r\n"
              "other.txt \xE9t\xE9 in Latin-1 [http://h/o]\r\n"
              "a.zip newtext ! [http://h/new]\r\n"
              "\"My File.TXT\" again [http://h/s2]\r\n");
}

// An empty descname_text turns descriptions off, so no file is written at all.
TEST_F(DescFileTest, TheSettingNamesTheFileAndEmptyWritesNothing)
{
    QDir().mkpath(Dir());
    QDir().mkpath(Dir("other"));
    Settings->WriteString("options", "descname_text", "index.txt");
    Queue->ModifyDesc("b.bin", Dir(), "d", "http://h/b.bin");
    // The descname_text setting is read afresh by this call, so the new name takes effect at once.
    EXPECT_EQ(ReadFile(Dir() + "index.txt"), "b.bin d [http://h/b.bin]\r\n");

    Settings->WriteString("options", "descname_text", "");
    Queue->ModifyDesc("c.bin", Dir("other"), "d", "http://h/c.bin");
    EXPECT_TRUE(QDir(Dir("other")).isEmpty());
}


// Descriptions strips a trailing " [url]" only when a "]" closes it, takes the first line with
// text for each name, skips lines with no text, and reads quoted names with blanks.
TEST(DescFileReadTest, DescriptionsByName)
{
    const QByteArray content =
        "readme.txt Read me first [http://h/readme.txt]\r\n"
        "README.TXT a second line for the same name [http://h/2]\r\n"   // the first one counts
        "empty.bin    \r\n"                                              // no text: no description
        "empty.bin later text\r\n"
        "\"my file.txt\" spaced name [http://h/s]\n"                     // quoted, with a blank
        "bracket.zip only [half\r\n"                                    // no "]": kept as it stands
        "url-only.zip [http://h/u]\r\n"                                  // nothing before the URL
        "\"unclosed quote.txt text\r\n";
    // The keys are case-folded names, so "README.TXT" and "readme.txt" share one key.
    const QHash<QString, QString> found = TDescFile::Descriptions(content);
    const std::pair<const char *, const char *> cases[] = {
        {"Readme.TXT", "Read me first"},
        {"empty.bin", "later text"},
        {"My File.txt", "spaced name"},
        {"bracket.zip", "only [half"},
        {"url-only.zip", ""},
        {"unclosed", ""},
    };
    for (const auto &[name, description] : cases)
        EXPECT_EQ(found.value(QString::fromUtf8(name).toCaseFolded()), description) << name;
}

TEST_F(DescFileTest, OnlyJobsWithADescriptionHaveALine)
{
    struct TCase
    {
        const char *Question;
        const char *Before;   // nullptr: no description file yet
        const char *Description;
        const char *After;    // nullptr: no description file afterwards
    };
    // The description editor's cases: a blank description drops the file's line, and no line means
    // no description file.
    const TCase cases[] = {
        {"no description, no file: none is made?", nullptr, "", nullptr},
        {"only blanks and line breaks count as none?", nullptr, " \r\n ", nullptr},
        {"a description makes the file?", nullptr, "d", "x.zip d [http://h/x.zip]\r\n"},
        {"a description cleared in the editor drops the line, the others stay?",
         "x.zip old [http://h/x.zip]\r\ny.zip kept [http://h/y]\r\n", "", "y.zip kept [http://h/y]\r\n"},
        {"the last line dropped: the file goes too?", "x.zip old [http://h/x.zip]\r\n", "", nullptr},
        {"no line of that file: the file stays as it is?", "y.zip kept [http://h/y]\n", "", "y.zip kept [http://h/y]\n"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Question);
        const QString dir = Dir("case");
        QDir().mkpath(dir);
        // Each row starts from its own state, with or without a file.
        QFile::remove(dir + "files.bbs");
        if (c.Before)
            WriteFile("case/files.bbs", c.Before);
        // The same name and URL each time, so only the description and the starting file differ.
        Queue->ModifyDesc("x.zip", dir, c.Description, "http://h/x.zip");
        // A file exists afterwards exactly when a result text is expected.
        EXPECT_EQ(QFileInfo::exists(dir + "files.bbs"), c.After != nullptr);
        if (c.After) {
            EXPECT_EQ(ReadFile(dir + "files.bbs"), c.After);
        }
    }
}

} // namespace
