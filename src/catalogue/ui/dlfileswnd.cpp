/*
 * The downloaded-files window: a tree of category folders on the left, and on the right the file
 * list of the shown category, an info memo and a preview. ShowCategory opens the catalogue for a
 * folder and resets the model. The catalogue's OnBegin, OnProgress and OnDone signals show the
 * gauge, feed scan batches to the model, and sort once at the end. File actions work on the
 * selected rows inside WithoutPreview, so the preview holds no file while the work runs. Every
 * dialog and every opening goes through the callbacks Ask, AskText, AskDirectory, Warn and OnOpen
 * set in the constructor. Window, splitter and column sizes are read from the program settings and
 * written back on close.
 */
#include "catalogue/ui/dlfileswnd.h"

#include "catalogue/appenddownloadrecord.h"
#include "catalogue/filemask.h"
#include "catalogue/ui/dlfilesmodel.h"
#include "catalogue/ui/dlpreview.h"
#include "catalogue/veldlfiles.h"
#include "platform/formatinteger.h"
#include "options/inifile.h"
#include "options/settingkeys.h"
#include "options/settingsstore.h"
#include "platform/paths.h"

#include <QKeyEvent>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Section for window geometry, the viewer box and the preview height.
const QString DfSection = QStringLiteral("df");
// Section for column widths, keyed "column" plus the StoredColumn number.
const QString ColumnsSection = QStringLiteral("dflv");
// the folder files were last moved to
constexpr TSetting<QString> MoveFolder{QLatin1StringView("dlfiles"), QLatin1StringView("folder")};
// Each tree item keeps its folder path, with a trailing slash, in this role.
constexpr int PathRole = Qt::UserRole;

QString NameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A folder name the tree can take: one visible path component.
bool ValidCategoryName(const QString &name)
{
    // Rejects hidden names, and with them "." and "..", as well as names with a slash or a NUL.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}

} // namespace

