/*
 * Shows one local folder and its entries in a list, for the local side of the FTP window.
 * ShowFolder() sets the folder, moves it to the top of the combo's history, watches only that
 * directory and starts a scan. ScanFolder runs on a worker thread through QtConcurrent::run.
 * FScan's finished signal calls Scanned(), which merges the result into the tree by name. Only one
 * scan runs at a time: a request made during a scan sets FScanAgain and is replayed when it ends.
 * Every way of choosing a folder (typing, the combo, browsing, double-clicking) only calls
 * OnFolderChosen, and the owner is expected to answer with ShowFolder().
 */
#include "ftpclient/ui/ftplocalpane.h"

#include "ftpclient/remotelisting.h"
#include "platform/clock.h"
#include "platform/desktopopener.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPromise>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Item data role holding whether a row is a directory. Scanned() writes it and Open() reads it.
constexpr int kDirRole = Qt::UserRole + 1;

// Selected files leave as text/uri-list with their full paths.
class TLocalTree : public QTreeWidget
{
public:
    // Set by ShowFolder(), so that dragged names resolve against the folder on show.
    QString Folder;

protected:
    QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        QList<QUrl> urls;
        for (const QTreeWidgetItem *item : items)
            if (item->text(0) != QLatin1String(".."))
                urls.append(QUrl::fromLocalFile(QDir(Folder).filePath(item->text(0))));
        auto *data = new QMimeData;
        data->setUrls(urls);
        return data;
    }
};

// Reports the number of entries read as its progress.
void ScanFolder(QPromise<QList<TLocalEntry>> &promise, const QString &folder)
{
    QList<TLocalEntry> entries;
    const QDir dir(folder);
    // The total is unknown before reading, so the range is left open and only the value is
    // meaningful.
    promise.setProgressRange(0, INT_MAX);
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name)) {
        // Set before the append, so it counts the entries read before this one; the first entry
        // reports 0.
        promise.setProgressValue(int(entries.size()));
        TLocalEntry e;
        e.Name = info.fileName();
        e.Directory = info.isDir();
        // Directories show "0". File sizes go through GroupThousands for display.
        e.Size = e.Directory ? QStringLiteral("0") : TRemoteListing::GroupThousands(QString::number(info.size()));
        e.Date = info.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        entries.append(e);
    }
    // The whole list goes out as a single result, which Scanned() reads with FScan.result().
    promise.addResult(entries);
}
} // namespace

TFtpLocalPane::TFtpLocalPane(QWidget *parent)
    : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    Folders = new QComboBox(this);
    Folders->setObjectName(QStringLiteral("localfolder"));
    Folders->setEditable(true);
    // Typed paths are not added here; ShowFolder() keeps the history.
    Folders->setInsertPolicy(QComboBox::NoInsert);
    // Only forwards the path. The view changes when the owner calls ShowFolder().
    const auto choose = [this](const QString &path) {
        if (OnFolderChosen)
            OnFolderChosen(path);
    };
    connect(Folders->lineEdit(), &QLineEdit::returnPressed, this, [this, choose] { choose(Folders->currentText()); });
    connect(Folders, &QComboBox::activated, this, [this, choose](int i) { choose(Folders->itemText(i)); });
    row->addWidget(Folders, 1);
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this] { Browse(); });
    row->addWidget(browse);
    v->addLayout(row);
    // View is declared as a QTreeWidget, so ShowFolder() static_casts it back to TLocalTree to set
    // Folder.
    View = new TLocalTree;
    View->setParent(this);
    View->setObjectName(QStringLiteral("LocalView"));
    View->setHeaderLabels({QStringLiteral("filename"), QStringLiteral("size"), QStringLiteral("date")});
    View->setRootIsDecorated(false);
    View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    View->setDragEnabled(true);
    View->setDragDropMode(QAbstractItemView::DragOnly);
    connect(View, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { Open(item); });
    connect(View, &QTreeWidget::itemSelectionChanged, this, [this] { Count->setText(QStringLiteral("Counting ...")); });
    v->addWidget(View, 1);
    Count = new QLabel(QStringLiteral("0 items"), this);
    Count->setObjectName(QStringLiteral("LocalCount"));
    v->addWidget(Count);

    FMonitor = new QFileSystemWatcher(this);
    FMonitorDelay = new QTimer(this);
    FMonitorDelay->setSingleShot(true);
    // Each change restarts the single-shot timer, so a burst of changes on disk ends in one rescan
    // once they stop.
    connect(FMonitor, &QFileSystemWatcher::directoryChanged, this, [this] { FMonitorDelay->start(TClock::Ms(1300)); });
    // No refill: existing rows are updated in place, so selection and scroll position survive.
    connect(FMonitorDelay, &QTimer::timeout, this, [this] { Rescan(false); });
    connect(&FScan, &QFutureWatcher<QList<TLocalEntry>>::finished, this, [this] { Scanned(); });
    connect(&FScan, &QFutureWatcher<QList<TLocalEntry>>::progressValueChanged, this, [this](int read) {
        // Small folders finish before the label would change, so the text appears only past 30
        // entries.
        if (read > 30)
            Count->setText(QStringLiteral("Reading files, ") + QString::number(read) + QStringLiteral(" files read"));
    });
}

