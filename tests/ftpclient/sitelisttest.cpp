/*
 * Tests TSiteList, the tree model of FTP sites kept under a storage root: each directory is a
 * category, and its sites.dir holds fixed-size binary records, one TSiteRecord per site. Files are
 * written by hand first, then Load builds a fresh list over the root. Outline and Find then read
 * the tree only through the model interface. The tests cover byte-exact records, cutting text to
 * field sizes, nested categories, importing .ent files, moving sites and managing category
 * directories.
 */
#include "platform/privatefiles.h"
#include "ftpclient/sitelist.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The owner, group and other bits (Qt adds the current user's own as well).
inline QFileDevice::Permissions Mode(const QString &path)
{
    return QFile::permissions(path) & QFileDevice::Permissions(0x7077);
}

// A record made byte by byte, the way an older writer lays it out (not through Encode).
QByteArray HandRecord(const QByteArray &description, const QByteArray &host, const QByteArray &user,
                      const QByteArray &password, const QByteArray &remote, const QByteArray &local, qint32 port)
{
    // Layout as written here: four short strings at 0, 256, 512 and 768, each a length byte and up
    // to 255 bytes; the remote and local directories as 520 bytes of text at 1024 and 1548, each
    // followed by a little-endian 32-bit length at 1544 and 2068; the port as a little-endian
    // 32-bit value at 2072.
    QByteArray r(TSiteRecord::Size, '\0');
    const auto put = [&r](int offset, const QByteArray &text) {
        r[offset] = char(text.size());
        r.replace(offset + 1, text.size(), text);
    };
    put(0, description);
    put(256, host);
    put(512, user);
    put(768, password);
    r.replace(1024, remote.size(), remote);
    qToLittleEndian<qint32>(qint32(remote.size()), r.data() + 1544);
    r.replace(1548, local.size(), local);
    qToLittleEndian<qint32>(qint32(local.size()), r.data() + 2068);
    qToLittleEndian<qint32>(port, r.data() + 2072);
    return r;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty, so a size of 0 alone does not show whether the
    // file exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    // The category directories are made first, so the sites.dir of a category not yet on disk can
    // be written.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TSiteRecord Site(const QString &description, const QString &host)
{
    TSiteRecord r;
    r.Description = description;
    r.Host = host;
    return r;
}

// A storage root of its own; the trash of the desktop lives under it too.
class SiteListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Deleted categories go to the desktop trash, which follows XDG_DATA_HOME, so pointing it
        // into Dir keeps trashed directories inside the temporary directory.
        qputenv("XDG_DATA_HOME", Dir.filePath("data").toUtf8());
        Root = Dir.filePath("root");
        QDir().mkpath(Root);
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    TSiteList &Load()
    {
        // Each call replaces the list with one read from disk as it stands now, for user alice,
        // and keeps the entry files ListDirs reports for the import test.
        List = std::make_unique<TSiteList>(Root, "alice");
        Entries = List->ListDirs();
        return *List;
    }
    // Captions of the tree in tree order, children indented by two spaces.
    QStringList Outline(const QModelIndex &parent = {}, int depth = 0) const
    {
        QStringList lines;
        // Each row is followed by its whole subtree before the next sibling, so the lines come out
        // in depth-first order.
        for (int row = 0; row < List->rowCount(parent); ++row) {
            const QModelIndex index = List->index(row, 0, parent);
            lines << QString(depth * 2, ' ') + index.data().toString();
            lines << Outline(index, depth + 1);
        }
        return lines;
    }
    QModelIndex Find(const QString &caption) const
    {
        // Scans the nodes in absolute order and returns the first whose caption matches, or an
        // invalid index, so captions used with it must be unique in the tree.
        for (int i = 0; i < List->NodeCount(); ++i)
            if (List->NodeAt(i).data().toString() == caption)
                return List->NodeAt(i);
        return {};
    }
    QString SitesDir(const QString &category = QString()) const
    {
        return Root + (category.isEmpty() ? QString() : "/" + category) + "/sites.dir";
    }

    QTemporaryDir Dir;
    QString Root;
    std::unique_ptr<TSiteList> List;
    QStringList Entries;
};

