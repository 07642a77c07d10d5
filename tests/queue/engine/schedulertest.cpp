#include "enginefixture.h"

#include "platform/clock.h"
#include "queue/sessionline.h"

#include <QElapsedTimer>

namespace {
struct TPassCase
{
    const char *Question;
    int DlActive;
    int MaxCon;
    bool Automatic;
    QStringList Urls;
    QList<int> Paused;       // rows paused before the first pass
    QStringList First;       // running after the first pass
    QString Finish;          // this job completes ...
    QStringList After;       // ... and these run then
};

const QString A1 = QStringLiteral("http://a.test/1"), A2 = QStringLiteral("ftp://a.test:2121/2"),
              A3 = QStringLiteral("http://a.test:8080/3"), B1 = QStringLiteral("http://b.test/1"),
              C1 = QStringLiteral("http://c.test/1");

const TPassCase kPassCases[] = {
    {"DlActive 1, three jobs: does the top one start, and the next only when it finishes?",
     1, 5, true, {A1, B1, C1}, {}, {A1}, A1, {B1}},
    {"MaxCon 1, two jobs on one host (other port and scheme) and one on another: do the first and the third run?",
     5, 1, true, {A1, A2, B1}, {}, {A1, B1}, A1, {A2, B1}},
    {"MaxCon 0, three jobs on one host: does the per-server test never block?",
     5, 0, true, {A1, A2, A3}, {}, {A1, A2, A3}, A1, {A2, A3}},
    {"MaxCon 2, three jobs on one host: does the third wait for a free connection?",
     5, 2, true, {A1, A2, A3}, {}, {A1, A2}, A2, {A1, A3}},
    {"a paused job at the top: is it passed over, also when another finishes?",
     1, 5, true, {A1, B1, C1}, {0}, {B1}, B1, {C1}},
    {"Automatic downloading off: does nothing start by itself?",
     5, 5, false, {A1, B1}, {}, {}, QString(), {}},
    {"MaxCon 1, hosts whose names share a prefix: are they counted apart?",
     5, 1, true, {QStringLiteral("http://host.test/1"), QStringLiteral("http://host.test.example/2")}, {},
     {QStringLiteral("http://host.test/1"), QStringLiteral("http://host.test.example/2")}, QString(), {}},
};
} // namespace

TEST_F(EngineTest, SchedulerPassHonoursEveryLimitAndStartsTheNextAtOnce)
{
    for (const TPassCase &c : kPassCases) {
        SCOPED_TRACE(c.Question);
        Rebuild();
        Engine->SetDlActive(c.DlActive);
        Engine->SetMaxCon(c.MaxCon);
        Engine->SetAutomaticDownloading(c.Automatic);
        Queue->SetQueueActivity(false);
        for (const QString &url : c.Urls)
            Add(url);
        for (const int row : c.Paused)
            Queue->Modify(row, [](QueueItem &item) { item.State = QueueItem::Paused; });
        Settle();
        EXPECT_EQ(Running(), c.First);
        if (!c.Finish.isEmpty()) {
            // No timer runs here: the next job must start from the completion itself.
            Engine->TransferDone(TagOf(c.Finish));
            Settle();
            EXPECT_EQ(Running(), c.After);
        }
        QStringList started = Started(), running = Running();
        started.sort();
        running.sort();
        EXPECT_EQ(started, running);
    }
}

TEST_F(EngineTest, JobsThatFinishWithinTheirStartStillLetTheNextOnesRun)
{
    FinishAtOnce = true;
    for (const QString &url : {A1, A2, B1})
        Add(url);
    Settle();
    EXPECT_EQ(Queue->Count(), 0);
    EXPECT_TRUE(Engine->OverList().isEmpty());
    EXPECT_EQ(Engine->TransferCount(), 0);
    EXPECT_EQ(Descriptions().filter("Download complete: ").size(), 3);
}

TEST_F(EngineTest, StartingAJobLogsNotifiesAndCountsItsHost)
{
    Add(A1);
    Settle();
    ASSERT_EQ(Jobs.size(), 1u);
    EXPECT_EQ(Jobs[0]->Localfile(), Home.filePath("dl") + "/1");
    EXPECT_EQ(Engine->OverList(), QStringList{"A.TEST,1"});
    EXPECT_TRUE(Descriptions().contains("[0] Starting download " + A1));
    ASSERT_FALSE(Sinks.Notices.empty());
    EXPECT_EQ(Sinks.Notices[0].first, 32750);
    EXPECT_EQ(Sinks.Notices[0].second.Url, A1);
    EXPECT_EQ(Engine->ActiveText(), "1 active download(s)");
    EXPECT_EQ(Engine->ItemsText(), "1 item(s) in queue");   // without waiting for the tick
    Add(A2);
    Settle();
    EXPECT_EQ(Engine->ItemsText(), "2 item(s) in queue");
    Engine->DeleteRows({1});
    Settle();
    EXPECT_EQ(Engine->ItemsText(), "1 item(s) in queue");
}

