/*
 * Drives the FTP site list window through its click handlers against a site store written into a
 * temporary directory, then checks both the widgets and what lands on disk. Each test writes
 * sites.dir files with Site and WriteSites, and Open builds the window with hooks that record
 * questions and warnings in Asked and Warnings and return Answer or Name, so no dialog blocks.
 * Select and Child find tree nodes and named widgets. The tests reset Wnd before reading the files
 * back through Hosts, because the list is written only when the window is destroyed. Open must run
 * before Select, Child or any click call, since they all go through Wnd.
 */
#include "ftpclient/passwordscrambler.h"
#include "ftpclient/sitelist.h"
#include "ftpclient/ui/ftpsitelstwnd.h"
#include "options/inifile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The password is scrambled with the same user name that Open passes to the window, so the
// window's unscrambling gives the clear text back.
TSiteRecord Site(const QString &description, const QString &host, const QString &password = QString())
{
    TSiteRecord r;
    r.Description = description;
    r.Host = host;
    r.Password = ScramblePassword(password, "alice");
    return r;
}

// mkpath also creates nested category directories such as Root + "/B". An ASSERT inside this void
// helper returns only from the helper, not from the calling test.
void WriteSites(const QString &dir, const QList<TSiteRecord> &records)
{
    QDir().mkpath(dir);
    ASSERT_TRUE(TSiteRecord::WriteFile(dir + "/sites.dir", records));
}

// Callers pass the full path of a sites.dir file. Hosts come back in file order, which the tests
// compare exactly.
QStringList Hosts(const QString &sitesDir)
{
    QStringList hosts;
    for (const TSiteRecord &r : TSiteRecord::ReadFile(sitesDir))
        hosts << r.Host;
    return hosts;
}

// The window over a storage root of its own, every question answered by the test.
class SiteListWndTest : public ::testing::Test
{
protected:
    // XDG_DATA_HOME is pointed into the temporary directory, so any path derived from it stays
    // there. Root is the storage root the window opens on, and the ini file holds the stored
    // selection index.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        qputenv("XDG_DATA_HOME", Dir.filePath("data").toUtf8());
        Root = Dir.filePath("root");
        QDir().mkpath(Root);
        Settings = std::make_unique<TIniFile>(Dir.filePath("velmdi.ini"));
    }
    void TearDown() override
    {
        // The window is destroyed before the environment is restored, because destruction is when
        // it writes its list.
        Wnd.reset();
        qunsetenv("XDG_DATA_HOME");
    }
    TFTPSiteLSTWnd &Open()
    {
        // Assigning Wnd destroys any previous window, which writes that window's list.
        Wnd = std::make_unique<TFTPSiteLSTWnd>(Root, "alice", Settings.get());
        // The confirm hook logs each question and replies with the current Answer, so a test flips
        // Answer between calls to choose Yes or No.
        Wnd->OnConfirm = [this](const QString &text) { Asked << text; return Answer; };
        Wnd->OnWarning = [this](const QString &text) { Warnings << text; };
        // Every text prompt gets the current Name, whatever its title and label say.
        Wnd->OnAskText = [this](const QString &, const QString &) { return std::optional<QString>(Name); };
        Wnd->BuildTree();
        return *Wnd;
    }
    // Walks the list's flat node order by display text and selects the first match. A missing
    // caption fails the test but lets it go on.
    void Select(const QString &caption)
    {
        TSiteList *sites = Wnd->Sites();
        for (int i = 0; i < sites->NodeCount(); ++i)
            if (sites->NodeAt(i).data().toString() == caption) {
                Wnd->Tree()->setCurrentIndex(sites->NodeAt(i));
                return;
            }
        ADD_FAILURE() << "no node " << caption.toStdString();
    }
    // Returns an empty string when no node is current.
    QString Selected() const { return Wnd->Tree()->currentIndex().data().toString(); }
    template <class T> T *Child(const char *name) const
    {
        // Widgets and actions are found by object name, so these tests depend on the names the
        // window gives its children. A missing child is reported with its name.
        T *child = Wnd->findChild<T *>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void Type(const char *field, const QString &text) { Child<QLineEdit>(field)->setText(text); }
    bool Enabled(const char *action) const { return Child<QAction>(action)->isEnabled(); }

    QTemporaryDir Dir;
    QString Root;
    std::unique_ptr<TIniFile> Settings;
    std::unique_ptr<TFTPSiteLSTWnd> Wnd;
    QStringList Asked, Warnings;
    // The reply the confirm hook gives; true means Yes.
    bool Answer = true;
    // The text every prompt returns. It stays empty until a test sets it.
    QString Name;
};