TEST_F(SiteListTest, SitesDirIsReadAndWrittenByteExactlyAndDropsEmptyHosts)
{
    const QByteArray first = HandRecord("Home server", "ftp.example.org", "bob", "20,31,", "/pub/incoming", "/home/bob/up", 2121);
    const QByteArray noHost = HandRecord("forgotten", "", "x", "", "/", "", 21);
    const QByteArray second = HandRecord("", "10.0.0.7", "", "", "", "", 21);
    // Three records of TSiteRecord::Size bytes, then 100 stray bytes. The partial tail and the
    // record with an empty host are both left out of the tree, and the root is captioned with the
    // list's user name.
    WriteAll(SitesDir(), first + noHost + second + QByteArray(100, 'z'));   // a damaged tail is not a record

    TSiteList &list = Load();
    EXPECT_EQ(Outline(), QStringList({"FTP sites for alice", "  Home server", "  10.0.0.7"}));
    const TSiteRecord r = list.Record(Find("Home server"));
    EXPECT_EQ(r.Host, "ftp.example.org");
    EXPECT_EQ(r.UserName, "bob");
    EXPECT_EQ(r.Password, "20,31,");
    EXPECT_EQ(r.RemoteDir, "/pub/incoming");
    EXPECT_EQ(r.LocalDir, "/home/bob/up");
    EXPECT_EQ(r.Port, 2121);

    EXPECT_FALSE(list.Modified());
    list.Save();   // nothing changed: nothing written
    EXPECT_EQ(ReadAll(SitesDir()).size(), 3 * TSiteRecord::Size + 100);

    // Setting a record, even an unchanged one, marks the list modified. This Save therefore
    // rewrites the file with only the two records that have a host, in their order, with private
    // file permissions.
    list.SetRecord(Find("Home server"), r);
    list.Save();
    EXPECT_EQ(ReadAll(SitesDir()), first + second);
    EXPECT_EQ(Mode(SitesDir()), PrivateFiles::FileMode);
}

TEST_F(SiteListTest, TextIsCutToItsFieldOnACharacterBoundary)
{
    struct TCase { QString Text; int Max; int Bytes; };
    // ShortStringMax allows 255 bytes and DirectoryMax 520. The cut rounds the byte limit down to
    // whole UTF-8 characters, so it may stay under the limit, as the 254 bytes show.
    const TCase cases[] = {
        {QString(600, 'd'), TSiteRecord::DirectoryMax, 520},
        {QString(300, QChar(0xE9)), TSiteRecord::ShortStringMax, 254},   // two bytes each: 127 whole
        {QString(90, QChar(0x4E2D)), TSiteRecord::ShortStringMax, 255},   // three bytes each: 85 whole
        {"short", TSiteRecord::ShortStringMax, 5},
    };
    for (const TCase &c : cases) {
        const QByteArray cut = TSiteRecord::Cut(c.Text, c.Max);
        EXPECT_EQ(cut.size(), c.Bytes);
        EXPECT_TRUE(c.Text.startsWith(QString::fromUtf8(cut)));   // no broken character at the end
    }

    TSiteRecord r = Site(QString(300, QChar(0xE9)), "h");
    r.RemoteDir = QString(600, 'd');
    r.LocalDir = "/x";
    // Encode applies the same cuts, so the decoded record shows the shortened texts while fields
    // that fit come back unchanged.
    const TSiteRecord back = TSiteRecord::Decode(r.Encode().constData());
    EXPECT_EQ(back.RemoteDir, QString(520, 'd'));
    EXPECT_EQ(back.Description, QString(127, QChar(0xE9)));
    EXPECT_EQ(back.LocalDir, "/x");

    // a length past the field is damage: the field is read, nothing beyond it
    QByteArray damaged = r.Encode();
    // The remote directory's length lives in the 4 bytes at 1544, just past its 520-byte text
    // field.
    qToLittleEndian<qint32>(5000, damaged.data() + 1544);
    EXPECT_EQ(TSiteRecord::Decode(damaged.constData()).RemoteDir, QString(520, 'd'));
}