Tdlfileswnd::Tdlfileswnd(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("dlfileswnd"));
    setWindowTitle(QStringLiteral("Files downloaded by VEL"));
    // Closing deletes the window; Instance's QPointer then becomes null and its next call builds a
    // new window.
    setAttribute(Qt::WA_DeleteOnClose);

    // Ask is true only for Yes.
    Ask = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    AskText = [this](const QString &title, const QString &prompt, const QString &text) {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, text, &ok);
        // A cancelled dialog gives an empty string, like an empty answer, and callers treat both
        // as cancel.
        return ok ? answer : QString();
    };
    AskDirectory = [this](const QString &prompt, const QString &start) {
        return QFileDialog::getExistingDirectory(this, prompt, start);
    };
    Warn = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };
    OnOpen = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    FCatalogue = new TVELdlfiles(this);
    // FRoot ends in a slash, like every PathRole value and FCurrent, so folders compare as plain
    // strings.
    FRoot = VelPaths::WithSlash(DefaultCategoryDir());
    FModel = new TDlFilesModel(this);

    Categories = new QTreeWidget(this);
    Categories->setObjectName(QStringLiteral("Categories"));
    Categories->setHeaderHidden(true);
    // Categories are renamed in place, by the edit key or a click on the selected item;
    // RenameCategory acts on the result.
    Categories->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    OkBtn = new QPushButton(QStringLiteral("&OK"), Panel1);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    auto *cancelBtn = new QPushButton(QStringLiteral("C&ancel"), Panel1);
    auto *panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(OkBtn);
    panelLayout->addWidget(cancelBtn);
    Panel1->hide();
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(Categories, 1);
    leftLayout->addWidget(Panel1);

    FileListView1 = new QTreeView(this);
    FileListView1->setObjectName(QStringLiteral("FileListView1"));
    FileListView1->setRootIsDecorated(false);
    FileListView1->setUniformRowHeights(true);
    FileListView1->setAllColumnsShowFocus(true);
    FileListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    FileListView1->setModel(FModel);
    // Set before sorting is enabled, so the first sort is by date, newest first.
    FileListView1->header()->setSortIndicator(TDlFilesModel::ColDate, Qt::DescendingOrder);
    FileListView1->setSortingEnabled(true);
    // Lets eventFilter take +, - and * before the tree view uses them to expand and collapse.
    FileListView1->installEventFilter(this);

    EntryInfo = new QPlainTextEdit(this);
    EntryInfo->setObjectName(QStringLiteral("Memo1"));
    EntryInfo->setReadOnly(true);
    // Room for about four lines of text.
    EntryInfo->setMaximumHeight(4 * fontMetrics().height() + 12);
    ShowViewer = new QCheckBox(QStringLiteral("Show viewer"), this);
    ShowViewer->setObjectName(QStringLiteral("ShowViewer"));
    ShowViewer->setChecked(true);
    FPreview = new TDlPreview(this);
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(EntryInfo);
    bottomLayout->addWidget(ShowViewer);
    bottomLayout->addWidget(FPreview, 1);

    FRightSplitter = new QSplitter(Qt::Vertical, this);
    FRightSplitter->addWidget(FileListView1);
    FRightSplitter->addWidget(bottom);
    FRightSplitter->setStretchFactor(0, 3);
    FRightSplitter->setStretchFactor(1, 2);
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->addWidget(left);
    FSplitter->addWidget(FRightSplitter);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({200, 700});

    auto *sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb"));
    FPanel0 = new QLabel(sb);
    FPanel1 = new QLabel(QStringLiteral("0 file(s) selected"), sb);
    FGauge = new QProgressBar(sb);
    FGauge->setRange(0, 100);
    FGauge->setFormat(QStringLiteral("Please wait..."));
    FGauge->setMaximumWidth(200);
    FGauge->hide();
    sb->addWidget(FPanel0, 1);
    sb->addWidget(FPanel1, 1);
    sb->addWidget(FGauge, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->addWidget(FSplitter, 1);
    layout->addWidget(sb);

    FCategoryTimer = new QTimer(this);
    FCategoryTimer->setSingleShot(true);
    // Category changes wait CategoryDelayMs, so moving through the tree with the keys opens only
    // the folder the selection settles on.
    FCategoryTimer->setInterval(CategoryDelayMs);
    CreateActions();

    connect(FCategoryTimer, &QTimer::timeout, this, [this] {
        // Nothing is opened while a target for Change category is being picked, or when the folder
        // is already shown.
        if (!FChoosing && !SelectedFolder().isEmpty() && VelPaths::WithSlash(SelectedFolder()) != FCurrent)
            ShowCategory(SelectedFolder());
    });
    connect(Categories, &QTreeWidget::currentItemChanged, this, [this] {
        // Ignores the changes FillTree and SelectCategory make.
        if (FFilling)
            return;
        NewCategory1->setEnabled(!SelectedFolder().isEmpty());
        DeleteCategory1->setEnabled(!SelectedFolder().isEmpty());
        // While a target is picked, the tree chooses the destination only, and the shown category
        // stays.
        if (FChoosing)
            UpdateOk();
        else
            FCategoryTimer->start();
    });
    connect(Categories, &QTreeWidget::itemChanged, this, &Tdlfileswnd::RenameCategory);
    connect(OkBtn, &QPushButton::clicked, this, &Tdlfileswnd::ChangeCategoryOk);
    connect(cancelBtn, &QPushButton::clicked, this, &Tdlfileswnd::ChangeCategoryCancel);
    connect(FileListView1, &QTreeView::doubleClicked, this, &Tdlfileswnd::ExecuteFiles);
    connect(FileListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tdlfileswnd::SelectionChanged);
    connect(FileListView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &Tdlfileswnd::CurrentChanged);
    connect(ShowViewer, &QCheckBox::toggled, this, [this](bool on) {
        FPreview->setVisible(on);
        // Turning the viewer back on shows the current file at once.
        if (on)
            CurrentChanged();
        else
            FPreview->Clear();
    });
    connect(FCatalogue, &TVELdlfiles::OnBegin, this, &Tdlfileswnd::CatalogueBegin);
    connect(FCatalogue, &TVELdlfiles::OnProgress, this, &Tdlfileswnd::CatalogueProgress);
    connect(FCatalogue, &TVELdlfiles::OnDone, this, &Tdlfileswnd::CatalogueDone);

    RestoreSettings();
    FillTree();
    // FillTree has already selected the root, because FCurrent is still empty; ShowCategory then
    // opens it.
    ShowCategory(FRoot);
}

