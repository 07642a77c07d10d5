/*
 * Drives the downloaded-files window and its model against a temporary catalogue. Home holds the
 * categories under Downloaded files, Disk holds the files the records point at, and XDG_DATA_HOME
 * puts the trash inside Home too. The fixture writes a picture, a text file and a binary with
 * matching veldl.lst and veldl.url lines. It swaps every dialog for a lambda that records the
 * request and returns a canned answer, and waits for the catalogue's scan before a test inspects
 * anything.
 */
#include "catalogue/ui/dlfileswnd.h"

#include "catalogue/ui/dlfilesmodel.h"
#include "catalogue/ui/dlpreview.h"
#include "catalogue/veldlfiles.h"
#include "common/testpeer.h"
#include "platform/formatinteger.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Lets gtest print QString and QStringList values as quoted text when an expectation fails.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os) { *os << '"' << list.join("\", \"").toStdString() << '"'; }

namespace {

class DlFilesWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid() && Disk.isValid());
        qputenv("VELMORA_HOME", Home.path().toUtf8());
        // The trash then lands under Home, in data/Trash/files, where OpenTrashAndMarkFiles looks
        // for it.
        qputenv("XDG_DATA_HOME", Home.filePath("data").toUtf8());
        // The default category, kept with its trailing slash because CurrentCategory is compared
        // to this exact string.
        Category = Home.filePath("Downloaded files/");
        QDir().mkpath(Category);

        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        ASSERT_TRUE(image.save(Disk.filePath("photo.png")));
        Write(Disk.filePath("notes.txt"), "First line of the notes\nsecond line\n");
        QByteArray binary;
        // The bytes run 0, 37, 74, 111 and so on, which is why the hex view starts 00 25 4a 6f.
        for (int i = 0; i < 5000; ++i)
            binary += char(i * 37 % 256);
        Write(Disk.filePath("tool.bin"), binary);
        // A description line for notes.txt; the text before its bracketed URL is what the
        // description column shows.
        Write(Disk.filePath("files.bbs"), "notes.txt The release notes [http://h/notes.txt]\r\n");
        Records({"photo.png", "notes.txt", "tool.bin"});
    }
    void TearDown() override
    {
        delete Wnd;
        qunsetenv("VELMORA_HOME");
        qunsetenv("XDG_DATA_HOME");
    }

    static void Write(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Writes the two record files line for line, each URL built from the name; a category passed
    // here must end with a slash, since it is joined to the file names directly.
    void Records(const QStringList &names, const QString &category = QString())
    {
        QByteArray paths, urls;
        for (const QString &name : names) {
            paths += Disk.filePath(name).toUtf8() + "\r\n";
            urls += "http://h/" + name.toUtf8() + "\r\n";
        }
        Write((category.isEmpty() ? Category : category) + "veldl.lst", paths);
        Write((category.isEmpty() ? Category : category) + "veldl.url", urls);
    }
    // The window over the default category, its scan ended.
    void Open()
    {
        Wnd = new Tdlfileswnd;
        // Questions and titles go to Asked, warnings to Warned and opened paths to Opened; answers
        // come from Answer and TextAnswer, which tests set before each action.
        Wnd->Ask = [this](const QString &question) {
            Asked << question;
            return Answer;
        };
        Wnd->AskText = [this](const QString &title, const QString &, const QString &) {
            Asked << title;
            return TextAnswer;
        };
        Wnd->AskDirectory = [this](const QString &, const QString &) { return TextAnswer; };
        Wnd->Warn = [this](const QString &text) { Warned << text; };
        Wnd->OnOpen = [this](const QString &path) { Opened << path; };
        Wnd->resize(1000, 700);
        Wnd->show();
        WaitScan();
    }
    void WaitScan()
    {
        // Waits only while a scan runs, so a finished scan doesn't leave the loop sitting out the
        // full 10 seconds for a signal that has already passed.
        if (Wnd->Catalogue()->Busy()) {
            QEventLoop loop;
            QObject::connect(Wnd->Catalogue(), &TVELdlfiles::OnDone, &loop, &QEventLoop::quit);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        ASSERT_FALSE(Wnd->Catalogue()->Busy());
    }
    int Row(const QString &name) const
    {
        // Matching on /name also finds a name with a folder, such as sub/other.txt; -1 means no
        // row.
        for (int row = 0; row < Wnd->Model()->rowCount(); ++row)
            if (Wnd->Model()->Entry(row).Path.endsWith("/" + name))
                return row;
        return -1;
    }
    QString Cell(int row, int column) const
    {
        return Wnd->Model()->index(row, column).data().toString();
    }
    void Select(const QStringList &names)
    {
        QItemSelectionModel *selection = Wnd->FileList()->selectionModel();
        selection->clearSelection();
        for (const QString &name : names) {
            ASSERT_GE(Row(name), 0) << name.toStdString();
            selection->select(Wnd->Model()->index(Row(name), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (!names.isEmpty())
            selection->setCurrentIndex(Wnd->Model()->index(Row(names.first()), 0), QItemSelectionModel::NoUpdate);
    }
    QStringList Listed() const
    {
        QStringList names;
        for (int row = 0; row < Wnd->Model()->rowCount(); ++row)
            names << Cell(row, TDlFilesModel::ColName);
        names.sort();
        return names;
    }

    QTemporaryDir Home, Disk;
    QString Category;
    Tdlfileswnd *Wnd = nullptr;
    QStringList Asked, Warned, Opened;
    bool Answer = true;
    QString TextAnswer;
};

TEST_F(DlFilesWndTest, ListsAndPreviewsAnImageATextFileAndABinary)
{
    Open();
    EXPECT_EQ(Wnd->windowTitle(), "Files downloaded by VEL");
    ASSERT_EQ(Wnd->Model()->rowCount(), 3);
    const int notes = Row("notes.txt");
    // 36 is the byte count written in SetUp: 23 characters, a line break, 11 more and a final line
    // break.
    EXPECT_EQ(Cell(notes, TDlFilesModel::ColSize), "36");
    EXPECT_EQ(Cell(notes, TDlFilesModel::ColLocation), Disk.path() + "/");
    EXPECT_EQ(Cell(notes, TDlFilesModel::ColUrl), "http://h/notes.txt");
    EXPECT_EQ(Cell(notes, TDlFilesModel::ColDescription), "The release notes");
    EXPECT_FALSE(Cell(notes, TDlFilesModel::ColDate).isEmpty());
    EXPECT_EQ(Cell(Row("tool.bin"), TDlFilesModel::ColSize), "5,000");
    // The status total adds the PNG's real size to the 36 and 5000 bytes of the other two files.
    const qint64 total = QFileInfo(Disk.filePath("photo.png")).size() + 36 + 5000;
    EXPECT_EQ(Wnd->StatusText(0), FormatIntegerStr(total) + " bytes(s) in 3 file(s)");

    Select({"photo.png"});
    EXPECT_EQ(Wnd->Preview()->Kind(), TDlPreview::Graphics);
    EXPECT_FALSE(Wnd->Preview()->PictureSize().isEmpty());
    EXPECT_LE(Wnd->Preview()->PictureSize().width(), 400);

    Select({"notes.txt"});
    EXPECT_EQ(Wnd->Preview()->Kind(), TDlPreview::Text);
    EXPECT_EQ(Wnd->Preview()->ShownText(), "First line of the notes\nsecond line\n");
    EXPECT_EQ(Wnd->MemoText(), Disk.filePath("notes.txt") + "\nDescription:The release notes\nURL: http://h/notes.txt");
    EXPECT_EQ(Wnd->StatusText(1), "1 file(s) selected");

    Select({"tool.bin"});
    EXPECT_EQ(Wnd->Preview()->Kind(), TDlPreview::FileType);
    EXPECT_TRUE(Wnd->Preview()->ShownText().contains("application/octet-stream")) << Wnd->Preview()->ShownText().toStdString();
    // Each hex line starts with an 8-digit offset, then the bytes: i = 1, 2, 3 give 37, 74, 111,
    // that is 25, 4a, 6f.
    Wnd->Preview()->ShowAs(TDlPreview::Binary);
    EXPECT_TRUE(Wnd->Preview()->ShownText().startsWith("00000000  00 25 4a 6f ")) << Wnd->Preview()->ShownText().left(60).toStdString();
}

TEST_F(DlFilesWndTest, PicturesFitThePane)
{
    const struct
    {
        QSize Natural, Room, Shown;
    } cases[] = {
        {{100, 50}, {250, 125}, {250, 125}},    // at most 0.4 of the room: 2.5 times its size
        {{100, 50}, {200, 200}, {167, 83}},     // the next factor, 0.6
        {{1000, 800}, {600, 400}, {500, 400}},  // larger than the room: 2.0 is the first that fits
        {{8000, 8000}, {100, 100}, {1143, 1143}},   // nothing fits: the last factor, 7
    };
    // Each expected size is the natural one divided by one factor and rounded: 100/0.6 gives
    // 166.7, shown as 167, and 8000/7 gives 1142.9, shown as 1143.
    for (const auto &c : cases)
        EXPECT_EQ(TDlPreview::FitSize(c.Natural, c.Room), c.Shown) << c.Natural.width() << "x" << c.Natural.height();
}

TEST_F(DlFilesWndTest, OpenTrashAndMarkFiles)
{
    Write(Disk.filePath("sub/other.txt"), "x");
    Records({"photo.png", "notes.txt", "tool.bin", "sub/other.txt"});
    Open();
    Select({"photo.png", "notes.txt", "sub/other.txt"});
    Opened.clear();
    Wnd->ExecuteFiles();
    EXPECT_EQ(Opened.size(), 3);
    Opened.clear();
    Wnd->OpenTargetFolders();
    Opened.sort();
    EXPECT_EQ(Opened, QStringList({Disk.path() + "/", Disk.filePath("sub/")}));

    // marking by wildcard adds to the selection; unmarking takes away
    Wnd->FileList()->selectionModel()->clearSelection();
    TextAnswer = "*.TXT";
    // *.TXT marks notes.txt and other.txt, so matching ignores case.
    Wnd->MarkByWildcard(true);
    EXPECT_EQ(Wnd->StatusText(1), "2 file(s) selected");
    TextAnswer = "n?tes.*";
    // n?tes.* unmarks notes.txt, leaving other.txt.
    Wnd->MarkByWildcard(false);
    EXPECT_EQ(Wnd->StatusText(1), "1 file(s) selected");
    // Inverting the single marked row selects the other three of the four.
    Wnd->InvertSelection();
    EXPECT_EQ(Wnd->StatusText(1), "3 file(s) selected");
    EXPECT_EQ(Asked, QStringList({"Mark files", "UnMark files"}));

    // deleting asks first, then moves the files to the trash and off the list
    Asked.clear();
    Select({"notes.txt", "tool.bin"});
    Answer = false;
    Wnd->DeleteFiles();
    EXPECT_EQ(Asked, QStringList({"Are you sure you want do delete 2 files ?"}));
    EXPECT_TRUE(QFile::exists(Disk.filePath("notes.txt")));
    Answer = true;
    Wnd->DeleteFiles();
    EXPECT_FALSE(QFile::exists(Disk.filePath("notes.txt")));
    EXPECT_FALSE(QFile::exists(Disk.filePath("tool.bin")));
    EXPECT_EQ(QDir(Home.filePath("data/Trash/files")).entryList(QDir::Files), QStringList({"notes.txt", "tool.bin"}));
    EXPECT_EQ(Listed(), QStringList({"other.txt", "photo.png"}));
    EXPECT_TRUE(Warned.isEmpty()) << Warned.join("\n").toStdString();
}

TEST_F(DlFilesWndTest, MoveFilesKeepsWhatCouldNotMove)
{
    QTemporaryDir target;
    Write(target.filePath("tool.bin"), "already there");
    Open();
    Select({"notes.txt", "tool.bin"});
    TextAnswer = target.path();
    Wnd->MoveFiles();
    EXPECT_EQ(Cell(Row("notes.txt"), TDlFilesModel::ColLocation), target.path() + "/");
    EXPECT_EQ(Read(target.filePath("notes.txt")), "First line of the notes\nsecond line\n");
    // tool.bin would land on the file already in the target, so it stays where it was, the
    // target's copy is untouched and one warning names it.
    EXPECT_EQ(Cell(Row("tool.bin"), TDlFilesModel::ColLocation), Disk.path() + "/");
    EXPECT_EQ(Read(target.filePath("tool.bin")), "already there");
    ASSERT_EQ(Warned.size(), 1);
    EXPECT_TRUE(Warned[0].contains("tool.bin")) << Warned[0].toStdString();
    // The category's record file is rewritten with the moved file's new path.
    EXPECT_TRUE(Read(Category + "veldl.lst").contains(target.filePath("notes.txt").toUtf8()));
}

TEST_F(DlFilesWndTest, CategoriesAreMadeChosenAndDeleted)
{
    Open();
    QTreeWidget *tree = Wnd->CategoryTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Unsorted Downloads");

    TextAnswer = "Pictures";
    Wnd->NewCategory();
    TextAnswer = "../outside";
    Wnd->NewCategory();
    // A name leading out of the category folder creates nothing and gives one warning.
    EXPECT_FALSE(QFileInfo::exists(Home.filePath("outside")));
    EXPECT_EQ(Warned.size(), 1);
    ASSERT_TRUE(QFileInfo(Category + "Pictures").isDir());

    // "Change category": OK waits for another category than the one shown
    Select({"photo.png"});
    Wnd->SelectCategory(Category);
    Wnd->ChangeCategory();
    auto *ok = Wnd->findChild<QPushButton *>("OkBtn");
    EXPECT_FALSE(ok->isEnabled());
    // Picking the Pictures child, a category other than the one shown, enables OK.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    EXPECT_TRUE(ok->isEnabled());
    Wnd->ChangeCategoryOk();
    // The moved record leaves the shown list and becomes the one line of Pictures/veldl.lst, while
    // the window stays on the default category.
    EXPECT_EQ(Listed(), QStringList({"notes.txt", "tool.bin"}));
    EXPECT_EQ(Read(Category + "Pictures/veldl.lst"), Disk.filePath("photo.png").toUtf8() + "\r\n");
    EXPECT_EQ(Wnd->CurrentCategory(), Category);

    // the category's list shows once the tree has rested on it
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    EXPECT_NE(Wnd->CurrentCategory(), Category + "Pictures/");   // not before the rest
    // The switch happens only after a delay, so WaitUntil polls for it before the new scan is
    // awaited.
    ASSERT_TRUE(WaitUntil([&] { return Wnd->CurrentCategory() == Category + "Pictures/"; }));
    WaitScan();
    EXPECT_EQ(Listed(), QStringList({"photo.png"}));

    // deleting a category takes its records, never anything else kept in it
    Write(Category + "Pictures/keep.jpg", "not ours");
    Wnd->DeleteCategory();
    // With a file the catalogue doesn't own inside, the category is kept, record file included.
    EXPECT_TRUE(QFileInfo::exists(Category + "Pictures/veldl.lst"));
    QFile::remove(Category + "Pictures/keep.jpg");
    Wnd->SelectCategory(Category + "Pictures");
    Wnd->DeleteCategory();
    EXPECT_FALSE(QFileInfo::exists(Category + "Pictures"));
    // Once nothing else is in it, the category folder goes and the window returns to the default
    // category, while the downloaded file itself stays on disk.
    EXPECT_EQ(Wnd->CurrentCategory(), Category);
    EXPECT_TRUE(QFileInfo::exists(Disk.filePath("photo.png")));
}

TEST(DlFilesModelTest, SelectionFollowsItsFilesWhileRowsGoAndLateFindingsAreIgnored)
{
    TDlFilesModel model;
    QList<TDlRecord> records;
    for (quint64 id = 1; id <= 5; ++id)
        records.append({QStringLiteral("/d/f%1").arg(id), QString(), id});
    model.Reset(records);   // newest first: f5 f4 f3 f2 f1
    QItemSelectionModel selection(&model);
    const auto select = [&](int row) { selection.select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows); };
    select(1);   // f4
    select(3);   // f2
    const auto selected = [&] {
        QStringList names;
        for (const QModelIndex &index : selection.selectedRows())
            names << index.data().toString();
        names.sort();
        return names;
    };

    TDlScanResult gone;
    gone.Id = 3;
    TDlScanResult found;
    found.Id = 2;
    found.Path = "/d/f2";
    found.Size = 10;
    // A result with an id but no path drops that row (f3), while one with a path sets its row's
    // size. The selection stays on f4 and f2 though their rows shifted, and TotalBytes is just the
    // 10 bytes reported.
    model.Apply({gone, found});
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(selected(), QStringList({"f2", "f4"}));
    EXPECT_EQ(model.TotalBytes(), 10);

    // Remove takes row numbers: after f3 went, row 1 is f4.
    model.Remove({1});   // f4, trashed by the user
    EXPECT_EQ(selected(), QStringList({"f2"}));
    found.Id = 4;
    found.Path = "/d/f4";
    // A finding for an id no longer listed is ignored: no row comes back and the total stays 10.
    model.Apply({found});   // the scan had already looked at it
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.TotalBytes(), 10);

    model.sort(TDlFilesModel::ColName, Qt::AscendingOrder);
    EXPECT_EQ(model.index(0, 0).data().toString(), "f1");
    EXPECT_EQ(selected(), QStringList({"f2"}));
}

TEST_F(DlFilesWndTest, OneWindowAtMost)
{
    // Instance makes and shows the window on first use and hands back the same one while it lives.
    Tdlfileswnd *first = Tdlfileswnd::Instance();
    EXPECT_EQ(Tdlfileswnd::Instance(), first);
    EXPECT_TRUE(first->isVisible());
    first->close();
    // Running deferred deletes lets the closed window be destroyed, and the next Instance call
    // must still give a visible window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Tdlfileswnd *second = Tdlfileswnd::Instance();
    EXPECT_TRUE(second->isVisible());
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
