#include "queuewndfixture.h"
#include "options/inifile.h"
#include "queue/engine/queueengine.h"
#include "queue/engine/queuelogmodel.h"
#include "platform/clock.h"
#include "queue/queue.h"
#include "queue/rowtext.h"
#include "queue/ui/addurlform.h"
#include "queue/ui/queuemodel.h"
#include "queue/ui/queuewnd.h"
#include "net/url.h"
#include "transfer/velurls.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QScrollBar>
#include <QImage>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A queue window over a home directory of its own, with three waiting jobs on a.test.
class QueueWndTest : public QueueWndFixture
{
protected:
    void SetUp() override
    {
        QueueWndFixture::SetUp();
        Wnd->OnExecForm = [this](TADDurlForm &form) {
            ++Dialogs;
            if (FillForm)
                FillForm(form);
            return Answer;
        };
        Wnd->OnConfirm = [](const QString &) { return true; };
        for (const char *name : {"one.zip", "two.zip", "three.zip"})
            Queue->Addurl(nullptr, QStringLiteral("http://a.test/") + name, Dir(), QString());
    }
    QString Dir() const { return Home.filePath("dl") + QLatin1Char('/'); }
    void Select(const QList<int> &rows)
    {
        auto *view = Wnd->findChild<QTreeView *>("Queue");
        static_cast<TQueueModel *>(view->model())->Flush();   // the rows a person sees after a frame
        view->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    bool Enabled(const char *name) { return Wnd->findChild<QToolButton *>(name)->isEnabled(); }
    int State(int row) const { return int(Queue->Item(row).State); }

    int Dialogs = 0;
    int Answer = QDialog::Accepted;
    std::function<void(TADDurlForm &)> FillForm;
};

TEST_F(QueueWndTest, MoveButtonsFollowTheSelection)
{
    struct
    {
        QList<int> Rows;
        bool Up, Down;
    } const cases[] = {
        {{}, false, false}, {{0}, false, true}, {{1}, true, true}, {{2}, true, false}, {{0, 1}, false, false},
    };
    for (const auto &c : cases) {
        Select(c.Rows);
        EXPECT_EQ(Enabled("Upbtn"), c.Up) << c.Rows.size() << " rows from " << c.Rows.value(0);
        EXPECT_EQ(Enabled("DownBtn"), c.Down) << c.Rows.size() << " rows from " << c.Rows.value(0);
    }

    // held down, the job walks to the bottom and stays the only selected row
    Select({0});
    Wnd->findChild<QToolButton *>("DownBtn")->click();
    Wnd->findChild<QToolButton *>("DownBtn")->click();
    EXPECT_EQ(Queue->Item(2).FileName, "one.zip");
    EXPECT_EQ(Wnd->SelectedRows(), QList<int>{2});
    EXPECT_FALSE(Enabled("DownBtn"));
    Wnd->findChild<QToolButton *>("Upbtn")->click();
    EXPECT_EQ(Queue->Item(1).FileName, "one.zip");
    EXPECT_EQ(Wnd->SelectedRows(), QList<int>{1});
}

TEST_F(QueueWndTest, GoButtonModifiersChooseTheAction)
{
    Select({0, 1});
    Wnd->gobuttonClick(Qt::NoModifier);   // both start
    EXPECT_NE(Queue->Item(0).TransferTag, -1);
    EXPECT_NE(Queue->Item(1).TransferTag, -1);

    Select({0});
    Wnd->gobuttonClick(Qt::ShiftModifier | Qt::ControlModifier);   // Shift wins: pause
    EXPECT_EQ(State(0), 7);
    EXPECT_EQ(Queue->Item(0).TransferTag, -1);

    Select({1});
    Queue->ChangeState(Queue->Item(1).TransferTag, TTransferReport::Resuming);
    Wnd->gobuttonClick(Qt::ControlModifier);   // stop and reset
    EXPECT_EQ(State(1), 0);
    EXPECT_EQ(TRowText::Done(Queue->Item(1), TClock::Now()), "waiting");
    EXPECT_EQ(Queue->Item(1).TransferTag, -1);

    Select({0});
    Wnd->gobuttonClick(Qt::AltModifier | Qt::ControlModifier);   // Alt wins: paused job starts
    EXPECT_NE(Queue->Item(0).TransferTag, -1);
    Queue->ChangeState(Queue->Item(0).TransferTag, TTransferReport::Connecting);
    Wnd->gobuttonClick(Qt::NoModifier);   // an active job stops
    EXPECT_EQ(State(0), 7);
    EXPECT_FALSE(Wnd->findChild<QToolButton *>("gobutton")->isChecked());
}

TEST_F(QueueWndTest, ClipboardOpensTheDialogAndQueuesOnOk)
{
    Wnd->SetClipboardMonitor(true);
    FillForm = [this](TADDurlForm &form) {
        form.SetDestDir(Dir());
        form.SetDescription("from the clipboard");
        form.findChild<QButtonGroup *>("IdHTTP")->button(3)->setChecked(true);
    };
    Wnd->ClipViewChange(QStringLiteral("www.b.test/new.zip"));
    ASSERT_EQ(Dialogs, 1);
    ASSERT_EQ(Queue->Count(), 4);
    EXPECT_EQ(Queue->Item(3).URL, "http://www.b.test/new.zip");
    EXPECT_EQ(Queue->Item(3).Description, "from the clipboard");
    EXPECT_EQ(Settings->ReadList("added urls"), QStringList{"http://www.b.test/new.zip"});
    EXPECT_EQ(TVelUrls().Read("http://www.b.test/new.zip").value_or(TUrlIdentity()).IdHTTP, 3);

    // cancelled: nothing queued, and the same copy again opens nothing
    Answer = QDialog::Rejected;
    Wnd->ClipViewChange(QStringLiteral("http://b.test/other.zip"));
    Wnd->ClipViewChange(QStringLiteral("http://b.test/other.zip"));
    EXPECT_EQ(Dialogs, 2);
    EXPECT_EQ(Queue->Count(), 4);

    Wnd->clipmonbuttonClick();   // off
    Wnd->ClipViewChange(QStringLiteral("http://b.test/third.zip"));
    EXPECT_EQ(Dialogs, 2);
}

// URLs pasted one per line become one job each, not one job whose URL holds the line breaks.
TEST_F(QueueWndTest, SeveralUrlsInTheDialogBecomeOneJobEach)
{
    FillForm = [this](TADDurlForm &form) {
        form.SetUrl(QStringLiteral("http://c.test/1.zip\nhttp://c.test/2.zip\n\nc.test/3.zip"));
        form.SetDestDir(Dir());
    };
    Wnd->NewDownload(QString());
    ASSERT_EQ(Queue->Count(), 6);
    EXPECT_EQ(Queue->Item(3).URL, "http://c.test/1.zip");
    EXPECT_EQ(Queue->Item(4).URL, "http://c.test/2.zip");
    EXPECT_EQ(Queue->Item(5).URL, "http://c.test/3.zip");
}

// A download the browser offers: the dialog shows its links, the page as custom referrer and
// the page's title; after OK every job fetches with that referrer.
TEST_F(QueueWndTest, OfferedDownloadsKeepThePageAsReferrer)
{
    QString shownUrl, shownDescription;
    FillForm = [&](TADDurlForm &form) {
        shownUrl = form.Url();
        shownDescription = form.Description();
        form.SetDestDir(Dir());
    };
    Wnd->OfferDownload({"http://c.test/1.iso", "http://c.test/2.iso"}, "http://c.test/files.html", "Files");
    EXPECT_EQ(shownUrl, "http://c.test/1.iso http://c.test/2.iso");
    EXPECT_EQ(shownDescription, "Files");
    ASSERT_EQ(Queue->Count(), 5);
    for (int row : {3, 4}) {
        const auto identity = TVelUrls().Read(Queue->Item(row).URL);
        ASSERT_TRUE(identity) << row;
        EXPECT_EQ(TVelUrls::Referer(identity->Referrer, identity->Custom_Ref), "http://c.test/files.html");
        EXPECT_EQ(Queue->Item(row).Description, "Files");
    }
}

// Copied or dropped, a URL past 8 KiB is refused before the dialog would have to show it.
TEST_F(QueueWndTest, AnOverLongUrlFromTheClipboardOrTheDropWindowOpensNoDialog)
{
    Wnd->SetClipboardMonitor(true);
    Wnd->LogModel()->Clear();
    const QString url = "http://b.test/" + QString(MaxUrlLength, 'x');
    Wnd->ClipViewChange(url);
    Wnd->NewDownload(url + 'y');
    EXPECT_EQ(Dialogs, 0);
    EXPECT_EQ(Queue->Count(), 3);
    Wnd->LogModel()->Flush();
    auto *log = Wnd->findChild<QTreeView *>("Log")->model();
    ASSERT_EQ(log->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const QString text = log->data(log->index(row, 2)).toString();
        EXPECT_TRUE(text.startsWith("Error: URL of ")) << text.left(100).toStdString();
        EXPECT_LT(text.size(), 200);
    }
}

TEST_F(QueueWndTest, EditingAJobAppliesTheDialog)
{
    Select({0});
    Wnd->gobuttonClick(Qt::NoModifier);
    ASSERT_NE(Queue->Item(0).TransferTag, -1);
    Queue->Modify(2, [](QueueItem &item) { item.State = QueueItem::Paused; });

    FillForm = [this](TADDurlForm &form) {
        EXPECT_EQ(form.windowTitle(), "Edit download");
        EXPECT_EQ(form.Url(), "http://a.test/one.zip");   // filled from the job
        form.SetUrl(form.Url() == "http://a.test/one.zip" ? "http://a.test/renamed.bin" : form.Url());
        form.SetDestDir(Home.filePath("other/sub"));
        form.SetDescription("edited");
    };
    Wnd->EditDownload(0);
    const QueueItem &edited = Queue->Item(0);
    EXPECT_EQ(edited.TransferTag, -1);   // the running transfer was stopped
    EXPECT_EQ(edited.State, QueueItem::Waiting);
    EXPECT_EQ(edited.URL, "http://a.test/renamed.bin");
    EXPECT_EQ(edited.FileName, "renamed.bin");
    EXPECT_EQ(edited.DestDir, Home.filePath("other/sub") + "/");
    EXPECT_EQ(edited.Description, "edited");
    EXPECT_TRUE(QFileInfo(Home.filePath("other/sub")).isDir());
    EXPECT_FALSE(Queue->IsInQueue("http://a.test/one.zip"));

    FillForm = [](TADDurlForm &form) { form.SetDescription("still paused"); };
    Wnd->EditDownload(2);
    EXPECT_EQ(State(2), 7);
    EXPECT_EQ(Queue->Item(2).Description, "still paused");

    Answer = QDialog::Rejected;
    Wnd->EditDownload(1);
    EXPECT_EQ(Queue->Item(1).Description, "");

    // a destination that cannot be made is logged and leaves the job as it was
    Answer = QDialog::Accepted;
    QFile blocker(Home.filePath("plainfile"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Wnd->LogModel()->Clear();
    FillForm = [this](TADDurlForm &form) { form.SetDestDir(Home.filePath("plainfile/sub/")); };
    Wnd->EditDownload(1);
    EXPECT_EQ(Queue->Item(1).DestDir, Dir());
    auto *log = Wnd->LogModel();
    ASSERT_EQ(log->rowCount(), 1);
    EXPECT_EQ(log->data(log->index(0, 0), TQueueLogModel::KindRole).toInt(), 2);
    EXPECT_TRUE(log->data(log->index(0, 2)).toString().startsWith("Unable to edit url: "));
}

// The log follows new lines while it is scrolled to its end, and stays put while scrolled up.
TEST_F(QueueWndTest, TheLogFollowsNewLinesAtItsEnd)
{
    Wnd->resize(600, 400);
    Wnd->show();
    auto *view = Wnd->findChild<QTreeView *>("Log");
    QScrollBar *bar = view->verticalScrollBar();
    const auto add = [&](int n) {
        for (int i = 0; i < n; ++i)
            Queue->Addline(TLogKind::Error, QStringLiteral("line %1").arg(i));
        Wnd->LogModel()->Flush();
        QCoreApplication::processEvents();
    };
    add(100);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    add(20);
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(bar->maximum());
    add(20);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// A toolbar button with the keyboard focus looks different from one without.
TEST_F(QueueWndTest, ToolbarButtonsShowTheFocus)
{
    Wnd->show();
    Wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Wnd.get()));
    auto *button = Wnd->findChild<QToolButton *>("NewDlBtn");
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0);
    Wnd->findChild<QTreeView *>("Queue")->setFocus();
    const QImage plain = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_NE(button->grab().toImage(), plain);
}

TEST_F(QueueWndTest, RowMenuAndKeysActOnTheSelectedJobs)
{
    auto *menu = Wnd->findChild<QMenu *>("QueueMenu");
    QStringList captions;
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && !action->menu())
            captions << action->text();
    EXPECT_EQ(captions.mid(0, 7), QStringList({"&Start/Pause", "&Open file", "Open &folder", "&Copy URL", "&View Log",
                                                "Edit", "Delete"}));
    const auto action = [&](const QString &text) {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << text.toStdString();
        return menu->actions().first();
    };
    auto *view = Wnd->findChild<QTreeView *>("Queue");
    Wnd->show();
    Wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Wnd.get()));
    view->setFocus();

    // Space starts the selected job and pauses it again
    Select({0});
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_NE(Queue->Item(0).TransferTag, -1);
    Engine->ChangeState(Queue->Item(0).TransferTag, TTransferReport::Resuming);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(State(0), int(QueueItem::Paused));

    // Ctrl+Down and Ctrl+Up move it, and it stays selected
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Queue->Item(1).FileName, "one.zip");
    EXPECT_EQ(Wnd->SelectedRows(), QList<int>{1});
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Queue->Item(0).FileName, "one.zip");

    // the file and its folder open through the desktop, as file URLs; a file not there yet
    // cannot be opened, its folder can
    QList<QUrl> opened;
    Wnd->OnOpenUrl = [&](const QUrl &url) { opened << url; };
    QDir().mkpath(Dir());
    menu->aboutToShow();
    EXPECT_FALSE(action("&Open file")->isEnabled());
    EXPECT_TRUE(action("Open &folder")->isEnabled());
    QFile file(Dir() + "one.zip");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    menu->aboutToShow();
    action("&Open file")->trigger();
    action("Open &folder")->trigger();
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(Dir() + "one.zip"), QUrl::fromLocalFile(Home.filePath("dl"))}));

    // the URLs are copied as the list shows them: a password stays masked
    Queue->Addurl(nullptr, "ftp://user:secret@b.test/four.zip", Dir(), QString());
    Select({0, 3});
    action("&Copy URL")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "http://a.test/one.zip\n" + TQueueModel::ShownUrl("ftp://user:secret@b.test/four.zip"));
    EXPECT_FALSE(QApplication::clipboard()->text().contains("secret"));
}

