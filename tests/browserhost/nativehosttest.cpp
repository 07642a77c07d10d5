/*
 * Checks the native messaging host in memory, with no browser and no velmdi. Bytes go in through
 * Feed and Finish, and framed answers come out. Two seams stand in for velmdi: Send collects each
 * command line and StartVelmdi decides whether a start works. A parameterised table feeds one
 * frame stream per row and compares both the answers and the lines sent. Further tests cover
 * starting velmdi, refusing unknown senders, and how TBrowserRequest turns checked JSON into one
 * command line and reads it back.
 */
#include "browserhost/nativehost.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QByteArray Framed(const QByteArray &json)
{
    return TNativeFrameReader::Frame(json);
}

// A bare 4-byte length prefix, copied from memory in the machine's byte order, with no body after
// it; rows use it to claim lengths the stream never delivers, such as MaxMessage + 1 (1048577) or
// 0xffffffff.
QByteArray Header(quint32 length)
{
    return QByteArray(reinterpret_cast<const char *>(&length), sizeof length);
}

// The answers in a stream of frames, each as compact JSON.
QStringList Answers(QByteArray bytes)
{
    QStringList answers;
    TNativeFrameReader reader;
    reader.Feed(bytes);
    // Reads until the reader stops returning whole messages; the Pending check below then fails
    // the test if the host wrote a partial frame or stray bytes after its last answer.
    for (auto frame = reader.Next(); frame.Status == TNativeFrameReader::TStatus::Message; frame = reader.Next())
        answers << QString::fromUtf8(frame.Body);
    EXPECT_FALSE(reader.Pending());
    return answers;
}

const QString Ok = QStringLiteral(R"({"ok":true})");
QString Refused(const QString &error)
{
    return QStringLiteral(R"({"error":"%1","ok":false})").arg(error);
}

struct TRow
{
    const char *Name;
    QByteArray Input;
    QStringList Answers;
    QStringList Lines;   // what velmdi was sent
};

class NativeHostTable : public ::testing::TestWithParam<TRow>
{
};

TEST_P(NativeHostTable, AnswersEachFrameAndSendsOnlyCheckedRequests)
{
    const TRow &row = GetParam();
    QStringList lines;
    TNativeHost::TSeams seams;
    seams.Send = [&lines](const QString &line) {
        lines << line;
        return true;
    };
    seams.StartVelmdi = [] { return true; };
    // 4096 bounds the line the host may send; the LineLongerThanTheSocketTakes row builds a URL of
    // over 5000 characters, so its line exceeds this and the request is refused.
    seams.MaxLine = 4096;
    // true admits the sender, the opposite of what RefusesEverythingFromAnUnknownSender passes;
    // 1.2 is the version echoed in each ping answer.
    TNativeHost host(seams, true, QStringLiteral("1.2"));
    // fed in two pieces cut in the middle: a frame may arrive in parts
    const qsizetype half = row.Input.size() / 2;
    QByteArray out = host.Feed(row.Input.left(half));
    out += host.Feed(row.Input.mid(half));
    // Finish reports what the stream left unfinished: TruncatedBody promises 100 bytes but carries
    // 15, and TruncatedHeader sends 2 of the 4 length bytes, so each ends with the cut-short
    // refusal.
    out += host.Finish();
    EXPECT_EQ(Answers(out).join('\n').toStdString(), row.Answers.join('\n').toStdString());
    EXPECT_EQ(lines.join('\n').toStdString(), row.Lines.join('\n').toStdString());
}

// In the AddOne line the fragment is gone and the space shows as %2520, a %20 whose percent sign
// is encoded again; the filename loses its path parts and leading dot, and the description's line
// break becomes a space.
const QByteArray GoodAdd = R"({"type":"add","url":"https://example.org/files/big file.iso#top","referrer":"https://example.org/page",
    "cookies":"sid=1","filename":"../../.bashrc","size":20971520,"description":"Files\npage","queue":true})";

