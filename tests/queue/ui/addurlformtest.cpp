#include "options/inifile.h"
#include "queue/controlfile.h"
#include "queue/ui/addurlform.h"
#include "transfer/velurls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A dialog over a home directory of its own (velmdi.ini, the identity store, velcontrol.ini).
class AddUrlFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        Settings = std::make_unique<TIniFile>(Home.filePath("velmdi.ini"));
        Form = NewForm();
    }
    void TearDown() override
    {
        Form.reset();
        qunsetenv("VELMORA_HOME");
    }
    std::unique_ptr<TADDurlForm> NewForm()
    {
        auto form = std::make_unique<TADDurlForm>(Settings.get());
        form->OnOpenUrl = [this](const QUrl &url) { Opened << url.toString(); };
        return form;
    }
    template <class T> static T *Child(TADDurlForm &form, const char *name)
    {
        T *child = form.findChild<T *>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QStringList VisiblePages(TADDurlForm &form)
    {
        auto *pages = form.findChild<QTabWidget *>();
        QStringList names;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                names << pages->tabText(i);
        return names;
    }
    static void LeaveUrlField(TADDurlForm &form)
    {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(Child<QComboBox>(form, "URLtext")->lineEdit(), &out);
    }

    QTemporaryDir Home;
    std::unique_ptr<TIniFile> Settings;
    std::unique_ptr<TADDurlForm> Form;
    QStringList Opened;
};

