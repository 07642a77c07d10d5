#include "queue/engine/emptyqueueaction.h"
#include "queue/ui/acttoolbar.h"

#include <QSpinBox>
#include <gtest/gtest.h>

TEST(ActToolBar, DoNothingDisablesTheRealActions)
{
    TEmptyQueueAction action;
    TActToolBar bar(&action);
    EXPECT_FALSE(bar.WaitMinAct()->isEnabled());
    EXPECT_FALSE(bar.Entry(TEmptyQueueAction::Shutdown)->isEnabled());
    EXPECT_TRUE(bar.Entry(TEmptyQueueAction::Run)->isEnabled());

    bar.Entry(TEmptyQueueAction::DoNothing)->setChecked(false);
    bar.Entry(TEmptyQueueAction::ExitVel)->setChecked(true);
    EXPECT_TRUE(bar.WaitMinAct()->isEnabled());
    EXPECT_TRUE(bar.Entry(TEmptyQueueAction::Shutdown)->isEnabled());
    EXPECT_TRUE(action.Checked(TEmptyQueueAction::ExitVel));

    bar.WaitMinAct()->setValue(7);
    EXPECT_EQ(action.WaitMinAct(), 7);
    action.SetChecked(TEmptyQueueAction::ExitVel, false);   // a refused confirmation
    bar.Sync();
    EXPECT_FALSE(bar.Entry(TEmptyQueueAction::ExitVel)->isChecked());
}