// An ADD line holds the queue flag (1 or 0), the size or -1 when absent, then url, referrer,
// filename and description. Each text field is written as = plus its percent-encoded value, so an
// empty field is still one word. Rows also show a list dropping duplicate and non-http/ftp links,
// and a bad frame not stopping the frames after it.
INSTANTIATE_TEST_SUITE_P(
    Rows, NativeHostTable,
    ::testing::Values(
        TRow{"Ping", Framed(R"({"type":"ping"})"), {R"({"ok":true,"velmdi":true,"version":"1.2"})"}, {"VEL_BROWSER_PING"}},
        TRow{"AddOne", Framed(GoodAdd), {Ok},
             {"VEL_BROWSER_ADD 1 20971520 =https%3A%2F%2Fexample.org%2Ffiles%2Fbig%2520file.iso "
              "=https%3A%2F%2Fexample.org%2Fpage =bashrc =Files%20page"}},
        TRow{"AddWithoutOptionalFields", Framed(R"({"type":"add","url":"ftp://h.example/a.zip"})"), {Ok},
             {"VEL_BROWSER_ADD 0 -1 =ftp%3A%2F%2Fh.example%2Fa.zip = = ="}},
        TRow{"ReferrerOfAnotherSchemeIsDropped",
             Framed(R"({"type":"add","url":"http://h.example/a.zip","referrer":"chrome-extension://x/p.html"})"), {Ok},
             {"VEL_BROWSER_ADD 0 -1 =http%3A%2F%2Fh.example%2Fa.zip = = ="}},
        TRow{"ScriptUrlRefused", Framed(R"j({"type":"add","url":"javascript:alert(1)"})j"),
             {Refused("Only http, https and ftp URLs can be downloaded: javascript:alert(1)")}, {}},
        TRow{"FileUrlRefused", Framed(R"({"type":"add","url":"file:///etc/passwd"})"),
             {Refused("Only http, https and ftp URLs can be downloaded: file:///etc/passwd")}, {}},
        TRow{"UrlWithLineBreakRefused", Framed(R"({"type":"add","url":"http://h.example/a\nVEL_START_FTPCLI 1"})"),
             {Refused("Only http, https and ftp URLs can be downloaded: http://h.example/a\\nVEL_START_FTPCLI 1")}, {}},
        TRow{"UrlOfWrongType", Framed(R"({"type":"add","url":5})"), {Refused("A field has the wrong type: url")}, {}},
        TRow{"SizeOfWrongType", Framed(R"({"type":"add","url":"http://h.example/a","size":"big"})"),
             {Refused("A field has the wrong type: size")}, {}},
        TRow{"LinkListKeepsDownloadableLinksOnce",
             Framed(R"j({"type":"addList","urls":["http://h.example/1.zip","mailto:a@b","ftp://h.example/2",
                 "http://h.example/1.zip","javascript:void(0)"],"referrer":"http://h.example/","description":"Links"})j"),
             {Ok},
             {"VEL_BROWSER_LIST =http%3A%2F%2Fh.example%2F =Links =http%3A%2F%2Fh.example%2F1.zip =ftp%3A%2F%2Fh.example%2F2"}},
        TRow{"LinkListWithoutDownloadableLinks", Framed(R"({"type":"addList","urls":["mailto:a@b"]})"),
             {Refused("No http, https or ftp links to download")}, {}},
        TRow{"LinkListNotAnArray", Framed(R"({"type":"addList","urls":"http://h.example/"})"),
             {Refused("A field has the wrong type: urls")}, {}},
        TRow{"UnknownRequest", Framed(R"({"type":"format-disk"})"), {Refused("Unknown request: format-disk")}, {}},
        TRow{"NotJson", Framed("{type: ping"), {Refused("The message is not valid JSON: unterminated object")}, {}},
        TRow{"JsonButNotAnObject", Framed(R"(["ping"])"), {Refused("The message is not a JSON object")}, {}},
        TRow{"EmptyFrame", Framed(""), {Refused("The message is not valid JSON: illegal value")}, {}},
        TRow{"TwoFramesInOneRead", Framed(R"({"type":"ping"})") + Framed(R"({"type":"nope"})"),
             {R"({"ok":true,"velmdi":true,"version":"1.2"})", Refused("Unknown request: nope")}, {"VEL_BROWSER_PING"}},
        // the oversize body is skipped, so the request after it is still read
        TRow{"OversizeThenPing",
             Header(TNativeFrameReader::MaxMessage + 1) + QByteArray(TNativeFrameReader::MaxMessage + 1, 'x')
                 + Framed(R"({"type":"ping"})"),
             {Refused("The message is longer than 1 MiB (1048577 bytes)"), R"({"ok":true,"velmdi":true,"version":"1.2"})"},
             {"VEL_BROWSER_PING"}},
        TRow{"HugeLengthWithoutBody", Header(0xffffffffu), {Refused("The message is longer than 1 MiB (4294967295 bytes)"),
             Refused("The message was cut short")}, {}},
        TRow{"TruncatedBody", Header(100) + R"({"type":"ping"})", {Refused("The message was cut short")}, {}},
        TRow{"TruncatedHeader", QByteArray("\x05\x00", 2), {Refused("The message was cut short")}, {}},
        TRow{"LineLongerThanTheSocketTakes",
             Framed(R"({"type":"add","url":"http://h.example/)" + QByteArray(5000, 'a') + R"("})"),
             {Refused("Too many or too long links for one request")}, {}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(NativeHost, StartsVelmdiWhenNoneListensAndConfirmsOnlyWhatItTook)
{
    const QByteArray add = Framed(R"({"type":"add","url":"http://h.example/a.zip"})");
    const QByteArray ping = Framed(R"({"type":"ping"})");
    // Runs once with a start that works and once with one that fails; Send succeeds only after a
    // working start, so the add gets Ok only when velmdi took the line.
    for (const bool starts : {true, false}) {
        bool running = false;
        int startCalls = 0;
        TNativeHost::TSeams seams;
        seams.Send = [&running](const QString &) { return running; };
        seams.StartVelmdi = [&] {
            ++startCalls;
            running = starts;
            return starts;
        };
        TNativeHost host(seams, true, QStringLiteral("1.2"));
        // a ping only asks: it starts nothing
        EXPECT_EQ(Answers(host.Feed(ping)), QStringList{R"({"ok":true,"velmdi":false,"version":"1.2"})"});
        EXPECT_EQ(startCalls, 0);
        // Send fails with nothing running, so the add makes the single StartVelmdi call; when that
        // start fails the host refuses instead of confirming.
        EXPECT_EQ(Answers(host.Feed(add)),
                  QStringList{starts ? Ok : Refused("velmdi could not be reached or started")});
        EXPECT_EQ(startCalls, 1);
    }
}

TEST(NativeHost, RefusesEverythingFromAnUnknownSender)
{
    // Chromium passes the caller's origin as the only argument, while Firefox passes the manifest
    // path followed by the extension id; any other id, an unknown single argument or no arguments
    // are not allowed.
    EXPECT_TRUE(TNativeHost::SenderAllowed({"chrome-extension://" + TNativeHost::ChromiumExtensionId + "/"}));
    EXPECT_TRUE(TNativeHost::SenderAllowed({"/usr/lib/mozilla/native-messaging-hosts/velmora.downloads.json",
                                            TNativeHost::FirefoxExtensionId}));
    EXPECT_FALSE(TNativeHost::SenderAllowed({"chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/"}));
    EXPECT_FALSE(TNativeHost::SenderAllowed({"other@example.org"}));
    EXPECT_FALSE(TNativeHost::SenderAllowed({}));

    bool sent = false;
    TNativeHost::TSeams seams;
    seams.Send = [&sent](const QString &) { return sent = true; };
    seams.StartVelmdi = [] { return true; };
    // Built with false, so even a valid add is refused and Send is never called.
    TNativeHost host(seams, false, QStringLiteral("1.2"));
    EXPECT_EQ(Answers(host.Feed(Framed(GoodAdd))), QStringList{Refused("This host serves only the Velmora extension")});
    EXPECT_FALSE(sent);
}

// velmdi reads the line back into the request the host checked; a line written by some other
// process of the user passes the same checks.
TEST(BrowserRequest, LineReadsBackAndForeignLinesAreChecked)
{
    const TParsedBrowserRequest parsed = TBrowserRequest::Parse(GoodAdd);
    ASSERT_EQ(parsed.Error, TBrowserRequest::TError::None);
    // Line is the message name followed by space-separated fields, so the first word and the rest
    // are what FromMessage takes; the result must equal the request Parse produced.
    QStringList words = parsed.Request.Line().split(' ');
    const QString name = words.takeFirst();
    EXPECT_EQ(TBrowserRequest::FromMessage(name, words), parsed.Request);

    const QString list = TBrowserRequest::Parse(R"({"type":"addList","urls":["http://a.example/x y"]})").Request.Line();
    words = list.split(' ');
    EXPECT_EQ(TBrowserRequest::FromMessage(words.takeFirst(), words)->Urls, QStringList{"http://a.example/x%20y"});

    // FromMessage checks as Parse does: a file URL, a queue flag of 2, or a list field lacking its
    // = prefix each give no request.
    EXPECT_FALSE(TBrowserRequest::FromMessage("VEL_BROWSER_ADD", {"1", "-1", "=file%3A%2F%2F%2Fetc%2Fpasswd", "=", "=", "="}));
    EXPECT_FALSE(TBrowserRequest::FromMessage("VEL_BROWSER_ADD", {"2", "-1", "=http%3A%2F%2Fa.example%2F", "=", "=", "="}));
    EXPECT_FALSE(TBrowserRequest::FromMessage("VEL_BROWSER_LIST", {"=", "=", "http://a.example/"}));
    // Decoded, this filename field is ../../x, which FromMessage cuts to x as SafeFileName would.
    const auto renamed = TBrowserRequest::FromMessage("VEL_BROWSER_ADD", {"0", "5", "=http%3A%2F%2Fa.example%2F", "=",
                                                                           "=..%2F..%2Fx", "="});
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->FileName, "x");
}

TEST(BrowserRequest, SuggestedFileNamesLoseTheirPathParts)
{
    const struct
    {
        QString Suggested, Safe;
    } rows[] = {
        {"report.pdf", "report.pdf"},
        {"/etc/cron.d/job", "job"},
        {"..\\..\\Windows\\evil.exe", "evil.exe"},
        {"..", ""},
        {".hidden", "hidden"},
        {"a\nb\tc.zip", "a b c.zip"},
        {"dir/", ""},
        {"  spaced .iso ", "spaced .iso"},
    };
    // Both slash kinds end a path part, a bare .. or a trailing slash leaves nothing, one leading
    // dot goes, line breaks and tabs become spaces and outer spaces are trimmed.
    for (const auto &row : rows)
        EXPECT_EQ(TBrowserRequest::SafeFileName(row.Suggested), row.Safe) << qPrintable(row.Suggested);
}

} // namespace