TEST_F(AddUrlFormTest, PagesFollowTheScheme)
{
    auto *recurse = Child<QCheckBox>(*Form, "DoRecurse");
    EXPECT_EQ(Form->Url(), "http://");
    EXPECT_EQ(VisiblePages(*Form), QStringList({"Standard", "Advanced", "HTTP proxy"}));
    EXPECT_EQ(recurse->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(recurse->isEnabled());

    QTest::keyClicks(Child<QComboBox>(*Form, "URLtext")->lineEdit(), "x");   // typed, not set
    Form->SetUrl(QStringLiteral("FTP://host/pub/"));
    EXPECT_EQ(VisiblePages(*Form), QStringList({"Standard", "FTP proxy"}));
    EXPECT_EQ(recurse->checkState(), Qt::Unchecked);
    EXPECT_TRUE(recurse->isEnabled());
    EXPECT_FALSE(Form->Params().Recurse);

    // a checked box survives another ftp:// URL; text of no known scheme changes nothing
    recurse->setCheckState(Qt::Checked);
    Form->SetUrl(QStringLiteral("ftp://other/"));
    Form->SetUrl(QStringLiteral("gopher://x"));
    EXPECT_EQ(VisiblePages(*Form), QStringList({"Standard", "FTP proxy"}));
    EXPECT_TRUE(Form->Params().Recurse);

    Form->SetUrl(QStringLiteral("HTTPS://host/"));
    EXPECT_EQ(VisiblePages(*Form), QStringList({"Standard", "Advanced", "HTTP proxy"}));
    EXPECT_EQ(recurse->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(recurse->isEnabled());
    EXPECT_FALSE(Form->Params().Recurse);
}

TEST_F(AddUrlFormTest, ParamsRoundTripThroughTheEditor)
{
    TransferParams p;
    p.Recurse = true;
    p.ExtractLinks = true;
    p.HTTPProxyEnabled = true;
    p.HTTPProxyServer = "hproxy";
    p.HTTPProxyPort = 8080;
    p.HTTPProxyUser = "hu";
    p.HTTPProxyPassword = "hp";
    p.FTPProxyEnabled = true;
    p.FTPProxyServer = "fproxy";
    p.FTPProxyPort = 2121;
    p.FTPProxyUser = "fu";
    p.FTPProxyPassword = "fp";
    p.FTPProxyType = 6;
    Form->SetUrl(QStringLiteral("ftp://host/dir/"));
    Form->SetParams(p);
    EXPECT_EQ(Form->Params(), p);
    // passwords are never shown in clear
    EXPECT_EQ(Child<QLineEdit>(*Form, "HTTPppassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Child<QLineEdit>(*Form, "FTPppassword")->echoMode(), QLineEdit::Password);
}

TEST_F(AddUrlFormTest, IdentityIsStoredOnlyWhenChosenAndComesBack)
{
    const QString url = QStringLiteral("http://host/file.zip");
    Form->SetUrl(url);
    EXPECT_FALSE(Form->Identity().has_value());   // both at their first entry: nothing to write

    Child<QButtonGroup>(*Form, "IdHTTP")->button(5)->setChecked(true);
    Child<QLineEdit>(*Form, "CustomID")->setText("MyAgent/1.0");
    Child<QLineEdit>(*Form, "Referrer")->setText("ignored while Default is chosen");
    const auto identity = Form->Identity();
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->IdHTTP, 5);
    EXPECT_EQ(identity->CustomId, "MyAgent/1.0");
    EXPECT_EQ(identity->Referrer, 0);
    EXPECT_EQ(identity->Custom_Ref, "");
    ASSERT_TRUE(TVelUrls().Write(url, *identity));

    auto reopened = NewForm();
    reopened->SetUrl(url);
    LeaveUrlField(*reopened);
    EXPECT_EQ(Child<QButtonGroup>(*reopened, "IdHTTP")->checkedId(), 5);
    EXPECT_EQ(Child<QLineEdit>(*reopened, "CustomID")->text(), "MyAgent/1.0");
    EXPECT_EQ(Child<QButtonGroup>(*reopened, "ReferrerStr")->checkedId(), 0);

    // a URL without an entry gives the defaults again
    reopened->SetUrl(QStringLiteral("http://host/other.zip"));
    LeaveUrlField(*reopened);
    EXPECT_EQ(Child<QButtonGroup>(*reopened, "IdHTTP")->checkedId(), 0);
    EXPECT_EQ(Child<QLineEdit>(*reopened, "CustomID")->text(), "");
}

TEST_F(AddUrlFormTest, ChoosingTheFirstEntriesAgainResetsAStoredIdentity)
{
    const QString url = QStringLiteral("http://host/file%20one.zip");
    ASSERT_TRUE(TVelUrls().Write(url, {5, "MyAgent/1.0", 1, "http://portal/", {}}));
    Form->SetUrl(url);
    LeaveUrlField(*Form);
    ASSERT_EQ(Child<QButtonGroup>(*Form, "IdHTTP")->checkedId(), 5);
    Child<QButtonGroup>(*Form, "IdHTTP")->button(0)->setChecked(true);
    Child<QButtonGroup>(*Form, "ReferrerStr")->button(0)->setChecked(true);
    const auto identity = Form->Identity();
    ASSERT_TRUE(identity.has_value());
    ASSERT_TRUE(TVelUrls().Write(url, *identity));
    const TUrlIdentity stored = TVelUrls().Read(url).value_or(TUrlIdentity());
    EXPECT_EQ(stored.IdHTTP, 0);
    EXPECT_EQ(stored.Referrer, 0);
    EXPECT_EQ(stored.Custom_Ref, "");
}

TEST_F(AddUrlFormTest, SwitchingPagesKeepsAChoiceNotYetStored)
{
    Form->SetUrl(QStringLiteral("http://host/new.zip"));
    auto *pages = Form->findChild<QTabWidget *>();
    pages->setCurrentIndex(1);   // the first visit reads the (absent) entry
    Child<QButtonGroup>(*Form, "ReferrerStr")->button(1)->setChecked(true);
    Child<QLineEdit>(*Form, "Referrer")->setText("http://portal/");
    pages->setCurrentIndex(3);
    pages->setCurrentIndex(1);
    LeaveUrlField(*Form);
    const auto identity = Form->Identity();
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->Referrer, 1);
    EXPECT_EQ(identity->Custom_Ref, "http://portal/");
}

TEST_F(AddUrlFormTest, DestinationAndDescriptionFieldRules)
{
    auto *dest = Child<QLineEdit>(*Form, "DestDir");
    dest->clear();
    QTest::keyClicks(dest, "\\tmp\\dl\\");
    EXPECT_EQ(dest->text(), "/tmp/dl/");
    EXPECT_EQ(dest->cursorPosition(), dest->text().size());

    // leaving the field records it; the newest comes first, at most ten are kept
    for (int i = 0; i < 12; ++i) {
        dest->setText(QStringLiteral("/d%1/").arg(i));
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(dest, &out);
    }
    dest->setText("/d5/");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(dest, &out);
    const QStringList recent = Form->RecentDirs();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), "/d5/");
    EXPECT_EQ(recent.count("/d5/"), 1);
    EXPECT_FALSE(recent.contains("/d0/"));

    auto *desc = Child<QLineEdit>(*Form, "DescText");
    desc->insert("first line\r\nsecond\nthird");
    EXPECT_EQ(Form->Description(), "first line second third");
    Form->show();
    // the dialog opens with the cursor in the address
    auto *url = Child<QComboBox>(*Form, "URLtext");
    EXPECT_TRUE(Form->focusWidget() == url || Form->focusWidget() == url->lineEdit());
    desc->setFocus();
    Form->SetUrl(QStringLiteral("http://a.test/x"));   // what OK takes
    dest->setText(Home.filePath("dl"));
    QTest::keyClick(desc, Qt::Key_Return);
    EXPECT_FALSE(Form->isVisible());   // Enter in the one-line description means OK
    EXPECT_EQ(Form->result(), QDialog::Accepted);
}