TEST_F(EngineTest, WindowThatCannotBeCreatedLeavesTheJobWaiting)
{
    FailCreate = true;
    Add(A1);
    Settle();
    EXPECT_EQ(Queue->Item(0).State, QueueItem::Waiting);
    EXPECT_EQ(Queue->Item(0).TransferTag, -1);
    EXPECT_TRUE(Engine->OverList().isEmpty());
    const QStringList log = Descriptions();
    EXPECT_TRUE(log.contains("out of windows"));
    EXPECT_TRUE(log.contains("Unable to start download " + A1));
}

TEST_F(EngineTest, RequestForAMissingRowDoesNotBlockTheNextStart)
{
    Engine->SetAutomaticDownloading(false);
    Add(A1);
    Settle();
    Engine->startdownload(7);
    Engine->startdownload(0);
    EXPECT_EQ(Running(), QStringList{A1});
}

TEST_F(EngineTest, UploadStartsWithoutResumeWhenMarked)
{
    Engine->SetAutomaticDownloading(false);
    const QString local = Home.filePath("up.bin");
    WriteFile(local, "data");
    ASSERT_EQ(Queue->AddUpload(nullptr, "up.test", "u", "p", 21, local, "/in/", false, false), 0);
    ASSERT_TRUE(Queue->Item(0).FileName.contains(TSessionLine::NoResumeMark()));
    Engine->startUpload(0);
    ASSERT_EQ(Jobs.size(), 1u);
    EXPECT_TRUE(Jobs[0]->Started);
    EXPECT_TRUE(Jobs[0]->UploadBeforeParams);   // the proxy type depends on it
    EXPECT_FALSE(Jobs[0]->Resume);
    EXPECT_EQ(Jobs[0]->Localfile(), local);
    const QString masked = QString(Queue->Item(0).URL).replace(":p@", ":***@");
    EXPECT_FALSE(masked.contains(":p@"));
    EXPECT_TRUE(Descriptions().contains("Starting upload " + masked));
}

// Three selected jobs: row 0 running, row 1 waiting, row 2 paused. Automatic downloading is
// off so that only the button acts.
TEST_F(EngineTest, GoButtonActsByModifier)
{
    struct TCase
    {
        const char *Question;
        Qt::KeyboardModifiers Keys;
        int States[3];
        bool Running[3];
        const char *Done0;   // the done column of the job that ran
    };
    const TCase cases[] = {
        {"no key: does it stop the running, start the waiting and release the paused?",
         Qt::NoModifier, {7, 0, 0}, {false, true, false}, nullptr},
        {"Alt: does it start the waiting and the paused and leave the running?",
         Qt::AltModifier, {2, 0, 0}, {true, true, true}, nullptr},
        {"Shift: does it pause all?", Qt::ShiftModifier, {7, 7, 7}, {false, false, false}, nullptr},
        {"Ctrl: does it stop the running and reset it and the paused to waiting?",
         Qt::ControlModifier, {0, 0, 0}, {false, false, false}, "waiting"},
        {"Shift with Alt and Ctrl: does Shift win?", Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier,
         {7, 7, 7}, {false, false, false}, nullptr},
        {"Alt with Ctrl: does Alt win?", Qt::AltModifier | Qt::ControlModifier, {2, 0, 0}, {true, true, true}, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Question);
        Rebuild();
        for (const QString &url : {A1, B1, C1})
            Add(url);
        Settle();
        Engine->SetAutomaticDownloading(false);
        Engine->ChangeState(TagOf(A1), TTransferReport::Resuming);
        Queue->Modify(2, [](QueueItem &item) { item.State = QueueItem::Paused; });
        Engine->GoButtonClick({0, 1, 2}, c.Keys);
        Settle();
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(int(Queue->Item(row).State), c.States[row]) << "row " << row;
            EXPECT_EQ(Queue->Item(row).TransferTag != -1, c.Running[row]) << "row " << row;
        }
        if (c.Done0) {
            EXPECT_EQ(TRowText::Done(Queue->Item(0), TClock::Now()), c.Done0);
        }
        EXPECT_EQ(Engine->TransferCount(), int(std::count(std::begin(c.Running), std::end(c.Running), true)));
    }
}

