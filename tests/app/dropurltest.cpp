/*
 * Runs the main form in a temporary home and drops three kinds of MIME data on the URL drop
 * window. The add-download dialog is replaced by the OnExecForm hook, which records the address
 * offered and returns the chosen answer. The test checks the addresses offered and the queue, then
 * a cancelled drop, then hiding and showing the window through its menu action.
 */
#include "app/queueadapter.h"
#include "options/inifile.h"
#include "platform/paths.h"
#include "queue/ui/addurlform.h"
#include "queue/ui/queuewnd.h"
#include "shell/ui/dropurlwnd.h"
#include "shell/ui/velmainform.h"

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Lets gtest print QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// The string's raw UTF-16 code units, two bytes each in host byte order, which is how the
// text/x-moz-url data is built here.
QByteArray Utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// A drag that enters the window and is dropped on it; true when both were accepted.
bool DragAndDrop(QWidget *target, const QMimeData &data)
{
    const QPointF at(5, 5);
    // The enter event goes first; the drop counts only when both events were accepted.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

} // namespace

// What a browser or a file manager drops on the URL drop window opens the add-download dialog
// with the address; OK queues it, Cancel queues nothing.
TEST(DropUrl, EachKindOfDropOpensTheDialogWithItsAddress)
{
    QTemporaryDir home;
    // Points the program's files at the temporary directory; the variable is unset again at the
    // end.
    qputenv("VELMORA_HOME", home.path().toUtf8());
    {
        TIniFile ini(VelPaths::IniFile());
        // The settings are flushed by UpdateFile before the form exists, so the form starts with
        // them.
        ini.WriteBool("setup", "first_run", false);
        ini.WriteString("addURL", "DestDir_Text", home.filePath("dl"));   // the dialog's directory
        ini.UpdateFile();
    }
    TVELMainForm::THooks hooks;
    hooks.CreateQueueWindow = [](TVELMainForm *form) { return std::make_unique<TQueueAdapter>(form); };
    auto form = std::make_unique<TVELMainForm>(hooks);
    form->CreateQueueWindow();
    form->Start();
    auto *adapter = dynamic_cast<TQueueAdapter *>(form->Queue());
    adapter->Engine().SetAutomaticDownloading(false);
    TdropurlWnd *drop = form->DropWnd();
    ASSERT_NE(drop, nullptr);   // "Show URL drop window" is checked by default
    EXPECT_TRUE(drop->isVisible());
    EXPECT_EQ(drop->size(), QSize(TdropurlWnd::Side, TdropurlWnd::Side));
    EXPECT_TRUE(drop->windowFlags() & Qt::WindowStaysOnTopHint);

    QStringList offered;
    int answer = QDialog::Accepted;
    // The hook replaces the modal run of the dialog. answer is read at each call, so setting it to
    // Rejected later changes only the drops that follow.
    static_cast<TQueueWnd *>(adapter->Window())->OnExecForm = [&](TADDurlForm &dialog) {
        offered << dialog.Url();
        return answer;
    };

    // The URI list has a comment line and two URLs, and only the first URL is expected. The plain
    // text has blanks around the address, and it is expected trimmed.
    const struct
    {
        const char *What;
        const char *Format;
        QByteArray Data;
        QString Url;
    } drops[] = {
        {"browser link", "text/x-moz-url", Utf16("http://h.test/moz.zip\nThe title"), "http://h.test/moz.zip"},
        {"URI list", "text/uri-list", "# from a file manager\r\nhttp://h.test/list.zip\r\nhttp://h.test/other\r\n",
         "http://h.test/list.zip"},
        {"plain text", "text/plain", "  ftp://f.test/pub/plain.tgz \n", "ftp://f.test/pub/plain.tgz"},
    };
    for (const auto &d : drops) {
        QMimeData data;
        data.setData(d.Format, d.Data);
        EXPECT_TRUE(DragAndDrop(drop, data)) << d.What;
        // qWaitFor keeps the event loop running for up to 2 s, so a dialog opened after the drop
        // returns still counts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty() && offered.last() == d.Url; }, 2000)) << d.What;
    }
    // Item 2 is the plain-text drop; its DestDir is the configured directory with a slash added.
    ASSERT_EQ(adapter->Queue().Count(), 3);
    EXPECT_EQ(adapter->Queue().Item(2).URL, "ftp://f.test/pub/plain.tgz");
    EXPECT_EQ(adapter->Queue().Item(2).DestDir, home.filePath("dl") + '/');

    // cancelled: nothing queued
    answer = QDialog::Rejected;
    QMimeData data;
    // setText gives text/plain data.
    data.setText("http://h.test/cancelled.zip");
    EXPECT_TRUE(DragAndDrop(drop, data));
    // A fourth offered address shows that the dialog opened even though it was cancelled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered.size() == 4; }, 2000)) << offered.join(' ').toStdString();
    EXPECT_EQ(adapter->Queue().Count(), 3);

    // unchecked, the window goes; checked again, it comes back where it was
    drop->move(100, 120);
    QAction *show = form->findChild<QAction *>("ShowURLdropwindow1");
    show->trigger();
    EXPECT_EQ(form->DropWnd(), nullptr);
    show->trigger();
    ASSERT_NE(form->DropWnd(), nullptr);
    EXPECT_EQ(form->DropWnd()->pos(), QPoint(100, 120));

    // The form is destroyed before the home variable is removed.
    form.reset();
    qunsetenv("VELMORA_HOME");
}
