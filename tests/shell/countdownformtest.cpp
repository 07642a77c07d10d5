/*
 * Tests the countdown dialog: showing it starts the count, and running out closes it with
 * ResultOk. A key or mouse press stops the count without closing it, and the static CountdownBox
 * returns ResultCancel when Cancel is clicked.
 */
#include "shell/countdownbox.h"
#include "shell/ui/countdownform.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(CountdownForm, AnswersOkWhenTheCountRunsOut)
{
    TCountdownForm form;
    form.show();
    ASSERT_TRUE(form.Countdown()->Running());
    form.Countdown()->Tick();
    // One tick after showing: 30 minus 1 gives 29.
    EXPECT_EQ(form.OkButton()->text(), "&OK (29)");
    while (form.Countdown()->Running())
        form.Countdown()->Tick();
    EXPECT_EQ(form.result(), TCountdownForm::ResultOk);
    EXPECT_FALSE(form.isVisible());
}

TEST(CountdownForm, AKeyOrClickStopsTheCount)
{
    TCountdownForm form;
    form.show();
    form.Countdown()->Tick();
    // Even Shift alone stops the count.
    QTest::keyClick(form.CancelButton(), Qt::Key_Shift);
    EXPECT_FALSE(form.Countdown()->Running());
    EXPECT_EQ(form.OkButton()->text(), "&OK");

    TCountdownForm clicked;
    clicked.show();
    QTest::mousePress(&clicked, Qt::LeftButton);
    EXPECT_FALSE(clicked.Countdown()->Running());
    EXPECT_TRUE(clicked.isVisible());   // still waiting for an answer
}

TEST(CountdownForm, CancelAnswersTwo)
{
    // Queued before the blocking CountdownBox call, so it runs inside the dialog's loop and clicks
    // Cancel on the visible form. The second argument becomes the window title.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TCountdownForm *>(w); form && form->isVisible()) {
                EXPECT_EQ(form->windowTitle(), "Queue is empty");
                form->CancelButton()->click();
            }
    });
    EXPECT_EQ(TCountdownForm::CountdownBox("Exit Velmora ?", "Queue is empty"), TCountdownForm::ResultCancel);
}