TFtpLocalPane::~TFtpLocalPane()
{
    // Blocks until any running scan ends, so the worker never outlives the watcher that receives
    // its result.
    FScan.waitForFinished();
}

void TFtpLocalPane::ShowFolder(const QString &path)
{
    FFolder = path;
    static_cast<TLocalTree *>(View)->Folder = path;
    // Moves the path to the front. For example, history [/a, /b, /c] shown with /b becomes [/b,
    // /a, /c].
    const int known = Folders->findText(path);
    if (known >= 0)
        Folders->removeItem(known);
    Folders->insertItem(0, path);
    Folders->setCurrentIndex(0);
    // Only one directory is watched at a time; the previous one is dropped first.
    if (!FMonitor->directories().isEmpty())
        FMonitor->removePaths(FMonitor->directories());
    FMonitor->addPath(path);
    // A refill, because rows from the previous folder must not be kept.
    Rescan(true);
}

void TFtpLocalPane::Browse()
{
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Local folder"), FFolder);
    // A cancelled dialog returns an empty string, and nothing is chosen.
    if (!dir.isEmpty() && OnFolderChosen)
        OnFolderChosen(dir);
}

void TFtpLocalPane::Rescan(bool refill)
{
    // Requests made during a scan merge. For example, Rescan(false) then Rescan(true) during a
    // scan leave one pending scan with refill set.
    if (FScan.isRunning()) {
        FScanAgain = true;
        FScanRefill = FScanRefill || refill;
        return;
    }
    FScanRefill = refill;
    // FFolder is read when the scan starts, so a queued rescan after a folder switch reads the new
    // folder.
    FScan.setFuture(QtConcurrent::run(ScanFolder, FFolder));
}

void TFtpLocalPane::Scanned()
{
    const QList<TLocalEntry> entries = FScan.result();
    // One provider, created on the first call and shared by every pane.
    static QFileIconProvider icons;
    if (FScanRefill) {
        View->clear();
        // ".." is added at the top of every folder except the filesystem root.
        if (QDir(FFolder).absolutePath() != QDir::rootPath())
            new QTreeWidgetItem(View, {QStringLiteral(".."), QStringLiteral("0"), QString()});
    }
    // Indexes the current rows by name. After a refill that is at most "..".
    QHash<QString, QTreeWidgetItem *> rows;
    for (int i = 0; i < View->topLevelItemCount(); ++i)
        rows.insert(View->topLevelItem(i)->text(0), View->topLevelItem(i));
    // ".." is marked present so the removal loop below never deletes it.
    QSet<QString> present{QStringLiteral("..")};
    int updated = 0;
    for (const TLocalEntry &e : entries) {
        if (e.Name.startsWith(QLatin1Char('.')))
            continue;   // hidden entries stay out
        present.insert(e.Name);
        // From the 100th kept entry, the label is updated every 50 (100, 150, ...). repaint()
        // draws it at once because this loop holds the event loop.
        if (++updated > 60 && updated % 50 == 0) {
            Count->setText(QStringLiteral("Updating files view, ") + QString::number(updated) + QStringLiteral(" files updated"));
            Count->repaint();
        }
        // An existing row is reused. Its icon and directory role are set only when the row is
        // created.
        QTreeWidgetItem *item = rows.value(e.Name);
        if (!item) {
            item = new QTreeWidgetItem(View);
            item->setText(0, e.Name);
            item->setIcon(0, icons.icon(e.Directory ? QFileIconProvider::Folder : QFileIconProvider::File));
            item->setData(0, kDirRole, e.Directory);
        }
        item->setText(1, e.Size);
        item->setText(2, e.Date);
    }
    // Rows whose names the scan no longer reported are deleted, which also takes them out of the
    // tree.
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (!present.contains(it.key()))
            delete it.value();
    if (FScanAgain) {
        FScanAgain = false;
        // The scan has finished, so this starts the queued scan with the merged refill flag.
        Rescan(FScanRefill);
    }
}

void TFtpLocalPane::Open(QTreeWidgetItem *item)
{
    // Just joined, not normalised. For example, "/home/u" and ".." give "/home/u/..".
    const QString path = QDir(FFolder).filePath(item->text(0));
    if (item->text(0) == QLatin1String("..") || item->data(0, kDirRole).toBool()) {
        if (OnFolderChosen)
            OnFolderChosen(path);
    } else {
        // Failures come back through the callback and are shown as a warning box.
        TDesktopOpener::Open(QUrl::fromLocalFile(path), this,
                             [this](const QString &reason) { QMessageBox::warning(this, QStringLiteral("Open"), reason); });
    }
}

QStringList TFtpLocalPane::SelectedPaths() const
{
    QStringList paths;
    for (const QTreeWidgetItem *item : View->selectedItems())
        if (item->text(0) != QLatin1String(".."))
            paths.append(QDir(FFolder).filePath(item->text(0)));
    return paths;
}