Tdlfileswnd::~Tdlfileswnd() = default;

Tdlfileswnd *Tdlfileswnd::Instance()
{
    // One window at a time: the QPointer clears itself when the window is deleted on close.
    static QPointer<Tdlfileswnd> one;
    if (!one)
        one = new Tdlfileswnd;
    // showNormal brings back a minimized window before it is raised.
    one->showNormal();
    one->raise();
    one->activateWindow();
    return one;
}

void Tdlfileswnd::CreateActions()
{
    auto make = [this](QWidget *owner, const QString &text, const QList<QKeySequence> &keys, auto slot) {
        auto *a = new QAction(text, owner);
        a->setShortcuts(keys);
        // Shortcuts act only while their own widget has focus, so Delete in the tree and
        // Ctrl+Delete in the list stay apart.
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, slot);
        owner->addAction(a);
        return a;
    };
    make(FileListView1, QStringLiteral("Execute file(s)"), {Qt::Key_Return, Qt::Key_Enter}, &Tdlfileswnd::ExecuteFiles);
    make(FileListView1, QStringLiteral("Open target folder(s)"), {}, &Tdlfileswnd::OpenTargetFolders);
    make(FileListView1, QStringLiteral("Delete file(s)"), {QKeySequence(Qt::CTRL | Qt::Key_Delete)}, &Tdlfileswnd::DeleteFiles);
    make(FileListView1, QStringLiteral("Move file(s)"), {}, &Tdlfileswnd::MoveFiles);
    make(FileListView1, QStringLiteral("Change category"), {}, &Tdlfileswnd::ChangeCategory);
    make(FileListView1, QStringLiteral("Mark by wildcard"), {}, [this] { MarkByWildcard(true); });
    make(FileListView1, QStringLiteral("Unmark by wildcard"), {}, [this] { MarkByWildcard(false); });
    make(FileListView1, QStringLiteral("Invert selection"), {}, &Tdlfileswnd::InvertSelection);
    // The actions added to each view make up its context menu.
    FileListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    NewCategory1 = make(Categories, QStringLiteral("New category"), {Qt::Key_Insert}, &Tdlfileswnd::NewCategory);
    DeleteCategory1 = make(Categories, QStringLiteral("Delete category"), {Qt::Key_Delete}, &Tdlfileswnd::DeleteCategory);
    Categories->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void Tdlfileswnd::FillTree()
{
    // FFilling silences currentItemChanged and itemChanged while items are made and given their
    // data.
    FFilling = true;
    Categories->clear();
    const std::function<void(QTreeWidgetItem *, const QString &)> addChildren = [&](QTreeWidgetItem *parent,
                                                                                    const QString &dir) {
        // Symlinked folders are left out, which also keeps a link loop from recursing without end.
        const QStringList names = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        for (const QString &name : names) {
            auto *item = new QTreeWidgetItem(parent, {name});
            item->setData(0, PathRole, dir + name + QLatin1Char('/'));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            addChildren(item, dir + name + QLatin1Char('/'));
        }
    };
    auto *root = new QTreeWidgetItem(Categories, {QStringLiteral("Unsorted Downloads")});
    root->setData(0, PathRole, FRoot);
    addChildren(root, FRoot);
    Categories->expandAll();
    FFilling = false;
    // Selects the shown category again after a rebuild, or the root on the first fill.
    SelectCategory(FCurrent.isEmpty() ? FRoot : FCurrent);
}

void Tdlfileswnd::SelectCategory(const QString &dir)
{
    const QString wanted = VelPaths::WithSlash(dir);
    for (QTreeWidgetItemIterator it(Categories); *it; ++it) {
        if ((*it)->data(0, PathRole).toString() == wanted) {
            // Saved and restored, so a call from FillTree stays silent and other callers get
            // FFilling back as it was; a selection made here is never taken for the user's choice.
            const bool filling = FFilling;
            FFilling = true;
            Categories->setCurrentItem(*it);
            FFilling = filling;
            break;
        }
    }
    // Refreshed here, because the silenced signal did not do it.
    NewCategory1->setEnabled(!SelectedFolder().isEmpty());
    DeleteCategory1->setEnabled(!SelectedFolder().isEmpty());
}

