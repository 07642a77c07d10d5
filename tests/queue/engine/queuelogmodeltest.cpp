#include "enginefixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {
const QString Url = QStringLiteral("http://a.test/file.zip");

QString FilterKey(int item) { return QStringLiteral("Item") + QString::number(item); }
const QString kChecks = QStringLiteral("Options\\ToptionsWndLogChecks");
} // namespace

TEST_F(EngineTest, LogLinesByKind)
{
    Engine->SetAutomaticDownloading(false);
    Add(Url);
    Log->Clear();
    struct TCase
    {
        TLogKind Kind;
        int Row;   // of a job's line
        QString Text;
        QString Description;
        int Colour;
        bool Clickable;
    };
    const TCase cases[] = {
        {TLogKind::Error, 0, "Local file(s) not found", "Local file(s) not found", 0xFF0000, false},
        {TLogKind::Normal, 0, "Adding url x,y", "Adding url x,y", TQueueLogModel::WindowText, false},
        {TLogKind::Fatal, 0, "Unable to start download x", "Unable to start download x", 0xFF0080, false},
        {TLogKind::Information, 0, "Autosaving queue", "Autosaving queue", 0x008080, false},
        {TLogKind::JobError, 0, "Data timeout", "[0] Data timeout", 0xFF0000, true},
        {TLogKind::JobNormal, 0, "Starting download", "[0] Starting download", TQueueLogModel::WindowText, true},
        {TLogKind::JobFatal, 0, "550 No such file", "[0] 550 No such file", 0xFF0080, true},
        {TLogKind::JobInformation, -1, "Connecting to not.queued", "[-1] Connecting to not.queued", 0x008080, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(int(c.Kind));
        const int line = Log->rowCount();
        if (IsJobKind(c.Kind))
            Log->JobLine(c.Kind, c.Row, Url, c.Text);
        else
            Log->Addline(c.Kind, c.Text);
        Log->Flush();
        ASSERT_EQ(Log->rowCount(), line + 1);
        const auto cell = [&](int column, int role = Qt::DisplayRole) { return Log->data(Log->index(line, column), role); };
        EXPECT_EQ(cell(2).toString(), c.Description);
        EXPECT_EQ(cell(0, TQueueLogModel::ColourRole).toInt(), c.Colour);
        EXPECT_EQ(cell(0, TQueueLogModel::ClickableRole).toBool(), c.Clickable);
        EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}$").match(cell(0).toString()).hasMatch());
        EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(cell(1).toString()).hasMatch());
        EXPECT_EQ(Log->JobRow(line), c.Clickable && c.Description.startsWith("[0]") ? 0 : -1);
    }
}

// A window's line reaches its job's row by its tag, whatever URL the window works with; the
// plug-ins get the queued URL, a comma and the whole message.
TEST_F(EngineTest, JobLinesKeepTheirWholeMessageAndTellThePluginsTheQueuedUrl)
{
    Engine->SetAutomaticDownloading(false);
    Add("http://h.test/a");
    Add("http://h.test/a,b.zip");
    Engine->startdownload(1);
    ASSERT_EQ(Jobs.size(), 1u);
    QList<std::pair<int, QString>> notices;
    Log->OnLineAdded = [&](TLogKind kind, const QString &text) { notices.append({int(kind), text}); };
    Log->Clear();
    Engine->JobLine(Jobs[0]->Tag(), TLogKind::JobNormal, "Request sent, receiving response");
    EXPECT_EQ(Descriptions(), QStringList{"[1] Request sent, receiving response"});
    EXPECT_EQ(notices, (QList<std::pair<int, QString>>{{5, "http://h.test/a,b.zip,Request sent, receiving response"}}));
}