TEST_F(SiteListWndTest, AddingASiteNeedsAHostAndIsSavedScrambledWhenTheWindowGoes)
{
    WriteSites(Root, {Site("Old", "old.org", "secret")});
    TFTPSiteLSTWnd &wnd = Open();
    // One record was written, so the label reads "1 items".
    EXPECT_EQ(Child<QLabel>("CountLabel")->text(), "1 items");

    Select("Old");
    EXPECT_EQ(Child<QLineEdit>("SitePass")->text(), "secret");   // shown descrambled, masked
    EXPECT_EQ(Child<QLineEdit>("SitePass")->echoMode(), QLineEdit::Password);
    // While a site is being added, Close, the tree and the category actions are off, and the port
    // starts at 21.
    wnd.AddSiteClick();
    EXPECT_FALSE(Child<QPushButton>("CloseBtn")->isEnabled());
    EXPECT_FALSE(wnd.Tree()->isEnabled());
    EXPECT_FALSE(Enabled("AddCategoryAct"));
    EXPECT_EQ(Child<QSpinBox>("SitePort")->value(), 21);
    wnd.reject();   // nothing leaves while a site is being added
    EXPECT_EQ(wnd.result(), 0);
    EXPECT_FALSE(Child<QPushButton>("CloseBtn")->isEnabled());

    // An empty host is refused with a warning, and the add stays in progress.
    wnd.SaveClick();
    EXPECT_EQ(Warnings, QStringList({"Host adress cannot be empty !"}));
    Type("SiteHost", "new.example.org");
    Type("SitePass", QString(80, 'x'));   // its scrambled form would not fit the record
    wnd.SaveClick();
    EXPECT_EQ(Warnings.last(), "The password is too long to be stored !");
    EXPECT_FALSE(Child<QPushButton>("CloseBtn")->isEnabled());
    Type("SitePass", "p\u00e4ss");
    Type("SiteRemoteDir", "/pub");
    Child<QSpinBox>("SitePort")->setValue(2121);
    wnd.SaveClick();
    EXPECT_EQ(Selected(), "new.example.org");   // no description: captioned by the host
    EXPECT_TRUE(Child<QPushButton>("CloseBtn")->isEnabled());
    EXPECT_EQ(Child<QLabel>("CountLabel")->text(), "2 items");
    EXPECT_TRUE(Hosts(Root + "/sites.dir") == QStringList({"old.org"}));   // saved only when the window goes

    // Connect hands the site back in clear text
    wnd.accept();
    EXPECT_EQ(wnd.result(), QDialog::Accepted);
    EXPECT_EQ(wnd.Host(), "new.example.org");
    EXPECT_EQ(wnd.Port(), 2121);
    EXPECT_EQ(wnd.Password(), "p\u00e4ss");
    EXPECT_EQ(wnd.RemoteDir(), "/pub");
    // Destroying the window writes sites.dir and the selection index.
    Wnd.reset();

    const QList<TSiteRecord> saved = TSiteRecord::ReadFile(Root + "/sites.dir");
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].Host, "new.example.org");
    EXPECT_NE(saved[1].Password, "p\u00e4ss");
    // The file holds only the scrambled form. Unscrambling with the same user name gives the clear
    // text.
    EXPECT_EQ(UnscramblePassword(saved[1].Password, "alice"), "p\u00e4ss");
    // The stored index is the node's place in NodeAt order: root 0, Old 1, the new site 2.
    EXPECT_EQ(Settings->ReadInteger("sitelist", "itemindex"), 2);
}