QString Tdlfileswnd::SelectedFolder() const
{
    const QTreeWidgetItem *item = Categories->currentItem();
    return item ? item->data(0, PathRole).toString() : QString();
}

QList<int> Tdlfileswnd::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : FileListView1->selectionModel()->selectedRows())
        rows.append(index.row());
    // Ascending, the view's row order, whatever order the rows were selected in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void Tdlfileswnd::ShowCategory(const QString &dir)
{
    // An empty dir shows the root.
    FCurrent = VelPaths::WithSlash(dir.isEmpty() ? FRoot : dir);
    FPreview->Clear();
    EntryInfo->clear();
    FCatalogue->SetScanDir(FCurrent);
    // The description file name is read again each time, so a changed setting applies to the next
    // category shown.
    FCatalogue->SetDescName(TSettingsStore::Program().Read(VelSettings::DescName));
    FCatalogue->Open();
    // Every record is listed at once; sizes, dates and descriptions stay blank until
    // CatalogueProgress brings results.
    FModel->Reset(FCatalogue->Records());
    UpdateTotals();
    SelectionChanged();
}

void Tdlfileswnd::CatalogueBegin()
{
    FGauge->setValue(0);
    FGauge->show();
    // The selection count gives way to the gauge while the scan runs.
    FPanel1->hide();
}

void Tdlfileswnd::CatalogueProgress(int done, int total, const QList<TDlScanResult> &batch)
{
    FModel->Apply(batch);
    // Example: 500 of 2000 gives 25. The qint64 keeps done * 100 from overflowing, and no records
    // shows 100.
    FGauge->setValue(total > 0 ? int(qint64(done) * 100 / total) : 100);
    UpdateTotals();
}

void Tdlfileswnd::CatalogueDone()
{
    FGauge->hide();
    FPanel1->show();
    const QHeaderView *header = FileListView1->header();
    // Batches were applied without re-sorting, so the list is sorted once by the header's column
    // when the scan ends.
    FModel->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    UpdateTotals();
    SelectionChanged();
}

void Tdlfileswnd::UpdateTotals()
{
    FPanel0->setText(FormatIntegerStr(FModel->TotalBytes()) + QStringLiteral(" bytes(s) in ")
                     + FormatIntegerStr(FModel->rowCount()) + QStringLiteral(" file(s)"));
}

QString Tdlfileswnd::StatusText(int panel) const
{
    if (panel == 0)
        return FPanel0->text();
    // Panel 1 reads as the gauge's text while the gauge is up or the count is hidden. isVisibleTo
    // keeps the answer independent of whether the window itself is shown.
    return FGauge->isVisible() || !FPanel1->isVisibleTo(this) ? FGauge->format() : FPanel1->text();
}

QString Tdlfileswnd::MemoText() const
{
    return EntryInfo->toPlainText();
}

void Tdlfileswnd::SelectionChanged()
{
    FPanel1->setText(QString::number(FileListView1->selectionModel()->selectedRows().size())
                     + QStringLiteral(" file(s) selected"));
}

void Tdlfileswnd::CurrentChanged()
{
    const QModelIndex current = FileListView1->currentIndex();
    if (!current.isValid()) {
        EntryInfo->clear();
        FPreview->Clear();
        return;
    }
    const TDlEntry &entry = FModel->Entry(current.row());
    EntryInfo->setPlainText(entry.Path + QStringLiteral("\nDescription:") + entry.Description + QStringLiteral("\nURL: ")
                        + entry.Url);
    // The preview is reloaded only when the current file changes.
    if (ShowViewer->isChecked() && FPreview->Path() != entry.Path)
        FPreview->Show(entry.Path);
}

void Tdlfileswnd::WithoutPreview(const std::function<void()> &work)
{
    // Clears the preview so it holds no file while work moves or trashes it, then shows the
    // current file again.
    FPreview->Clear();
    work();
    CurrentChanged();
}

void Tdlfileswnd::ExecuteFiles()
{
    for (int row : SelectedRows())
        OnOpen(FModel->Entry(row).Path);
}