TEST_F(QueueWndTest, StoredSettingsComeBackAndAreSaved)
{
    Settings->WriteInteger("options", "Autosizing_ItemIndex", 1);   // widths are kept, not fitted
    Settings->WriteInteger("Queue", "q0", 123);
    Settings->WriteInteger("log", "l2", 321);
    Settings->WriteBool("Queue", "ClipView_Enabled", true);
    Settings->WriteInteger("Queue", "DlActive_Value", 3);
    Settings->WriteInteger("Queue", "MaxCon_Value", 0);
    bool monitorShown = false;
    QObject::connect(Wnd.get(), &TQueueWnd::OnClipboardMonitorChanged, [&](bool on) { monitorShown = on; });
    Wnd->RestorePlacement();
    auto *queue = Wnd->findChild<QTreeView *>("Queue");
    auto *log = Wnd->findChild<QTreeView *>("Log");
    EXPECT_EQ(queue->columnWidth(0), 123);
    EXPECT_EQ(queue->columnWidth(4), 500);   // default of a width never stored
    EXPECT_EQ(queue->columnWidth(7), 1);
    EXPECT_EQ(queue->columnWidth(8), 1);
    EXPECT_EQ(log->columnWidth(2), 321);
    EXPECT_TRUE(Wnd->ClipboardMonitor());
    EXPECT_TRUE(monitorShown);
    EXPECT_TRUE(Wnd->findChild<QToolButton *>("clipmonbutton")->isChecked());
    EXPECT_EQ(Engine->DlActive(), 3);
    EXPECT_EQ(Engine->MaxCon(), 0);

    queue->setColumnWidth(1, 99);
    Wnd->findChild<QSpinBox *>("DlActive")->setValue(4);
    EXPECT_EQ(Engine->DlActive(), 4);
    Wnd->clipmonbuttonClick();
    Wnd->SavePlacement();
    TIniFile reread(Home.filePath("velmdi.ini"));
    EXPECT_EQ(reread.ReadInteger("Queue", "q1"), 99);
    EXPECT_EQ(reread.ReadInteger("log", "l2"), 321);
    EXPECT_EQ(reread.ReadInteger("Queue", "DlActive_Value"), 4);
    EXPECT_FALSE(reread.ReadBool("Queue", "ClipView_Enabled", true));
    EXPECT_TRUE(reread.ValueExists("Queue", "Queue_Height"));
}