TEST_F(AddUrlFormTest, StoredSettingsRoundTrip)
{
    Settings->WriteList("added urls", {"http://a/1.zip", "ftp://b/2.zip"});
    Form->RestoreSettings();
    auto *urls = Child<QComboBox>(*Form, "URLtext");
    ASSERT_EQ(urls->count(), 2);
    EXPECT_EQ(urls->itemText(1), "ftp://b/2.zip");
    EXPECT_EQ(Form->Url(), "http://");   // the history fills the list, not the field

    Form->SetDestDir(Home.filePath("target/"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(Child<QLineEdit>(*Form, "DestDir"), &out);
    Form->SaveSettings();

    TIniFile reread(Home.filePath("velmdi.ini"));
    EXPECT_EQ(reread.ReadString("addURL", "DestDir_Text"), Home.filePath("target/"));
    auto second = std::make_unique<TADDurlForm>(&reread);
    second->RestoreSettings();
    EXPECT_EQ(second->DestDirText(), Home.filePath("target/"));
    EXPECT_EQ(second->RecentDirs(), QStringList{Home.filePath("target/")});
}

TEST_F(AddUrlFormTest, OpenHandsFtpToTheControlFileAndTheRestToTheDesktop)
{
    auto *open = Child<QAbstractButton>(*Form, "OpenBtn");
    Form->SetUrl(QStringLiteral("ftp://host/pub/"));
    open->click();
    EXPECT_TRUE(Opened.isEmpty());
    const QList<TControlFile::TEntry> entries = TControlFile::Read(TControlFile::DefaultPath());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].Section, TControlFile::OpenInFtpClient);
    EXPECT_EQ(entries[0].Key, "ftp://host/pub/");
    bool isNumber = false;
    EXPECT_LT(entries[0].Value.toInt(&isNumber), 255);
    EXPECT_TRUE(isNumber);

    Form->SetUrl(QStringLiteral("http://host/page.html"));
    open->click();
    EXPECT_EQ(Opened, QStringList{"http://host/page.html"});
    EXPECT_EQ(TControlFile::Read(TControlFile::DefaultPath()).size(), 1);   // no second entry
}

} // namespace

namespace {

// OK takes several URLs as one download each, gives a host its scheme, and refuses what it
// cannot use with the reason, the dialog staying open; "~" is the home folder.
TEST_F(AddUrlFormTest, OkChecksTheUrlsAndTheFolder)
{
    QTemporaryDir fakeHome;
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", fakeHome.path().toUtf8());
    auto *ok = Child<QAbstractButton>(*Form, "OKBtn");
    const auto okClick = [&] {
        Form->setResult(QDialog::Rejected);
        Form->show();
        ok->click();
        return Form->result() == QDialog::Accepted;
    };
    Form->SetDestDir(Home.filePath("dl"));

    Form->SetUrl(QStringLiteral("http://a.test/1\nhttp://a.test/2 127.0.0.1:18080/hello.txt"));
    EXPECT_EQ(Form->CheckText(), QStringLiteral("Adds 3 downloads, one for each URL"));
    EXPECT_TRUE(okClick());
    EXPECT_EQ(Form->Urls(), QStringList({"http://a.test/1", "http://a.test/2", "http://127.0.0.1:18080/hello.txt"}));

    Form->SetUrl(QStringLiteral("example.com/file.iso"));
    EXPECT_TRUE(okClick());
    EXPECT_EQ(Form->Url(), QStringLiteral("http://example.com/file.iso"));

    struct TCase
    {
        QString Url, Dir;
        const char *Reason;
    };
    const TCase refused[] = {
        {QStringLiteral("just words"), Home.filePath("dl"), "is not a URL"},
        {QStringLiteral("http://"), Home.filePath("dl"), "names no server"},
        {QStringLiteral("http://a.test/x"), QStringLiteral("relative dir"), "relative path"},
        {QStringLiteral("http://a.test/x"), QStringLiteral("/proc"), "cannot be written"},
    };
    for (const TCase &c : refused) {
        SCOPED_TRACE(c.Reason);
        Form->SetUrl(c.Url);
        Form->SetDestDir(c.Dir);
        EXPECT_FALSE(okClick());
        EXPECT_TRUE(Form->isVisible());
        EXPECT_TRUE(Form->CheckText().contains(QLatin1String(c.Reason))) << Form->CheckText().toStdString();
    }
    EXPECT_FALSE(QDir(QStringLiteral("relative dir")).exists());

    Form->SetUrl(QStringLiteral("http://a.test/x"));
    Form->SetDestDir(QStringLiteral("~/Downloads/tilde"));
    EXPECT_TRUE(okClick());
    EXPECT_EQ(Form->DestDirText(), fakeHome.path() + QStringLiteral("/Downloads/tilde/"));
    EXPECT_TRUE(QDir(fakeHome.path() + QStringLiteral("/Downloads/tilde")).exists());

    // the editor keeps one URL to a download
    Form->SetSingleUrl(true);
    Form->SetUrl(QStringLiteral("http://a.test/1 http://a.test/2"));
    EXPECT_FALSE(okClick());
    EXPECT_TRUE(Form->CheckText().contains(QLatin1String("one URL")));
    qputenv("HOME", realHome);
}

} // namespace