void Tdlfileswnd::OpenTargetFolders()
{
    QStringList dirs;
    for (int row : SelectedRows()) {
        const QString &path = FModel->Entry(row).Path;
        // The folder keeps its trailing slash, so each one is opened once.
        const QString dir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (!dirs.contains(dir))
            dirs.append(dir);
    }
    for (const QString &dir : dirs)
        OnOpen(dir);
}

void Tdlfileswnd::DeleteFiles()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    // One file is named; several are counted.
    const QString what = rows.size() == 1 ? NameOf(FModel->Entry(rows.first()).Path)
                                          : QString::number(rows.size()) + QStringLiteral(" files");
    if (!Ask(QStringLiteral("Are you sure you want do delete ") + what + QStringLiteral(" ?")))
        return;
    WithoutPreview([&] {
        QList<int> trashed;
        QStringList failures;
        // without the data folder Qt finds no trash and puts the files below the current directory
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        for (int row : rows) {
            QFile file(FModel->Entry(row).Path);
            if (file.moveToTrash())
                trashed.append(row);
            else
                failures.append(file.fileName() + QStringLiteral(": ") + file.errorString());
        }
        // their records go when the category is next scanned
        FModel->Remove(trashed);
        UpdateTotals();
        if (!failures.isEmpty())
            Warn(QStringLiteral("Could not move to the trash:\n") + failures.join(QLatin1Char('\n')));
    });
}

void Tdlfileswnd::MoveFiles()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    TSettingsStore store = TSettingsStore::Program();
    const QString folder = AskDirectory(QStringLiteral("Move selected file(s) to ..."), store.Read(MoveFolder));
    if (folder.isEmpty())
        return;
    // The current description file name is passed on before anything is moved.
    FCatalogue->SetDescName(store.Read(VelSettings::DescName));
    WithoutPreview([&] {
        QStringList failures;
        for (int row : rows) {
            const TDlEntry entry = FModel->Entry(row);
            QString newPath, error;
            // SetPath changes only a path, so the row numbers stay valid across the loop.
            if (FCatalogue->MoveFile(entry.Path, folder, entry.Url, entry.Description, &newPath, &error))
                FModel->SetPath(row, newPath);
            else
                failures.append(NameOf(entry.Path) + QStringLiteral(": ") + error);
        }
        if (!failures.isEmpty())
            Warn(QStringLiteral("These files were not moved and stay where they were:\n") + failures.join(QLatin1Char('\n')));
    });
    // The folder is remembered even when some moves failed.
    store.Write(MoveFolder, folder);
}

void Tdlfileswnd::ChangeCategory()
{
    if (SelectedRows().isEmpty())
        return;
    // Change category is a mode: the list is disabled and the tree picks a target until OK or
    // Cancel.
    FChoosing = true;
    Panel1->show();
    FileListView1->setEnabled(false);
    UpdateOk();
}

void Tdlfileswnd::UpdateOk()
{
    const QString folder = SelectedFolder();
    // OK needs a folder other than the one shown.
    OkBtn->setEnabled(!folder.isEmpty() && VelPaths::WithSlash(folder) != FCurrent);
}

void Tdlfileswnd::ChangeCategoryOk()
{
    const QString target = SelectedFolder();
    // Leaving the mode selects FCurrent in the tree again, so the target is read before that.
    ChangeCategoryCancel();
    if (target.isEmpty() || VelPaths::WithSlash(target) == FCurrent)
        return;
    WithoutPreview([&] {
        const QList<int> rows = SelectedRows();
        QList<TDlRecord> records;
        for (int row : rows)
            records.append({FModel->Entry(row).Path, FModel->Entry(row).Url, 0});
        QString error;
        if (FCatalogue->ChangeCategory(records, target, &error))
            FModel->Remove(rows);
        else
            Warn(error);
        UpdateTotals();
    });
}

void Tdlfileswnd::ChangeCategoryCancel()
{
    FChoosing = false;
    Panel1->hide();
    FileListView1->setEnabled(true);
    // Puts the tree back on the shown category after it was used to pick a target.
    SelectCategory(FCurrent);
}

