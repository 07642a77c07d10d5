/*
 * Tests the incremental HTML link scanner and the file reader built on it. A TLinkScanner is given
 * the page's base directory and fed raw bytes in pieces of any size. Links then returns the
 * absolute links it found, sorted and each listed once, and BaseUrl derives that directory from a
 * page URL. ExtractLinks reads a file through a scanner, returns no value for a missing file, and
 * leaves the shared TLinkParseProgress counters at zero when done.
 */
#include "links/extractlinks.h"
#include "links/linkscanner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every relative case below resolves against this directory.
const QString Base = QStringLiteral("http://h.test/dir/");

// Feeds the whole page in one piece.
QStringList Scan(const QByteArray &page)
{
    TLinkScanner scanner(Base);
    scanner.Feed(page.constData(), page.size());
    return scanner.Links();
}

// One table row: a description for failure messages, the page bytes, and the expected links in
// sorted order.
struct TPageCase
{
    const char *What;
    const char *Page;
    QStringList Links;
};

} // namespace

TEST(LinkScanner, FindsTheLinksOfATag)
{
    // Worked cases: "#top" loses its fragment and resolves to the directory itself. "mailto:"
    // comes back as "MAILTO:". "//cdn.test" takes the http scheme of the base. Of src and lowsrc
    // in one tag, only the first is taken.
    const TPageCase cases[] = {
        {"quoted relative href", R"(<a href="page.html">x</a>)", {"http://h.test/dir/page.html"}},
        {"root-relative value, unquoted attribute after it",
         R"(<a href="/top/a.zip" class=big>)", {"http://h.test/top/a.zip"}},
        {"absolute value keeps its own host", R"(<a href="ftp://f.test/pub/x.tgz">)", {"ftp://f.test/pub/x.tgz"}},
        {"protocol-relative takes the page's scheme", R"(<script src="//cdn.test/s.js"></script>)",
         {"http://cdn.test/s.js"}},
        {"mailto in single quotes", R"(<a href='mailto:me@h.test'>)", {"MAILTO:me@h.test"}},
        {"fragment cut off", R"(<a href="http://o.test/p.html#part">)", {"http://o.test/p.html"}},
        {"value that is only a fragment names the page's directory", R"(<a href="#top">)", {"http://h.test/dir/"}},
        {"unquoted src as the last attribute", "<img alt=x src=pic.gif>", {"http://h.test/dir/pic.gif"}},
        {"background attribute is no link", R"(<body background="bg.gif">)", {}},
        {"upper-case attribute", R"(<A HREF="UP.HTML">)", {"http://h.test/dir/UP.HTML"}},
        {"attribute names ending in src count", "<img lowsrc=low.gif>", {"http://h.test/dir/low.gif"}},
        {"only the first link attribute of a tag", R"(<img src="a.gif" lowsrc="b.gif">)", {"http://h.test/dir/a.gif"}},
        {"blanks around the equals sign", "<a href = \"spaced.html\" >", {"http://h.test/dir/spaced.html"}},
        {"equals sign at the end of the name", "<a href= spaced.html>", {"http://h.test/dir/spaced.html"}},
        {"attribute without a value names nothing", "<a href>x</a>", {}},
        {"empty value names nothing", R"(<a href="">)", {}},
        {"tag over several lines", "<a\r\nclass=x\nhref=\"lines.html\"\r\n>", {"http://h.test/dir/lines.html"}},
        {"tab between attributes", "<a\thref=tab.html>", {"http://h.test/dir/tab.html"}},
        {"other schemes are kept as they are", R"x(<a href="javascript:go()">)x", {"javascript:go()"}},
        {"a URL in the query is still a relative link", R"(<a href="go?to=http://x.test/">)",
         {"http://h.test/dir/go?to=http://x.test/"}},
        {"text before the tag is not part of it", "src=no.gif <a href=yes.html>", {"http://h.test/dir/yes.html"}},
        {"text without any tag counts up to its >", "see src=plain.gif >", {"http://h.test/dir/plain.gif"}},
        {"a tag never closed is ignored", "<a href=open.html", {}},
        {"control characters are refused", "<a href=\"a\x01b.html\">", {}},
        {"same link twice, result sorted", R"(<a href="b.html"><a href="a.html"><a href="b.html">)",
         {"http://h.test/dir/a.html", "http://h.test/dir/b.html"}},
        {"UTF-8 value", "<a href=\"\xc3\xa9t\xc3\xa9.html\">", {QStringLiteral("http://h.test/dir/\u00e9t\u00e9.html")}},
    };
    for (const TPageCase &c : cases)
        EXPECT_EQ(Scan(c.Page), c.Links) << c.What;
}

TEST(LinkScanner, PiecesOfAnySizeGiveTheSameLinks)
{
    // Four links: one.html, two.gif, the mail address, and /three, whose tag holds a line break.
    const QByteArray page = "<html><a href=\"one.html\">1</a>\n<img src=two.gif><a href = 'mailto:x@h.test'>"
                            "<a\nhref=\"/three\"></html>";
    const QStringList whole = Scan(page);
    ASSERT_EQ(whole.size(), 4);
    // Steps of 1 to 7 bytes split tags, attribute names and quoted values at many offsets, so the
    // scanner must carry partial state from one Feed call to the next.
    for (qsizetype step = 1; step <= 7; ++step) {
        TLinkScanner scanner(Base);
        for (qsizetype at = 0; at < page.size(); at += step)
            scanner.Feed(page.constData() + at, std::min(step, page.size() - at));
        EXPECT_EQ(scanner.Links(), whole) << "pieces of " << step;
    }
}

TEST(LinkScanner, BaseUrlIsThePagesDirectory)
{
    // The base keeps everything up to the last slash of the path. Query and fragment are set aside
    // first, so slashes inside them do not count, and a bare host gains a trailing slash.
    const std::pair<const char *, const char *> cases[] = {
        {"http://h.test/dir/page.html", "http://h.test/dir/"},
        {"http://h.test/dir/", "http://h.test/dir/"},
        {"http://h.test", "http://h.test/"},
        {"http://h.test:8080/a/b/c", "http://h.test:8080/a/b/"},
        {"http://h.test/p.php?u=a/b#c/d", "http://h.test/"},
        {"ftp://f.test/pub/index.html", "ftp://f.test/pub/"},
    };
    for (const auto &[page, base] : cases)
        EXPECT_EQ(TLinkScanner::BaseUrl(page), base) << page;
}

TEST(ExtractLinks, ReadsTheFileInBlocksAndResetsProgress)
{
    QTemporaryDir dir;
    // a tag across the reader's block boundary, and a word longer than any link may be
    QByteArray page(64 * 1024 - 5, ' ');
    page += "<a href=\"across.html\">";
    // This value is MaxWord + 10 bytes long and yields no link, yet scanning resumes and the img
    // tag after it still counts.
    page += "<a href=" + QByteArray(TLinkScanner::MaxWord + 10, 'x') + ">";
    page += "<img src=after.gif>";
    QFile file(dir.filePath("page.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(page);
    file.close();

    const auto links = ExtractLinks(file.fileName(), Base);
    ASSERT_TRUE(links);
    EXPECT_EQ(*links, QStringList({"http://h.test/dir/across.html", "http://h.test/dir/after.gif"}));
    // The progress counters are static and read zero once the call returns.
    EXPECT_EQ(TLinkParseProgress::Total, 0);
    EXPECT_EQ(TLinkParseProgress::Position, 0);

    // A missing file gives no value, rather than an empty list.
    EXPECT_FALSE(ExtractLinks(dir.filePath("missing.html"), Base));
}