TEST_F(SiteListTest, CategoriesNestAndPositionsRoundTrip)
{
    // Records go straight into the sites.dir of nested directories. A/Y and B get no sites.dir and
    // still show as empty categories.
    WriteAll(SitesDir("A"), TSiteRecord{Site("in A", "a.org")}.Encode());
    WriteAll(SitesDir("A/X"), TSiteRecord{Site("in X", "x.org")}.Encode());
    QDir().mkpath(Root + "/A/Y");
    QDir().mkpath(Root + "/B");
    TSiteList &list = Load();
    // Within a category, its sites come before its subcategories, as "in A" precedes X and Y.
    EXPECT_EQ(Outline(), QStringList({"FTP sites for alice", "  A", "    in A", "    X", "      in X", "    Y", "  B"}));

    // A node's path is its category's directory with a trailing slash. For a site this is the
    // category that holds it.
    EXPECT_EQ(list.ReturnFullPath(Find("in X")), Root + "/A/X/");
    EXPECT_EQ(list.ReturnFullPath(Find("A")), Root + "/A/");
    EXPECT_EQ(list.ReturnFullPath(list.RootIndex()), Root + "/");
    // NodeCount includes the root, seven nodes here. NodeAt and AbsoluteIndex are inverses over
    // 0..NodeCount-1, and an index outside that range gives an invalid index.
    for (int i = 0; i < list.NodeCount(); ++i)
        EXPECT_EQ(list.AbsoluteIndex(list.NodeAt(i)), i);
    EXPECT_EQ(list.NodeCount(), 7);
    EXPECT_FALSE(list.NodeAt(7).isValid());
    EXPECT_FALSE(list.NodeAt(-1).isValid());
}

TEST_F(SiteListTest, EntryFilesAreImportedAndDeleted)
{
    TSiteRecord mine = Site("My host", "ftp.host.org");
    mine.LocalDir = "/home/alice/site";
    mine.Port = 21;
    WriteAll(SitesDir(), mine.Encode());
    const auto entry = [this](const QString &name, const QByteArray &text) {
        WriteAll(Root + "/" + name, "[server_entry]\r\n" + text);
        return Root + "/" + name;
    };
    // Names ending in .ent in either case are taken, and the host is the part after "@". It is
    // matched against existing sites without regard to case, so this file updates "My host" and
    // gives it the entry's spelling of the host.
    const QString update = entry("bob@FTP.HOST.ORG.ent", "username=bob\r\npassword=20,31,\r\ninitial_folder=/www\r\nremote_port=2121\r\n");
    const QString added = entry("new.example.net.ENT", "username=anonymous\r\n");
    const QString empty = entry("carol@.ent", "username=carol\r\n");
    TSiteList &list = Load();
    // ListDirs reports all three files, here in the order of their names.
    EXPECT_EQ(Entries, QStringList({update, empty, added}));
    for (const QString &file : Entries)
        list.AddSite(file);

    // the host that exists keeps its description and loses its local directory
    const TSiteRecord updated = list.Record(Find("My host"));
    EXPECT_EQ(updated.Host, "FTP.HOST.ORG");
    EXPECT_EQ(updated.UserName, "bob");
    EXPECT_EQ(updated.Password, "20,31,");
    EXPECT_EQ(updated.RemoteDir, "/www");
    EXPECT_EQ(updated.Port, 2121);
    EXPECT_EQ(updated.LocalDir, "");
    // a new host is a site of the root, captioned by its host, on the default port
    EXPECT_EQ(Outline(), QStringList({"FTP sites for alice", "  My host", "  new.example.net"}));
    EXPECT_EQ(list.Record(Find("new.example.net")).Port, 21);
    // Every imported file is deleted, including the one with an empty host that made no site, and
    // only two sites reach the saved file.
    for (const QString &file : {update, added, empty})
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();

    list.Save();
    EXPECT_EQ(TSiteRecord::ReadFile(SitesDir()).size(), 2);
}