TEST_F(EngineTest, GoButtonOnPausedJobLetsThePassStartIt)
{
    Engine->SetAutomaticDownloading(false);
    Add(A1);
    Queue->Modify(0, [](QueueItem &item) { item.State = QueueItem::Paused; });
    Engine->GoButtonClick({0}, Qt::NoModifier);
    Settle();
    EXPECT_EQ(Queue->Item(0).State, QueueItem::Waiting);
    EXPECT_TRUE(Running().isEmpty());
    Engine->SetAutomaticDownloading(true);
    Settle();
    EXPECT_EQ(Running(), QStringList{A1});
}

TEST_F(EngineTest, DeletingAMixedSelectionRemovesEveryJobAndStopsTheRunning)
{
    const QString D1 = QStringLiteral("http://d.test/1");
    Engine->SetDlActive(2);
    for (const QString &url : {A1, B1, C1, D1})
        Add(url);
    Settle();
    ASSERT_EQ(Running(), (QStringList{A1, B1}));
    Engine->SetAutomaticDownloading(false);
    const std::shared_ptr<bool> closedA = Jobs[0]->Closed, closedB = Jobs[1]->Closed;
    Engine->DeleteRows({2, 0, 1});
    Settle();
    ASSERT_EQ(Queue->Count(), 1);
    EXPECT_EQ(Queue->Item(0).URL, D1);
    EXPECT_TRUE(*closedA && *closedB);
    EXPECT_EQ(Engine->TransferCount(), 0);
    EXPECT_TRUE(Engine->OverList().isEmpty());
    const QStringList log = Descriptions();
    EXPECT_EQ(log.filter("Deleting url: ").size(), 2);
    EXPECT_TRUE(log.contains("[0] Deleting url: " + A1));
}

TEST_F(EngineTest, MoveDownCarriesTheJobToTheBottomStepByStep)
{
    Engine->SetAutomaticDownloading(false);
    for (const QString &url : {A1, B1, C1})
        Add(url);
    Engine->startdownload(0);
    const int tag = Queue->Item(0).TransferTag;
    Queue->Modify(0, [](QueueItem &item) { item.Params.Recurse = true; });

    EXPECT_FALSE(Engine->MenuState({0, 1}).MoveDown);
    EXPECT_FALSE(Engine->MenuState({0, 1}).MoveUp);
    EXPECT_TRUE(Engine->MenuState({0, 1}).Delete);
    EXPECT_FALSE(Engine->MenuState({}).Delete);
    int row = 0;
    while (Engine->MenuState({row}).MoveDown)
        row = Engine->MoveDown(row);
    EXPECT_EQ(row, 2);
    EXPECT_FALSE(Engine->MenuState({2}).MoveDown);
    EXPECT_TRUE(Engine->MenuState({2}).MoveUp);
    EXPECT_EQ(Queue->Item(2).URL, A1);
    EXPECT_EQ(Queue->Item(2).TransferTag, tag);
    EXPECT_TRUE(Queue->Item(2).Params.Recurse);
    EXPECT_EQ(Queue->Item(0).URL, B1);
    EXPECT_EQ(Engine->MoveUp(0), 0);
    EXPECT_EQ(Engine->MoveUp(2), 1);
    EXPECT_EQ(Queue->Item(1).URL, A1);
    // Reports still find the moved job by its tag.
    Engine->ChangeDate(tag, "Mon, 01 Jan 2024");
    EXPECT_EQ(Queue->Item(1).Date, "Mon, 01 Jan 2024");
}

TEST_F(EngineTest, MoveActiveToTopPutsEveryActiveJobFirst)
{
    Engine->SetAutomaticDownloading(false);
    const int states[] = {0, 2, 7, 6, 0, 3};
    for (int i = 0; i < 6; ++i) {
        Add(QStringLiteral("http://h%1.test/f").arg(i));
        Queue->Modify(i, [&](QueueItem &item) { item.State = QueueItem::TState(states[i]); });
    }
    Engine->MoveActiveToTop();
    QList<int> sorted;
    for (int row = 0; row < Queue->Count(); ++row)
        sorted << int(Queue->Item(row).State);
    ASSERT_EQ(sorted.size(), 6);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(Queue->isActiveDl(row)) << row;
    for (int row = 3; row < 6; ++row)
        EXPECT_FALSE(Queue->isActiveDl(row)) << row;
}