TEST_F(QueueWndTest, ALogLineLeadsToItsJob)
{
    Wnd->LogModel()->Clear();   // the "Adding url" lines of the fixture
    Queue->JobLine(TLogKind::JobNormal, 2, Queue->Item(2).URL, "Connecting");
    Queue->JobLine(TLogKind::JobNormal, -1, "http://nowhere.test/x", "Connecting");   // the job has left
    Wnd->LogModel()->Flush();
    auto *log = Wnd->findChild<QTreeView *>("Log");
    ASSERT_EQ(log->model()->rowCount(), 2);
    emit log->activated(log->model()->index(1, 0));   // "[-1] ...": nothing
    EXPECT_TRUE(Wnd->SelectedRows().isEmpty());
    emit log->activated(log->model()->index(0, 0));
    EXPECT_EQ(Wnd->SelectedRows(), QList<int>{2});
}

// Between two frames the list shows rows the queue has already dropped; a command acts on
// the job the person selected all the same.
TEST_F(QueueWndTest, ASelectionNamesTheQueueRowsWhileTheListLags)
{
    Select({2});
    Queue->Remove(0);   // not shown yet: row 0 of the list is an empty row now
    auto *model = Wnd->findChild<QTreeView *>("Queue")->model();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(0, TQueueModel::FileNameCol)), QVariant());
    EXPECT_EQ(model->data(model->index(2, TQueueModel::FileNameCol)).toString(), "three.zip");
    EXPECT_EQ(Wnd->SelectedRows(), QList<int>{1});
    Wnd->DeleteClick();
    ASSERT_EQ(Queue->Count(), 1);
    EXPECT_EQ(Queue->Item(0).FileName, "two.zip");
    static_cast<TQueueModel *>(model)->Flush();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, TQueueModel::FileNameCol)).toString(), "two.zip");
}