TEST_F(SiteListTest, CutPasteAndDropMoveSitesToTheEndOfACategory)
{
    WriteAll(SitesDir(), TSiteRecord{Site("one", "1.org")}.Encode() + TSiteRecord{Site("two", "2.org")}.Encode()
                             + TSiteRecord{Site("three", "3.org")}.Encode());
    WriteAll(SitesDir("B"), TSiteRecord{Site("in B", "b.org")}.Encode());
    TSiteList &list = Load();

    list.SetCut(Find("one"), true);
    list.SetCut(Find("three"), true);
    list.SetCut(Find("three"), false);   // undo cut
    list.SetCut(Find("three"), true);
    EXPECT_FALSE(list.Paste(Find("two")));   // not a category
    // Pasting into a category moves all marked sites to its end in tree order and clears the
    // marks. The refused paste onto a site before it left the marks in place.
    EXPECT_TRUE(list.Paste(Find("B")));
    EXPECT_EQ(Outline(), QStringList({"FTP sites for alice", "  two", "  B", "    in B", "    one", "    three"}));
    EXPECT_FALSE(list.IsCut(Find("one")));
    EXPECT_FALSE(list.Paste(Find("B")));   // the marks are gone

    // dragging: only a category takes the drop
    std::unique_ptr<QMimeData> drag(list.mimeData({Find("two")}));
    EXPECT_FALSE(list.canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, Find("one")));
    EXPECT_TRUE(list.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, Find("B")));
    EXPECT_EQ(Outline(), QStringList({"FTP sites for alice", "  B", "    in B", "    one", "    three", "    two"}));

    list.Save();
    QStringList hosts;
    for (const TSiteRecord &r : TSiteRecord::ReadFile(SitesDir("B")))
        hosts << r.Host;
    // Save writes each category's sites.dir in tree order, and the root's file then holds no
    // record.
    EXPECT_EQ(hosts, QStringList({"b.org", "1.org", "3.org", "2.org"}));
    EXPECT_TRUE(TSiteRecord::ReadFile(SitesDir()).isEmpty());
    EXPECT_EQ(ReadAll(SitesDir()).size(), 0);
}

TEST_F(SiteListTest, CategoriesAreMadeRenamedAndTrashedButTheRootStays)
{
    QDir().mkpath(Root + "/Old");
    TSiteList &list = Load();
    EXPECT_EQ(list.DeleteCategory(list.RootIndex()), TSiteList::RootRefused);
    EXPECT_FALSE(list.setData(list.RootIndex(), "renamed"));

    // a name is one directory name, never a way elsewhere
    for (const QString bad : {"", "..", "a/b", "../escape", "Old"})
        EXPECT_FALSE(list.AddCategory(list.RootIndex(), bad).isValid()) << bad.toStdString();
    // The refused names include one already taken by a sibling and ones leading out through "..",
    // and none of them leaves a directory behind, even outside the root.
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("escape")));

    const QModelIndex made = list.AddCategory(Find("Old"), "New");
    ASSERT_TRUE(made.isValid());
    EXPECT_TRUE(QFileInfo(Root + "/Old/New").isDir());
    EXPECT_EQ(Mode(Root + "/Old/New"), PrivateFiles::DirMode);

    QDir().mkpath(Root + "/Taken");
    // Renaming moves the directory on disk together with its subcategories, and the paths of nodes
    // below follow the new name.
    EXPECT_FALSE(list.setData(Find("Old"), "Taken"));   // an existing directory is not replaced
    EXPECT_TRUE(list.setData(Find("Old"), "Renamed"));
    EXPECT_TRUE(QFileInfo(Root + "/Renamed/New").isDir());
    EXPECT_EQ(list.ReturnFullPath(Find("New")), Root + "/Renamed/New/");

    // Deleting moves the directory with its contents into the trash under XDG_DATA_HOME and drops
    // the node and all its children from the tree.
    EXPECT_EQ(list.DeleteCategory(Find("Renamed")), TSiteList::Deleted);
    EXPECT_FALSE(QFileInfo::exists(Root + "/Renamed"));
    EXPECT_FALSE(Find("Renamed").isValid());
    EXPECT_FALSE(Find("New").isValid());
    EXPECT_TRUE(QFileInfo(Dir.filePath("data/Trash/files/Renamed/New")).isDir());
}

} // namespace