TEST_F(EngineTest, AWindowWorkingWithTheDecodedUrlLogsUnderItsJob)
{
    Engine->SetAutomaticDownloading(false);
    Add("http://h.test/first.zip");
    Add("http://h.test/100%25%20off.txt");
    Engine->startdownload(1);
    ASSERT_EQ(Jobs.size(), 1u);
    TFakeTransfer &job = *Jobs[0];
    job.FUrl = "http://h.test/100% off.txt";   // what the window works with after decoding
    Log->Clear();
    Engine->JobLine(job.Tag(), TLogKind::JobInformation, "Connecting to h.test");
    Engine->ChangeUrl(job.Tag(), "http://h.test/moved,here.txt");
    job.FUrl = "http://h.test/moved,here.txt";
    Engine->JobLine(job.Tag(), TLogKind::JobError, "Data timeout, retrying");
    Engine->DeleteRows({1});
    EXPECT_EQ(Descriptions(), (QStringList{"[1] Connecting to h.test",
                                           "http://h.test/100%25%20off.txt redirected to http://h.test/moved,here.txt",
                                           "[1] Data timeout, retrying",
                                           "[1] Deleting url: http://h.test/moved,here.txt"}));
}

TEST_F(EngineTest, LogFiltersApplyAtTheNextLineAndPluginsSeeEveryLine)
{
    QList<std::pair<int, QString>> notices;
    Log->OnLineAdded = [&](TLogKind kind, const QString &text) { notices.append({int(kind), text}); };
    // Each kind has its own check box; only that box hides it.
    const int items[8] = {4, 7, 5, 6, 0, 3, 1, 2};
    for (int kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(kind);
        Log->Clear();
        notices.clear();
        Settings->WriteInteger(kChecks, FilterKey(items[kind]), 0);
        for (int k = 0; k < 8; ++k) {
            if (IsJobKind(TLogKind(k)))
                Log->JobLine(TLogKind(k), -1, "http://x.test/", "line");
            else
                Log->Addline(TLogKind(k), "http://x.test/,line");
        }
        Log->Flush();
        EXPECT_EQ(Log->rowCount(), 7);
        for (int line = 0; line < Log->rowCount(); ++line)
            EXPECT_NE(Log->data(Log->index(line, 0), TQueueLogModel::KindRole).toInt(), kind);
        EXPECT_EQ(notices.size(), 8);
        Settings->WriteInteger(kChecks, FilterKey(items[kind]), 1);
    }
}

TEST_F(EngineTest, ABurstOfLinesReachesTheViewsInBatches)
{
    Engine->SetAutomaticDownloading(false);
    Add(Url);
    Log->Clear();
    int insertions = 0;
    QObject::connect(Log.get(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    for (int i = 0; i < 1000; ++i)
        Log->JobLine(TLogKind::JobNormal, 0, Url, "line " + QString::number(i));
    EXPECT_EQ(Log->rowCount(), 1);   // the first line after a quiet spell shows at once
    QElapsedTimer waited;
    waited.start();
    while (Log->rowCount() < 1000 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(Log->rowCount(), 1000);
    EXPECT_EQ(insertions, 2);
    EXPECT_EQ(Log->data(Log->index(999, 2)).toString(), "[0] line 999");
    EXPECT_EQ(Log->JobRow(999), 0);
}

TEST_F(EngineTest, EmptyJobMessageAddsNoLine)
{
    Log->Clear();
    for (const QString &text : {QString(), QStringLiteral("   ")})
        Log->JobLine(TLogKind::JobInformation, 0, Url, text);
    EXPECT_EQ(Log->rowCount(), 0);
}

TEST_F(EngineTest, LogShowsNoPasswordsButStillFindsTheJob)
{
    Engine->SetAutomaticDownloading(false);
    const QString url = QStringLiteral("ftp://user:secret@a.test/pub/f.bin");
    Add(url);
    Add(Url);
    Log->Clear();
    Log->JobLine(TLogKind::JobNormal, 0, url, "Starting download " + url);
    Log->Addline(TLogKind::Information, "http://u:pw@h.test/a redirected to http://u2:pw2@h.test/b");
    Log->JobLine(TLogKind::JobNormal, 1, Url, "Starting download " + Url);
    EXPECT_EQ(Descriptions(), (QStringList{"[0] Starting download ftp://user:***@a.test/pub/f.bin",
                                           "http://u:***@h.test/a redirected to http://u2:***@h.test/b",
                                           "[1] Starting download " + Url}));
    EXPECT_EQ(Log->JobRow(0), 0);
    EXPECT_EQ(Log->JobRow(2), 1);
    Queue->Remove(1);
    EXPECT_EQ(Log->JobRow(2), -1);   // that row is gone
    EXPECT_EQ(Log->JobRow(1), -1);   // not a job line
}