TEST_F(EngineTest, TimeWindowSwitchesAutomaticDownloading)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto at = [&](QTime time) {
        TClock::SetOffsetSeconds(now.secsTo(QDateTime(now.date(), time)));
    };
    Engine->SetAutomaticDownloading(false);
    Engine->SetTimeWindow(true, QTime(10, 0), QTime(11, 30));
    Add(A1);
    at(QTime(9, 59, 30));
    Settle();
    EXPECT_FALSE(Engine->AutomaticDownloading());
    at(QTime(10, 0, 45));   // seconds do not matter
    Engine->Timer1Timer();
    EXPECT_TRUE(Engine->AutomaticDownloading());
    Settle();
    EXPECT_EQ(Running(), QStringList{A1});
    at(QTime(11, 30, 30));
    Engine->Timer1Timer();
    EXPECT_FALSE(Engine->AutomaticDownloading());
    TClock::SetOffsetSeconds(0);
}

TEST_F(EngineTest, AutosaveRunsEveryIntervalOfTimerTicks)
{
    Engine->SetAutomaticDownloading(false);
    const QString session = Home.filePath("velmdi.vel");
    Engine->SetSessionFileName(session);
    Engine->SetAutosaveInterval(120);
    Add(A1);
    for (int tick = 0; tick < 80; ++tick)   // 240 seconds of ticks
        Engine->Timer1Timer();
    EXPECT_EQ(Descriptions().count("Autosaving queue"), 2);
    EXPECT_TRUE(QFile::exists(session));
}

// A crash soon after jobs finish must not bring them back to run and be recorded again: the
// session is written once after a burst of them, without an autosave line in the log.
TEST_F(EngineTest, FinishedJobsLeaveTheSessionFileSoonAfter)
{
    TClock::SetScale(0.01);
    const QString session = Home.filePath("velmdi.vel");
    Engine->SetSessionFileName(session);
    Engine->SetDlActive(3);
    Add(A2);   // waits: paused before the others finish
    Queue->Modify(0, [](QueueItem &item) { item.State = QueueItem::Paused; });
    FinishAtOnce = true;
    for (const QString &url : {A1, B1})
        Add(url);
    Settle();
    ASSERT_EQ(Queue->Count(), 1);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(session) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    TClock::SetScale(1);
    QFile file(session);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(A2.toUtf8()));
    EXPECT_FALSE(text.contains(A1.toUtf8()));
    EXPECT_FALSE(text.contains(B1.toUtf8()));
    EXPECT_EQ(Descriptions().count("Autosaving queue"), 0);
}

TEST_F(EngineTest, ClosingStopsEveryJobAndKeepsItsState)
{
    Engine->SetDlActive(2);
    Add(A1);
    Add(B1);
    Add(C1);
    Settle();
    Engine->ChangeState(TagOf(A1), TTransferReport::Resuming);
    const std::shared_ptr<bool> closed = Jobs[0]->Closed;
    Engine->Close();
    Settle();
    EXPECT_TRUE(*closed);
    EXPECT_EQ(Engine->TransferCount(), 0);
    EXPECT_EQ(Queue->Item(0).State, QueueItem::Resuming);
    EXPECT_EQ(Queue->Item(0).TransferTag, -1);
    EXPECT_TRUE(Running().isEmpty());   // no pass after closing starts the waiting one
}

TEST_F(EngineTest, StoredSettingsAreRestored)
{
    Settings->WriteString("Queue", "DlActive_Value", "3");
    Settings->WriteString("Queue", "MaxCon_Value", "0");
    Settings->WriteString("options", "Autosave_Value", "2");
    Settings->WriteString("dlstart", "StartTime_Time", "0.5");
    Settings->WriteString("dlstart", "StopTime_Time", "half past ten");
    Settings->WriteString("dlstart", "StartAt_Checked", "TRUE");
    Engine->RestoreSettings();
    EXPECT_EQ(Engine->DlActive(), 3);
    EXPECT_EQ(Engine->MaxCon(), 0);
    EXPECT_EQ(Engine->AutosaveInterval(), 120);
    EXPECT_TRUE(Engine->TimeWindowEnabled());
    EXPECT_EQ(Engine->TimeWindowStart(), QTime(12, 0));
    EXPECT_EQ(Engine->TimeWindowStop(), QTime(0, 0));
    // A time that cannot be read switches its check box off.
    EXPECT_EQ(Settings->ReadString("dlstart", "StopAt_Checked"), "false");
}
