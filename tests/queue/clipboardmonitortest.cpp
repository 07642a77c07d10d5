#include "queue/clipboardmonitor.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

struct TClipCase
{
    const char *Question;
    const char *Copied;
    const char *Offered;   // nullptr: the dialog does not open
};

class ClipboardMonitorTest : public ::testing::Test
{
protected:
    ClipboardMonitorTest() : Monitor([this](const QString &url) { return Queued.contains(url); })
    {
        Monitor.SetEnabled(true);
    }
    QString Offer(const std::optional<QString> &text)
    {
        return Monitor.ClipViewChange(text).value_or(QStringLiteral("<none>"));
    }
    QSet<QString> Queued;
    TClipboardMonitor Monitor;
};

TEST_F(ClipboardMonitorTest, OneCopiedText)
{
    const TClipCase cases[] = {
        {"plain http address?", "http://host/a.zip", "http://host/a.zip"},
        {"scheme in capitals?", "FTP://host/pub/a.zip", "FTP://host/pub/a.zip"},
        {"www. host gets http://?", "www.host.org/a.zip", "http://www.host.org/a.zip"},
        {"WWW in capitals too?", "WWW.HOST.ORG", "http://WWW.HOST.ORG"},
        {"ftp. host gets ftp://?", "ftp.host.org/pub/", "ftp://ftp.host.org/pub/"},
        {"Ftp. in mixed case?", "Ftp.host.org", "ftp://Ftp.host.org"},
        {"ftps and ftpes stay as they are?", "ftps://host/a.zip", "ftps://host/a.zip"},
        {"FTPES in capitals?", "FTPES://host/a.zip", "FTPES://host/a.zip"},
        {"plain text?", "see you at noon", nullptr},
        {"another scheme?", "mailto:someone@host.org", nullptr},
        {"https address?", "HTTPS://host/a.zip", "HTTPS://host/a.zip"},
        {"address inside a sentence?", "get http://host/a.zip", nullptr},
        {"empty clipboard text?", "", nullptr},
        // only a URL with a host is offered
        {"words after ftp?", "ftp is down", nullptr},
        {"words after www?", "www is slow today", nullptr},
        {"a scheme and no host?", "http://", nullptr},
        {"a scheme and a path only?", "ftp:///pub/a.zip", nullptr},
        {"blanks around the address?", "  http://host/a.zip\r\n", "http://host/a.zip"},
        {"an IPv6 host?", "http://[::1]:8080/a.zip", "http://[::1]:8080/a.zip"},
        // one candidate per line: the first address is offered
        {"a list of addresses?", "notes\nhttp://host/a.zip\nhttp://host/b.zip", "http://host/a.zip"},
        {"no line an address?", "ftp is down\nsee you at noon", nullptr},
    };
    for (const TClipCase &c : cases) {
        TClipboardMonitor monitor([](const QString &) { return false; });
        monitor.SetEnabled(true);
        const auto offered = monitor.ClipViewChange(QString::fromUtf8(c.Copied));
        if (c.Offered)
            EXPECT_EQ(offered.value_or("<none>").toStdString(), c.Offered) << c.Question;
        else
            EXPECT_FALSE(offered.has_value()) << c.Question << " offered " << offered->toStdString();
    }
}

TEST_F(ClipboardMonitorTest, RepeatsOpenNothing)
{
    EXPECT_EQ(Offer(QStringLiteral("http://host/a.zip")), "http://host/a.zip");
    // the same copy again (or a cancelled dialog followed by the same copy) opens nothing
    EXPECT_EQ(Offer(QStringLiteral("http://host/a.zip")), "<none>");
    // a picture on the clipboard neither opens nor forgets the last text
    EXPECT_EQ(Offer(std::nullopt), "<none>");
    EXPECT_EQ(Offer(QStringLiteral("http://host/a.zip")), "<none>");
    // a different text in between makes the first one new again
    EXPECT_EQ(Offer(QStringLiteral("www.other.org")), "http://www.other.org");
    EXPECT_EQ(Offer(QStringLiteral("http://host/a.zip")), "http://host/a.zip");
    EXPECT_EQ(Monitor.LastClipboardText(), "http://host/a.zip");
}

TEST_F(ClipboardMonitorTest, QueuedAddressesAndSwitchedOffMonitorOpenNothing)
{
    Queued << QStringLiteral("http://www.host.org/a.zip");
    // the prefixed form is what is looked up in the queue
    EXPECT_EQ(Offer(QStringLiteral("www.host.org/a.zip")), "<none>");
    // the queue compares exactly: another letter case is another job
    EXPECT_EQ(Offer(QStringLiteral("http://www.HOST.org/a.zip")), "http://www.HOST.org/a.zip");

    // a queued line makes way for the next one
    EXPECT_EQ(Offer(QStringLiteral("http://www.host.org/a.zip\nhttp://host/c.zip")), "http://host/c.zip");

    Monitor.SetEnabled(false);
    EXPECT_EQ(Offer(QStringLiteral("http://host/b.zip")), "<none>");
    Monitor.SetEnabled(true);
    EXPECT_EQ(Offer(QStringLiteral("http://host/b.zip")), "http://host/b.zip");
}

} // namespace
