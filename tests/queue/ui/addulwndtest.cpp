#include "queuewndfixture.h"
#include "ftpclient/ftpuser.h"
#include "ftpclient/passwordscrambler.h"
#include "ftpclient/sitelist.h"
#include "ftpclient/ui/ftpsitelstwnd.h"
#include "options/inifile.h"
#include "queue/engine/queueengine.h"
#include "queue/queue.h"
#include "queue/sessionline.h"
#include "queue/ui/addulwnd.h"
#include "queue/ui/queuewnd.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The upload dialog, alone and as the queue window opens it, over a home of its own.
class AddUlWndTest : public QueueWndFixture
{
protected:
    void SetUp() override
    {
        QueueWndFixture::SetUp();
        Wnd->OnExecUpload = [this](TAddUlWnd &form) {
            if (Fill)
                Fill(form);
            form.done(Answer);
            return Answer;
        };
        QDir().mkpath(Home.filePath("up/dir"));
        for (const char *name : {"up/file.bin", "up/dir/a.txt"}) {
            QFile f(Home.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("data");
        }
    }
    template <class T> static T *Child(QWidget &form, const char *name)
    {
        T *child = form.findChild<T *>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QLineEdit *Edit(QWidget &form, const char *name) { return Child<QLineEdit>(form, name); }
    static QStringList VisiblePages(QWidget &form)
    {
        auto *pages = form.findChild<QTabWidget *>();
        QStringList names;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                names << pages->tabText(i);
        return names;
    }

    int Answer = QDialog::Accepted;
    std::function<void(TAddUlWnd &)> Fill;
};

TEST_F(AddUlWndTest, FieldRulesAndPages)
{
    TAddUlWnd form(Settings.get());
    QStringList boxes;
    form.OnError = [&boxes](const QString &title, const QString &) { boxes << title; };
    EXPECT_EQ(VisiblePages(form), QStringList({"Upload single file", "FTP proxy"}));
    EXPECT_EQ(Edit(form, "UlUser")->text(), "anonymous");
    EXPECT_EQ(Edit(form, "UlPass")->text(), DefaultAnonymousPassword());
    EXPECT_EQ(Edit(form, "Edit4")->text(), "/");
    EXPECT_EQ(Child<QSpinBox>(form, "UlPort")->value(), 21);
    EXPECT_EQ(Child<QComboBox>(form, "FTPproxyType")->currentText(), "Passive");
    EXPECT_TRUE(form.Resume());

    // typed text: a backslash in a remote directory goes with a box, one in a local path turns
    struct TCase { const char *Field; const char *Typed; const char *Shown; int Boxes; };
    const TCase cases[] = {
        {"UlDirName", "/a\\b", "/ab", 1},
        {"Edit4", "x\\y", "/xy", 2},
        {"UlFilename", "dir\\file", "dir/file", 2},
        {"UlDirEdit", "a\\b\\", "a/b/", 2},
    };
    for (const TCase &c : cases) {
        QTest::keyClicks(Edit(form, c.Field), c.Typed);
        EXPECT_EQ(Edit(form, c.Field)->text(), c.Shown) << c.Field;
        EXPECT_EQ(boxes.size(), c.Boxes) << c.Field;
    }
    EXPECT_EQ(boxes.first(), "Invalid characters in url !");

    form.SetDirectory(true);
    EXPECT_EQ(VisiblePages(form), QStringList({"Upload directory contents", "FTP proxy"}));
    EXPECT_EQ(form.LocalPath(), "a/b/");
    EXPECT_EQ(form.RemoteDir(), "/xy");
}

TEST_F(AddUlWndTest, StoredSettingsSurviveOkAndCancelButNotAnEdit)
{
    {
        TAddUlWnd form(Settings.get());
        form.RestoreSettings();
        Edit(form, "UlServer")->setText("stored.example.org");
        Edit(form, "UlPass")->setText("s3cret");
        Child<QSpinBox>(form, "RxSpinEdit2")->setValue(2121);
        form.reject();
    }
    QFile ini(Home.filePath("velmdi.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("UlServer_Text=stored.example.org"));
    EXPECT_FALSE(text.contains("s3cret"));   // passwords are kept protected

    TAddUlWnd editor(Settings.get());
    editor.RestoreSettings();
    EXPECT_EQ(Edit(editor, "UlServer")->text(), "stored.example.org");
    EXPECT_EQ(Edit(editor, "UlPass")->text(), "s3cret");
    EXPECT_EQ(Child<QSpinBox>(editor, "RxSpinEdit2")->value(), 2121);
    editor.SetStorage(false);
    Edit(editor, "UlServer")->setText("edited.example.org");
    editor.accept();
    EXPECT_EQ(Settings->ReadString("ulopts", "UlServer_Text"), "stored.example.org");
}

TEST_F(AddUlWndTest, NewAndEditedUploadsReachTheQueue)
{
    Fill = [this](TAddUlWnd &form) {
        Edit(form, "UlServer")->setText("up.example.org");
        Edit(form, "UlUser")->setText("bob");
        Edit(form, "UlPass")->setText("pw");
        Edit(form, "UlDirName")->setText("/in");
        Edit(form, "UlFilename")->setText(Home.filePath("up/file.bin"));
        Child<QCheckBox>(form, "EnableFTPProxy")->setChecked(true);
        Edit(form, "FTPproxySite")->setText("proxy.example.org");
    };
    Wnd->NewUpload();
    ASSERT_EQ(Queue->Count(), 1);
    EXPECT_EQ(Queue->Item(0).URL, "ftp://bob:pw@up.example.org/in");
    EXPECT_EQ(Queue->Item(0).Kind, QueueItem::UploadFile);
    EXPECT_TRUE(Queue->Item(0).Params.FTPProxyEnabled);
    EXPECT_EQ(Queue->Item(0).Params.FTPProxyServer, "proxy.example.org");

    Queue->AddUpload(nullptr, "dir.example.org", "carol", "pw2", 2121, Home.filePath("up/dir"), "/site/", true, true);
    ASSERT_EQ(Queue->Count(), 2);
    Queue->Modify(1, [](QueueItem &item) { item.State = QueueItem::Error; });

    // the editor shows the job: no port in the URL reads 21, a directory without its "*.*"
    Fill = [this](TAddUlWnd &form) {
        EXPECT_EQ(Child<QSpinBox>(form, "UlPort")->value(), 21);
        EXPECT_EQ(Edit(form, "UlFilename")->text(), Home.filePath("up/file.bin"));
        EXPECT_EQ(VisiblePages(form), QStringList({"Upload single file", "FTP proxy"}));
        EXPECT_TRUE(Child<QCheckBox>(form, "EnableFTPProxy")->isChecked());
        form.findChild<QWidget *>("DoResume")->findChildren<QAbstractButton *>().at(1)->click();   // "No"
    };
    Wnd->EditUpload(0);
    EXPECT_TRUE(Queue->Item(0).FileName.endsWith(TSessionLine::NoResumeMark()));

    Fill = [this](TAddUlWnd &form) {
        EXPECT_EQ(VisiblePages(form), QStringList({"Upload directory contents", "FTP proxy"}));
        EXPECT_EQ(Edit(form, "Edit1")->text(), "dir.example.org");
        EXPECT_EQ(Child<QSpinBox>(form, "RxSpinEdit2")->value(), 2121);
        EXPECT_EQ(Edit(form, "Edit3")->text(), "pw2");
        EXPECT_EQ(Edit(form, "UlDirEdit")->text(), Home.filePath("up/dir"));
        EXPECT_EQ(Edit(form, "Edit4")->text(), "/site/");
        Edit(form, "Edit4")->setText("/moved/");
    };
    Wnd->EditUpload(1);
    EXPECT_EQ(Queue->Item(1).URL, "ftp://carol:pw2@dir.example.org:2121/moved/");
    EXPECT_EQ(Queue->Item(1).State, QueueItem::Waiting);

    // Cancel changes nothing, the stored defaults included
    const QString stored = Settings->ReadString("ulopts", "UlServer_Text");
    Answer = QDialog::Rejected;
    Fill = [](TAddUlWnd &form) { form.findChild<QLineEdit *>("Edit1")->setText("other.org"); };
    Wnd->EditUpload(1);
    EXPECT_EQ(Queue->Item(1).URL, "ftp://carol:pw2@dir.example.org:2121/moved/");
    EXPECT_EQ(Settings->ReadString("ulopts", "UlServer_Text"), stored);
}

TEST_F(AddUlWndTest, FtpSitesFillsTheSingleFilePage)
{
    TSiteRecord site;
    site.Description = "Mine";
    site.Host = "site.example.org";
    site.Port = 2100;
    site.UserName = "dave";
    site.Password = ScramblePassword("clear pw");
    site.RemoteDir = "/www";
    ASSERT_TRUE(TSiteRecord::WriteFile(StorageRoot() + "/sites.dir", {site}));

    TAddUlWnd form(Settings.get());
    const auto pick = [](TFTPSiteLSTWnd &sites) {
        sites.BuildTree();
        sites.Tree()->setCurrentIndex(sites.Sites()->NodeAt(1));
        sites.accept();
        return sites.result();
    };
    form.OnExecSites = [](TFTPSiteLSTWnd &sites) { sites.reject(); return sites.result(); };
    form.FTPSitesClick();
    EXPECT_EQ(Edit(form, "UlServer")->text(), "");   // Close copies nothing
    form.OnExecSites = pick;
    form.FTPSitesClick();
    EXPECT_EQ(Edit(form, "UlServer")->text(), "site.example.org");
    EXPECT_EQ(Child<QSpinBox>(form, "UlPort")->value(), 2100);
    EXPECT_EQ(Edit(form, "UlUser")->text(), "dave");
    EXPECT_EQ(Edit(form, "UlPass")->text(), "clear pw");
    EXPECT_EQ(Edit(form, "UlDirName")->text(), "/www");
}

} // namespace