// With autosizing on, the columns fit the texts in sight, also a text that changed after it
// was first measured.
TEST_F(QueueWndTest, ColumnsFollowTheTextsInSight)
{
    auto *view = Wnd->findChild<QTreeView *>("Queue");
    Wnd->resize(700, 500);
    Wnd->show();
    const QString name = QString(60, QLatin1Char('n')) + ".zip";
    Queue->Addurl(nullptr, "http://a.test/" + name, Dir(), QString());
    const int nameWidth = view->fontMetrics().horizontalAdvance(name);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->columnWidth(TQueueModel::FileNameCol) > nameWidth; }));
    Queue->Modify(3, [](QueueItem &item) { item.Description = "short"; });
    QTest::qWait(2 * TQueueWnd::SizeColumnsDelayMs);
    const int before = view->columnWidth(TQueueModel::DescriptionCol);
    const QString longer(80, QLatin1Char('d'));
    Queue->Modify(3, [&](QueueItem &item) { item.Description = longer; });
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return view->columnWidth(TQueueModel::DescriptionCol) > view->fontMetrics().horizontalAdvance(longer);
    })) << before;
}

// Many rows at the top going in one frame, the selected one among them, leave the list on
// the first job that stays, not scrolled down after the selection.
TEST_F(QueueWndTest, TheListKeepsItsPlaceWhenRowsGoInOneFrame)
{
    auto *view = Wnd->findChild<QTreeView *>("Queue");
    Wnd->resize(700, 500);
    Wnd->show();
    for (int n = 0; n < 300; ++n)
        Queue->Addurl(nullptr, QStringLiteral("http://a.test/%1.bin").arg(n), Dir(), QString());
    Select({1});
    view->setCurrentIndex(view->model()->index(1, 0));
    for (int n = 0; n < 200; ++n)
        Queue->Remove(0);
    static_cast<TQueueModel *>(view->model())->Flush();
    EXPECT_EQ(view->indexAt(QPoint(0, 0)).row(), 0);
    EXPECT_EQ(view->model()->data(view->model()->index(0, TQueueModel::FileNameCol)).toString(), "197.bin");
}

