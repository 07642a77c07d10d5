#include "queue/engine/emptyqueueaction.h"

#include "common/testpeer.h"
#include "options/inifile.h"
#include "platform/clock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct EmptyQueueAction : ::testing::Test
{
    EmptyQueueAction()
    {
        TClock::SetScale(0.0001);   // 3 minutes -> 18 ms
        Action.Addline = [this](TLogKind kind, const QString &text) { Lines.append(QString::number(int(kind)) + QLatin1Char(' ') + text); };
        Action.QueueCount = [this] { return Jobs; };
        Action.Confirm = [this](const QString &text, const QString &) {
            Asked.append(text);
            return Answer;
        };
        Action.ShutdownComputer = [this] { ++Shutdowns; };
        Action.ExitApplication = [this] { ++Exits; };
        Action.SetWaitMinAct(3);
    }
    ~EmptyQueueAction() override { TClock::SetScale(1); }

    TEmptyQueueAction Action;
    QStringList Lines, Asked;
    int Jobs = 0, Shutdowns = 0, Exits = 0;
    bool Answer = true;
};

TEST_F(EmptyQueueAction, DoNothingNeverStartsTheCountdown)
{
    Action.PassDone(0, true);
    EXPECT_FALSE(Action.Running());
    EXPECT_FALSE(Action.Enabled(TEmptyQueueAction::Shutdown));
    EXPECT_TRUE(Action.Enabled(TEmptyQueueAction::Run));
}

TEST_F(EmptyQueueAction, ANewJobCancelsAndAnEmptyQueueRunsTheActions)
{
    Action.SetChecked(TEmptyQueueAction::DoNothing, false);
    Action.SetChecked(TEmptyQueueAction::Disconnect, true);
    Action.SetChecked(TEmptyQueueAction::Shutdown, true);
    Action.SetChecked(TEmptyQueueAction::ExitVel, true);
    Action.PassDone(0, false);   // nothing happened since start: no countdown
    EXPECT_FALSE(Action.Running());
    Action.PassDone(0, true);
    EXPECT_TRUE(Action.Running());
    Action.PassDone(1, true);
    EXPECT_FALSE(Action.Running());
    EXPECT_EQ(Lines, QStringList({QStringLiteral("1 0 active downloads, empty queue event activated"),
                                  QStringLiteral("1 more than 0 active downloads, empty queue event deactivated")}));
    Lines.clear();
    Action.PassDone(0, true);
    ASSERT_TRUE(WaitUntil([&] { return Exits > 0; }));
    EXPECT_EQ(Shutdowns, 1);
    EXPECT_EQ(Asked, QStringList({QStringLiteral("Shutdown computer/windows ?"), QStringLiteral("Exit Velmora ?")}));
    EXPECT_TRUE(Lines.contains(QStringLiteral("2 Unable to perform RAS.Disconnect, RAS not available ?")));
    EXPECT_TRUE(Lines.contains(QStringLiteral("3 Exiting ...")));
}

TEST_F(EmptyQueueAction, PausedJobsLeftMeanNothingHappensAndRefusalUnchecks)
{
    Action.SetChecked(TEmptyQueueAction::DoNothing, false);
    Action.SetChecked(TEmptyQueueAction::ExitVel, true);
    Action.SetChecked(TEmptyQueueAction::Disconnect, true);
    Action.DialupAvailable = [] { return true; };
    int hangUps = 0;
    Action.HangUp = [&] { return ++hangUps, false; };   // the user said no to a connection
    Jobs = 1;
    Action.Fire();
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(hangUps, 0);
    Jobs = 0;
    Answer = false;
    Action.Fire();
    EXPECT_EQ(Exits, 0);
    EXPECT_EQ(hangUps, 1);
    EXPECT_FALSE(Action.Checked(TEmptyQueueAction::ExitVel));
    EXPECT_FALSE(Action.Checked(TEmptyQueueAction::Disconnect));
}

TEST_F(EmptyQueueAction, SettingsRoundTrip)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("velmdi.ini")));
    Action.SetWaitMinAct(1000);
    Action.SetChecked(TEmptyQueueAction::DoNothing, false);
    Action.SetChecked(TEmptyQueueAction::Run, true);
    Action.Save(ini);
    TEmptyQueueAction loaded;
    loaded.Load(ini);
    EXPECT_EQ(loaded.WaitMinAct(), 600);
    EXPECT_FALSE(loaded.Checked(TEmptyQueueAction::DoNothing));
    EXPECT_TRUE(loaded.Checked(TEmptyQueueAction::Run));
    EXPECT_EQ(ini.ReadString(QStringLiteral("queue\\tqueuewndacttoperform"), QStringLiteral("item4")), QStringLiteral("1"));
}
} // namespace