TEST_F(SiteListWndTest, EditAndCancelAndTheStoredSelection)
{
    WriteSites(Root, {Site("One", "one.org")});
    WriteSites(Root + "/B", {Site("Two", "two.org")});
    struct TCase { int Stored; QString Selected; };
    // A stored -1 selects nothing, 3 lands on Two, and 99, past the last node, falls back to the
    // root.
    for (const TCase &c : {TCase{-1, ""}, TCase{3, "Two"}, TCase{99, "FTP sites for alice"}}) {
        Settings->WriteInteger("sitelist", "itemindex", c.Stored);
        Open();
        EXPECT_EQ(Selected(), c.Selected) << c.Stored;
        // With no caption, the selection model must be empty too, not just the current index.
        EXPECT_EQ(Wnd->Tree()->selectionModel()->hasSelection(), !c.Selected.isEmpty()) << c.Stored;
    }

    Select("One");
    Wnd->EditSiteClick();
    Type("SiteDesc", "Changed");
    // Cancel refills the fields from the stored record and drops the typed description.
    Wnd->CancelClick();
    EXPECT_EQ(Child<QLineEdit>("SiteDesc")->text(), "One");
    Wnd->EditSiteClick();
    Type("SiteDesc", "");
    // Enter in a field saves the site; it does not press the dialog's "Connect"
    QTest::keyClick(Child<QLineEdit>("SiteDesc"), Qt::Key_Return);
    EXPECT_EQ(Wnd->result(), 0);
    EXPECT_TRUE(Wnd->Tree()->isEnabled());
    // An empty description makes the host the caption, as when adding.
    EXPECT_EQ(Selected(), "one.org");
    EXPECT_TRUE(Wnd->Sites()->Modified());

    // Edit on a category renames it in place; the root has no name to edit
    Select("FTP sites for alice");
    // On the root, Edit is off and Connect is off because no site is chosen. Delete-category stays
    // enabled: its refusal comes from the handler.
    EXPECT_FALSE(Enabled("EditSiteAct"));
    EXPECT_TRUE(Enabled("DeleteCategoryAct"));
    EXPECT_FALSE(Child<QPushButton>("ConnectBtn")->isEnabled());
    Select("B");
    EXPECT_TRUE(Enabled("EditSiteAct"));
    // A category accepts Paste, but Cut is off for it.
    EXPECT_TRUE(Enabled("PasteAct"));
    EXPECT_FALSE(Enabled("CutAct"));
}

TEST_F(SiteListWndTest, CategoriesCutAndPaste)
{
    WriteSites(Root, {Site("One", "one.org"), Site("Two", "two.org"), Site("Three", "three.org")});
    QDir().mkpath(Root + "/B");
    TFTPSiteLSTWnd &wnd = Open();

    // Deleting the root is refused inside the handler, with a warning.
    Select("FTP sites for alice");
    wnd.DeleteCategoryClick();
    EXPECT_EQ(Warnings, QStringList({"You cannot delete root category !"}));
    // A name that climbs out of Root is refused, and nothing appears beside Root.
    Name = "../outside";
    wnd.AddCategoryClick();
    EXPECT_EQ(Warnings.last(), "Unable to create category");
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("outside")));
    // Surrounding blanks are trimmed, so both the node and the directory are named C.
    Name = "  C  ";
    wnd.AddCategoryClick();
    EXPECT_EQ(Selected(), "C");
    EXPECT_TRUE(QFileInfo(Root + "/C").isDir());

    // Two sites are cut in turn and one paste moves both. After the first cut, UndoCut becomes
    // available.
    Select("One");
    wnd.CutClick();
    EXPECT_TRUE(Enabled("UndoCutAct"));
    Select("Three");
    wnd.CutClick();
    Select("B");
    wnd.PasteClick();
    Select("C");
    // The first delete is answered No and must leave the directory in place. The second is
    // answered Yes and removes it.
    Answer = false;
    wnd.DeleteCategoryClick();
    EXPECT_TRUE(QFileInfo(Root + "/C").isDir());   // answered No
    Answer = true;
    wnd.DeleteCategoryClick();
    EXPECT_FALSE(QFileInfo::exists(Root + "/C"));
    // Destroying the window writes each category's sites.dir, and the pasted sites keep their cut
    // order.
    Wnd.reset();

    EXPECT_EQ(Hosts(Root + "/B/sites.dir"), QStringList({"one.org", "three.org"}));
    EXPECT_EQ(Hosts(Root + "/sites.dir"), QStringList({"two.org"}));
}

TEST_F(SiteListWndTest, EntryFilesAreImportedOnOpening)
{
    WriteSites(Root, {Site("Kept description", "host.org")});
    QFile entry(Root + "/bob@host.org.ent");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The entry is an ini-style section with CRLF line ends, and its password is scrambled the
    // same way as in sites.dir.
    entry.write("[server_entry]\r\nusername=bob\r\npassword=" + ScramblePassword("pw", "alice").toUtf8() + "\r\n");
    entry.close();
    Open();
    EXPECT_FALSE(QFile::exists(Root + "/bob@host.org.ent"));
    Select("Kept description");
    EXPECT_EQ(Child<QLineEdit>("SiteUser")->text(), "bob");
    EXPECT_EQ(Child<QLineEdit>("SitePass")->text(), "pw");
    // The import changes the list, so it is marked modified and will be written when the window
    // goes.
    EXPECT_TRUE(Wnd->Sites()->Modified());
}

} // namespace