void Tdlfileswnd::MarkByWildcard(bool mark)
{
    const QString mask = AskText(mark ? QStringLiteral("Mark files") : QStringLiteral("UnMark files"),
                                 QStringLiteral("Enter file mask"), QStringLiteral("*.*"));
    // An empty or cancelled mask does nothing.
    if (mask.isEmpty())
        return;
    WithoutPreview([&] {
        QItemSelection matching;
        for (int row = 0; row < FModel->rowCount(); ++row) {
            // Neighbouring matches are gathered into one range each: rows 2, 3 and 4 give the
            // range 2..4, so a long list yields few ranges.
            if (!MatchesFileMask(NameOf(FModel->Entry(row).Path), mask))
                continue;
            const int first = row;
            while (row + 1 < FModel->rowCount() && MatchesFileMask(NameOf(FModel->Entry(row + 1).Path), mask))
                ++row;
            matching.select(FModel->index(first, 0), FModel->index(row, 0));
        }
        FileListView1->selectionModel()->select(
            matching, (mark ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
    });
}

void Tdlfileswnd::InvertSelection()
{
    if (FModel->rowCount() == 0)
        return;
    WithoutPreview([&] {
        const QItemSelection all(FModel->index(0, 0), FModel->index(FModel->rowCount() - 1, 0));
        // Toggle flips every row's selection in one call.
        FileListView1->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    });
}

void Tdlfileswnd::NewCategory()
{
    const QString parent = SelectedFolder();
    if (parent.isEmpty())
        return;
    const QString name = AskText(QStringLiteral("New category"), QStringLiteral("Enter category name"), QString()).trimmed();
    if (name.isEmpty())
        return;
    // mkpath also succeeds for a folder that already exists, which is then just selected.
    if (!ValidCategoryName(name) || !QDir().mkpath(parent + name)) {
        Warn(QStringLiteral("Cannot make the category \"") + name + QStringLiteral("\""));
        return;
    }
    FillTree();
    // The path has no trailing slash here; SelectCategory adds one before comparing.
    SelectCategory(parent + name);
}

void Tdlfileswnd::DeleteCategory()
{
    const QString folder = SelectedFolder();
    // The root is never deleted.
    if (folder.isEmpty() || folder == FRoot)
        return;
    // chopped drops the trailing slash, so NameOf gets the folder's own name.
    const QString name = NameOf(folder.chopped(1));
    // only the category's own record files go; downloads or categories kept in it stay
    QStringList others = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    others.removeAll(QStringLiteral("veldl.lst"));
    others.removeAll(QStringLiteral("veldl.url"));
    if (!others.isEmpty()) {
        Warn(QStringLiteral("The category \"") + name + QStringLiteral("\" holds other files or categories and is kept"));
        return;
    }
    if (!Ask(QStringLiteral("Delete the category \"") + name + QStringLiteral("\" ?")))
        return;
    // Moves off the folder, or a category below it, before its record files are removed.
    if (folder == FCurrent || FCurrent.startsWith(folder))
        ShowCategory(FRoot);
    QFile::remove(folder + QStringLiteral("veldl.lst"));
    QFile::remove(folder + QStringLiteral("veldl.url"));
    // rmdir fails if anything came into the folder after the check.
    if (!QDir().rmdir(folder))
        Warn(QStringLiteral("Cannot delete the category \"") + name + QStringLiteral("\""));
    FillTree();
}

void Tdlfileswnd::RenameCategory(QTreeWidgetItem *item)
{
    if (FFilling)
        return;
    const QString old = item->data(0, PathRole).toString();
    const QString name = item->text(0).trimmed();
    // The parent of "/r/a/b/" is "/r/a/": the trailing slash is dropped before the last slash is
    // searched for.
    const QString parent = old.left(old.chopped(1).lastIndexOf(QLatin1Char('/')) + 1);
    const QString renamed = parent + name + QLatin1Char('/');
    // The root is not renamed, and an unchanged name does nothing.
    if (old == FRoot || renamed == old)
        return;
    if (!ValidCategoryName(name) || QFileInfo::exists(renamed) || !QDir().rename(old, renamed)) {
        Warn(QStringLiteral("Cannot rename the category to \"") + name + QStringLiteral("\""));
        // Rebuilding the tree puts the item's old name back.
        FillTree();
        return;
    }
    if (FCurrent.startsWith(old)) {
        // The running scan holds the old paths, so it is stopped before the category is shown
        // again.
        FCatalogue->StopScan();
        // Example: renaming "/r/a/" to "/r/b/" while "/r/a/x/" is shown opens "/r/b/x/".
        ShowCategory(renamed + FCurrent.mid(old.size()));
    }
    FillTree();
}

bool Tdlfileswnd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FileListView1 && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        // The key is taken here, so the view never sees it.
        case Qt::Key_Plus: MarkByWildcard(true); return true;
        case Qt::Key_Minus: MarkByWildcard(false); return true;
        case Qt::Key_Asterisk: InvertSelection(); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Tdlfileswnd::RestoreSettings()
{
    const TSettingsStore store = TSettingsStore::Program();
    const TIniFile &ini = store.Ini();
    // The default size, kept when the stored size is missing or out of range.
    resize(900, 600);
    const int width = ini.ReadInteger(DfSection, QStringLiteral("fwidth"), 0);
    const int height = ini.ReadInteger(DfSection, QStringLiteral("fheight"), 0);
    // sizes out of any sane range are a damaged file, not a window to restore
    if (width >= 200 && height >= 150 && width <= 20000 && height <= 20000)
        setGeometry(ini.ReadInteger(DfSection, QStringLiteral("fleft"), 0),
                    ini.ReadInteger(DfSection, QStringLiteral("ftop"), 0), width, height);
    ShowViewer->setChecked(ini.ReadBool(DfSection, StoredKey(QStringLiteral("ShowViewer"), QStringLiteral("Checked")), true));
    FPreview->setVisible(ShowViewer->isChecked());
    const int pane = ini.ReadInteger(DfSection, StoredKey(QStringLiteral("Preview"), QStringLiteral("Height")), 0);
    if (pane > 0)
        FRightSplitter->setSizes({qMax(100, height - pane), pane});
    for (int column = 0; column < TDlFilesModel::ColumnCount; ++column) {
        static constexpr int defaults[] = {240, 70, 130, 200, 200, 200};
        const QString key = QStringLiteral("column%1").arg(TDlFilesModel::StoredColumn[column]);
        // Widths are clamped to 10..2000. The key number comes from StoredColumn, so the Date
        // column is stored as column3.
        FileListView1->setColumnWidth(column, qBound(10, ini.ReadInteger(ColumnsSection, key, defaults[column]), 2000));
    }
}

void Tdlfileswnd::SaveSettings()
{
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    const QRect bounds = geometry();
    ini.WriteInteger(DfSection, QStringLiteral("fleft"), bounds.left());
    ini.WriteInteger(DfSection, QStringLiteral("ftop"), bounds.top());
    ini.WriteInteger(DfSection, QStringLiteral("fwidth"), bounds.width());
    ini.WriteInteger(DfSection, QStringLiteral("fheight"), bounds.height());
    ini.WriteBool(DfSection, StoredKey(QStringLiteral("ShowViewer"), QStringLiteral("Checked")), ShowViewer->isChecked());
    // The preview pane's height, which RestoreSettings sets against the stored window height.
    ini.WriteInteger(DfSection, StoredKey(QStringLiteral("Preview"), QStringLiteral("Height")), FRightSplitter->sizes().value(1));
    for (int column = 0; column < TDlFilesModel::ColumnCount; ++column)
        ini.WriteInteger(ColumnsSection, QStringLiteral("column%1").arg(TDlFilesModel::StoredColumn[column]),
                         FileListView1->columnWidth(column));
    // The settings file is written once, after every key is set.
    ini.UpdateFile();
}

void Tdlfileswnd::closeEvent(QCloseEvent *event)
{
    SaveSettings();
    // The scan is stopped and waiting catalogue records are flushed before the window is deleted.
    FCatalogue->StopScan();
    FCatalogue->Flush();
    event->accept();
}

// Escape closes it as it closes a dialog: only when no field took the key for itself.
void Tdlfileswnd::keyPressEvent(QKeyEvent *event)
{
    // Cancel is the platform's cancel sequence.
    if (event->matches(QKeySequence::Cancel))
        close();
    else
        QWidget::keyPressEvent(event);
}