// A session's count is in the status bar as soon as it has loaded, not at the next tick.
TEST_F(QueueWndTest, TheCountOfALoadedSessionShowsAtOnce)
{
    const QString session = Home.filePath("session.vel");
    ASSERT_TRUE(Queue->SaveQueue(session));
    Queue->RemoveRows({0, 1, 2});
    QStringList panel0;
    QObject::connect(Wnd.get(), &TQueueWnd::OnStatusText, [&](int panel, const QString &text) {
        if (panel == 0)
            panel0 << text;
    });
    ASSERT_TRUE(Queue->LoadQueue(session));
    ASSERT_FALSE(panel0.isEmpty());
    EXPECT_EQ(panel0.last(), "3 item(s) in queue");
    EXPECT_EQ(Wnd->findChild<QTreeView *>("Queue")->model()->rowCount(), 3);
}

} // namespace

namespace {

// A burst of additions, changes and removals reaches the views as one update per frame: one
// removal per run of neighbouring rows (or a reset when there are too many runs), one
// insertion, one dataChanged per run; the model stays consistent throughout.
TEST(QueueModelTest, ABurstReachesTheViewsInOneFrame)
{
    QTemporaryDir home;
    const QString dir = home.filePath("dl") + QLatin1Char('/');
    const auto add = [&](TQueue &queue, int from, int to) {
        for (int n = from; n < to; ++n)
            queue.Addurl(nullptr, QStringLiteral("http://a.test/%1.bin").arg(n), dir, QString());
    };
    const struct
    {
        const char *What;
        QList<int> Removed;   // queue rows at the time of their removal, one by one
        int Removals, Resets;
    } cases[] = {
        {"three runs", {8, 3, 3, 3, 1}, 3, 0},
        {"gone rows shift the ones below", {0, 0, 5, 5}, 2, 0},
        {"more runs than a frame tells one by one", {}, 0, 1},
    };
    for (const auto &c : cases) {
        TQueue queue;
        add(queue, 0, 200);
        TQueueModel model(&queue);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.Flush();
        ASSERT_EQ(model.rowCount(), 200) << c.What;
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        QList<int> removals = c.Removed;
        if (removals.isEmpty())
            for (int row = 2 * (TQueueModel::MaxRuns + 1); row > 0; row -= 2)
                removals << row;   // every other row, from the bottom up
        for (const int row : removals)
            queue.Remove(row);
        add(queue, 200, 202);
        queue.Modify(20, [](QueueItem &item) { item.Description = "x"; });
        queue.Modify(21, [](QueueItem &item) { item.Description = "y"; });
        queue.Modify(40, [](QueueItem &item) { item.Description = "z"; });
        // nothing reached the views yet; the rows shown map to the queue's
        EXPECT_EQ(removed.count() + inserted.count() + changed.count() + resets.count(), 0) << c.What;
        for (int row = 0; row < model.rowCount(); ++row) {
            const int queueRow = model.QueueRow(row);
            const QVariant name = model.data(model.index(row, TQueueModel::FileNameCol));
            if (queueRow < 0)
                EXPECT_FALSE(name.isValid()) << c.What << " row " << row;
            else
                EXPECT_EQ(name.toString(), queue.Item(queueRow).FileName) << c.What << " row " << row;
            if (queueRow >= 0)
                EXPECT_EQ(model.ModelRow(queueRow), row) << c.What;
        }

        model.Flush();
        EXPECT_EQ(removed.count(), c.Removals) << c.What;
        EXPECT_EQ(resets.count(), c.Resets) << c.What;
        EXPECT_EQ(inserted.count(), 1) << c.What;
        if (c.Resets == 0)
            EXPECT_EQ(changed.count(), 2) << c.What;   // rows 20-21 and row 40
        ASSERT_EQ(model.rowCount(), queue.Count()) << c.What;
        for (int row = 0; row < queue.Count(); ++row)
            ASSERT_EQ(model.data(model.index(row, TQueueModel::FileNameCol)).toString(), queue.Item(row).FileName)
                << c.What << " row " << row;
    }
}

TEST(QueueModelTest, ShownUrlsMaskThePassword)
{
    const struct
    {
        const char *Url, *Shown;
    } cases[] = {
        {"ftp://bob:secret@host/pub/", "ftp://bob:***@host/pub/"},
        {"ftp://bob:p@ss:w@host:2121/in/", "ftp://bob:***@host:2121/in/"},   // "@" inside the password
        {"ftp://host:21/a@b/", "ftp://host:21/a@b/"},                        // "@" only in the path
        {"http://user@host/x", "http://user@host/x"},                        // no password to hide
        {"http://host:8080/", "http://host:8080/"},
        {"not a url", "not a url"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TQueueModel::ShownUrl(QString::fromLatin1(c.Url)).toStdString(), c.Shown) << c.Url;
}

} // namespace

TEST_F(QueueWndTest, TimeWindowButtonHandsTheDialogsChoiceToTheEngine)
{
    auto *button = Wnd->findChild<QToolButton *>("ToolButton7");
    ASSERT_NE(button, nullptr);
    struct Row
    {
        const char *what;
        bool check;
        bool ok;
        bool enabledAfter;
    };
    const Row rows[] = {
        {"23:00 for 2 hours, OK: on, ending past midnight", true, true, true},
        {"unchecked but cancelled: nothing changes", false, false, true},
        {"unchecked, OK: off and the button up", false, true, false},
    };
    for (const Row &row : rows) {
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QCheckBox *>("StartAt")->setChecked(row.check);
            dialog->findChild<QTimeEdit *>("StartTime")->setTime(QTime(23, 0));
            dialog->findChild<QSpinBox *>("EventActive")->setValue(2);
            QMetaObject::invokeMethod(dialog, row.ok ? "accept" : "reject");
        });
        button->click();
        EXPECT_EQ(Engine->TimeWindowEnabled(), row.enabledAfter) << row.what;
        EXPECT_EQ(button->isChecked(), row.enabledAfter) << row.what;
        EXPECT_EQ(Engine->TimeWindowStart(), QTime(23, 0)) << row.what;
        EXPECT_EQ(Engine->TimeWindowStop(), QTime(1, 0)) << row.what;
    }
}
