/*
 * Builds the download queue window: a toolbar, then the job list above the log list in a splitter,
 * with the actions and menus that act on the selection. Jobs reach the list through TQueueModel
 * and log lines through TQueueLogModel, which the queue writes into. User commands turn view rows
 * into queue rows with QueueRow and ModelRow before calling the engine or the queue. Column sizing
 * and button states are deferred by timers, so each runs once per burst of changes.
 * RestorePlacement reads the settings and starts the engine; SavePlacement writes them back.
 * Dialogs run through replaceable hooks.
 */
#include "queue/ui/queuewnd.h"

#include "net/url.h"
#include "options/inifile.h"
#include "options/ui/dltimewnd.h"
#include "platform/clock.h"
#include "platform/desktopopener.h"
#include "platform/paths.h"
#include "platform/rowfind.h"
#include "queue/engine/queueengine.h"
#include "queue/engine/queuelogmodel.h"
#include "queue/queue.h"
#include "queue/rowtext.h"
#include "queue/ui/addulwnd.h"
#include "queue/ui/addurlform.h"
#include "queue/ui/columnwidths.h"
#include "queue/ui/logdelegate.h"
#include "queue/ui/queueicons.h"
#include "queue/ui/queuemodel.h"
#include "queue/urllist.h"
#include "transfer/logkind.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {
// Settings section for the window's own values; the log's column widths go under kLog instead.
const QString kQueue = QStringLiteral("Queue");
const QString kLog = QStringLiteral("log");
// Fallback widths, one for each of the model's seven visible columns, used only when widths are
// restored from settings and none is stored.
constexpr int kQueueWidths[] = {80, 84, 65, 70, 500, 500, 500};
constexpr int kLogWidths[] = {72, 80, 500};
// Content width of a column while its list has no rows, in place of the 0 Content would give.
constexpr int kEmptyWidth = 85;

// Shared setup for both lists: flat rows of one height, whole-row focus, a context menu signal and
// no stretched last column. A minimum section size of 1 lets SizeColumns squeeze the hidden queue
// columns to 1 px.
QTreeView *ListView(const char *name, QWidget *parent)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(QLatin1String(name));
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->header()->setStretchLastSection(false);
    view->header()->setMinimumSectionSize(1);
    return view;
}
} // namespace

// Both models are children of this window. The clipboard monitor is given a test for whether a URL
// is already in the queue.
TQueueWnd::TQueueWnd(TQueue *queue, TQueueEngine *engine, TIniFile *settings, QWidget *parent)
    : QWidget(parent),
      FQueue(queue),
      FEngine(engine),
      FSettings(settings),
      FModel(new TQueueModel(queue, this)),
      FLogModel(new TQueueLogModel(queue, settings, this)),
      FClipMonitor([queue](const QString &url) { return queue->IsInQueue(url); })
{
    setObjectName(QStringLiteral("QueueWnd"));
    setWindowTitle(QStringLiteral("Download queue"));
    // Every dialog goes through these hooks. ExecForm and NewUpload call the form hooks, OnOpenUrl
    // opens files and folders, and OnConfirm guards deletion. Replacing one changes that step for
    // all its callers; the defaults run modal dialogs and message boxes.
    OnExecForm = [](TADDurlForm &form) { return form.exec(); };
    OnExecUpload = [](TAddUlWnd &form) { return form.exec(); };
    OnOpenUrl = [this](const QUrl &url) {
        TDesktopOpener::Open(url, this, [this](const QString &reason) { QMessageBox::warning(this, QStringLiteral("Open"), reason); });
    };
    OnConfirm = [this](const QString &text) {
        return QMessageBox::warning(this, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
    // From here on the queue writes its log lines into FLogModel; the destructor unhooks it again.
    queue->SetLog(FLogModel);

    Queue = ListView("Queue", this);
    Queue->setModel(FModel);
    Queue->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Wide enough for TQueueIcons::Row, which sets two 16 px pictures with a 2 px gap side by
    // side: 2 × 16 + 2 = 34.
    Queue->setIconSize(QSize(34, 16));
    for (int col = TQueueModel::VisibleColumns; col < TQueueModel::ColumnCount; ++col)
        Queue->header()->setSectionResizeMode(col, QHeaderView::Fixed);   // the hidden ones stay 1 px
    Log = ListView("Log", this);
    Log->setModel(FLogModel);
    Log->setItemDelegate(new TLogDelegate(Log));
    Log->setSelectionMode(QAbstractItemView::SingleSelection);
    // The width caches keep the view pointers, so they are made only after each view exists and
    // has its model.
    FQueueWidths = std::make_unique<TColumnWidths>(Queue);
    FLogWidths = std::make_unique<TColumnWidths>(Log);

    // The toolbar uses QueueMenu and DeleteAct, so the actions must exist first.
    CreateActions();
    CreateToolbar();

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->addWidget(Queue);
    FSplitter->addWidget(Log);
    FSplitter->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The toolbar sits at layout index 0 and the splitter after it; AddToolbar inserts further
    // bars at index 1, between the two.
    layout->addWidget(MainToolbar);
    layout->addWidget(FSplitter);

    connect(Queue, &QTreeView::customContextMenuRequested, this, &TQueueWnd::QueueMenuPopup);
    connect(Queue, &QTreeView::clicked, this, &TQueueWnd::QueueClicked);
    connect(Queue, &QTreeView::activated, this, &TQueueWnd::ViewLogClick);
    connect(Queue->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TQueueWnd::UpdateButtons);
    // Column widths follow the visible rows, measured once after a burst of changes; the
    // buttons follow the rows once per burst as well.
    Queue->header()->setResizeContentsPrecision(0);
    Log->header()->setResizeContentsPrecision(0);
    // Single-shot and never restarted by SizeColumnsLater. The first change of a burst arms it,
    // and SizeColumns runs once SizeColumnsDelayMs later, however many changes follow.
    FSizeTimer = new QTimer(this);
    FSizeTimer->setSingleShot(true);
    FSizeTimer->setInterval(SizeColumnsDelayMs);
    connect(FSizeTimer, &QTimer::timeout, this, &TQueueWnd::SizeColumns);
    // Rows that come or go refresh the buttons once the event loop is idle, and let the next
    // sizing shrink columns; plain data changes below only let them grow.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(FModel, signal, this, &TQueueWnd::UpdateButtonsLater);
        connect(FModel, signal, this, [this] {
            FShrinkColumns = true;
            SizeColumnsLater();
        });
    }
    connect(FModel, &QAbstractItemModel::dataChanged, this, &TQueueWnd::SizeColumnsLater);
    // The list keeps showing the jobs it showed while rows above go: the first job in sight
    // that stays is the top row again afterwards.
    connect(FModel, &TQueueModel::OnRemoving, this, [this] {
        FTopJob = -1;
        // Walks down from the row at the viewport's top until it finds a row whose job stays in
        // the queue. An empty viewport gives row -1, so FTopJob stays -1 and nothing scrolls
        // afterwards.
        for (int row = Queue->indexAt(QPoint(0, 0)).row(); row >= 0 && row < FModel->rowCount() && FTopJob < 0; ++row)
            FTopJob = FModel->QueueRow(row);
    });
    connect(FModel, &TQueueModel::OnRemoved, this, [this] {
        // After the removal no row is gone, so the queue row kept beforehand is also the model
        // row.
        if (FTopJob >= 0)
            Queue->scrollTo(FModel->index(FTopJob, 0), QAbstractItemView::PositionAtTop);
    });
    // Scrolling brings other rows into sight, and Content measures only the rows in sight.
    connect(Queue->verticalScrollBar(), &QScrollBar::valueChanged, this, &TQueueWnd::SizeColumnsLater);
    // the log follows new lines while its last line is selected or it is scrolled to the end;
    // scrolled up, the user reads and it stays where it is
    connect(FLogModel, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        const QScrollBar *bar = Log->verticalScrollBar();
        // Taken before the insertion, because the new rows raise the scroll bar's maximum and the
        // value would no longer equal it.
        FLogAtEnd = bar->value() == bar->maximum();
    });
    connect(FLogModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        const QModelIndex current = Log->currentIndex();
        // The current line was the last one before the insertion (row first - 1), so the selection
        // moves to the new last line and stays in sight.
        if (current.isValid() && current.row() == first - 1) {
            Log->setCurrentIndex(FLogModel->index(last, 0));
            Log->scrollTo(Log->currentIndex());
        } else if (FLogAtEnd) {
            Log->scrollToBottom();
        }
        SizeColumnsLater();
    });
    connect(Log, &QTreeView::activated, this, &TQueueWnd::LogActivated);
    connect(Log, &QTreeView::customContextMenuRequested, this, [this](const QPoint &pos) {
        LogMenu->exec(Log->viewport()->mapToGlobal(pos));
    });
    connect(engine, &TQueueEngine::OnStatusChanged, this, [this] {
        // Status slots 0 and 1 get the engine's item and activity texts. The buttons refresh too,
        // because the engine's state decides what is enabled.
        emit OnStatusText(0, FEngine->ItemsText());
        emit OnStatusText(1, FEngine->ActiveText());
        UpdateButtons();
    });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        // A clipboard without text is passed on as no value, not as an empty string.
        ClipViewChange(data && data->hasText() ? std::optional<QString>(data->text()) : std::nullopt);
    });
    UpdateButtons();
    // The first sizing may shrink columns to their content, as after rows came or went.
    FShrinkColumns = true;
    SizeColumns();
}

TQueueWnd::~TQueueWnd()
{
    // FLogModel is deleted with this widget's children, after this body runs, so the queue is told
    // to stop logging into it first.
    FQueue->SetLog(nullptr);
}

void TQueueWnd::CreateActions()
{
    // Each action is added to this window with a scope of the window and its children, so its key
    // works while the focus is in either list but not elsewhere in the program.
    const auto action = [this](const QString &text, QKeySequence key, std::function<void()> slot) {
        auto *act = new QAction(text, this);
        act->setShortcut(key);
        act->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(act, &QAction::triggered, this, std::move(slot));
        addAction(act);
        return act;
    };
    StartPauseAct = action(QStringLiteral("&Start/Pause"), Qt::Key_Space, [this] { gobuttonClick(Qt::NoModifier); });
    OpenFileAct = action(QStringLiteral("&Open file"), QKeySequence(), [this] { OpenSelected(false); });
    OpenFolderAct = action(QStringLiteral("Open &folder"), QKeySequence(), [this] { OpenSelected(true); });
    CopyUrlAct = action(QStringLiteral("&Copy URL"), QKeySequence::Copy, [this] { CopyUrlClick(); });
    MoveUpAct = action(QStringLiteral("Move &up"), Qt::CTRL | Qt::Key_Up, [this] { UpbtnClick(); });
    MoveDownAct = action(QStringLiteral("Move do&wn"), Qt::CTRL | Qt::Key_Down, [this] { DownBtnClick(); });
    DeleteAct = action(QStringLiteral("Delete"), QKeySequence::Delete, [this] { DeleteClick(); });
    NewDownloadAct = action(QStringLiteral("&Download"), Qt::Key_Insert, [this] { NewDownload(); });
    NewUploadAct = action(QStringLiteral("&Upload"), Qt::ALT | Qt::Key_Insert, [this] { NewUpload(); });
    ImportAct = action(QStringLiteral("Import URL list"), Qt::CTRL | Qt::SHIFT | Qt::Key_I, [this] { ImportClick(); });
    EditAct = action(QStringLiteral("Edit"), Qt::ALT | Qt::Key_Return, [this] { EditClick(); });
    // Enter is the list's own activation; the menu only shows it
    ViewLogAct = action(QStringLiteral("&View Log"), Qt::Key_Return, [this] { ViewLogClick(); });
    ViewLogAct->setShortcutContext(Qt::WidgetShortcut);
    MoveActiveAct = action(QStringLiteral("Move active downloads to top"), QKeySequence(), [this] { FEngine->MoveActiveToTop(); });
    FindAct = action(QStringLiteral("&Find..."), QKeySequence::Find, [this] { FindClick(); });

    QueueMenu = new QMenu(QStringLiteral("Queue Menu"), this);
    QueueMenu->setObjectName(QStringLiteral("QueueMenu"));
    QueueMenu->addAction(StartPauseAct);
    QueueMenu->addSeparator();
    QueueMenu->addActions({OpenFileAct, OpenFolderAct, CopyUrlAct});
    QueueMenu->addSeparator();
    QueueMenu->addAction(ViewLogAct);
    QueueMenu->addAction(EditAct);
    QueueMenu->addAction(DeleteAct);
    QueueMenu->addSeparator();
    QMenu *newMenu = QueueMenu->addMenu(QStringLiteral("New action"));
    newMenu->addAction(NewDownloadAct);
    newMenu->addAction(NewUploadAct);
    newMenu->addAction(ImportAct);
    QueueMenu->addActions({MoveUpAct, MoveDownAct, MoveActiveAct});
    QueueMenu->addSeparator();
    QueueMenu->addAction(FindAct);
    // Enabled states are recomputed just before the menu shows, so they match the selection even
    // while a deferred update is still pending.
    connect(QueueMenu, &QMenu::aboutToShow, this, &TQueueWnd::UpdateButtons);

    LogMenu = new QMenu(this);
    LogMenu->setObjectName(QStringLiteral("LogMenu"));
    LogMenu->addAction(QStringLiteral("C&lear"), this, [this] { FLogModel->Clear(); });
}

void TQueueWnd::AddToolbar(QWidget *bar)
{
    // Depends on the layout the constructor built; index 1 puts the bar below MainToolbar and
    // above the splitter.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, bar);
}

void TQueueWnd::CreateToolbar()
{
    MainToolbar = new QToolBar(this);
    MainToolbar->setObjectName(QStringLiteral("MainToolbar"));
    MainToolbar->setIconSize(QSize(16, 16));
    const auto button = [this](const char *name, const QString &hint, const QIcon &icon) {
        auto *b = new QToolButton(MainToolbar);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setIcon(icon);
        b->setAutoRaise(true);
        // a raised-on-hover button shows no focus of its own: the keyboard user must see it
        b->setStyleSheet(QStringLiteral("QToolButton:focus { border: 1px solid palette(highlight); border-radius: 2px; }"));
        MainToolbar->addWidget(b);
        return b;
    };

    auto *menuButton = button("QueueMenuBtn", QStringLiteral("Queue Menu"), TQueueIcons::Menu());
    menuButton->setMenu(QueueMenu);
    // The button opens QueueMenu on press and has no click action of its own.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *add = button("NewDlBtn", QStringLiteral("Add new download"), TQueueIcons::NewDownload());
    connect(add, &QToolButton::clicked, this, [this] { NewDownload(); });
    auto *del = button("DelBtn", QStringLiteral("Delete selected downloads"), TQueueIcons::Trash());
    connect(del, &QToolButton::clicked, this, &TQueueWnd::DeleteClick);
    // The delete button mirrors DeleteAct, whose enabled state UpdateButtons sets.
    connect(DeleteAct, &QAction::changed, del, [del, this] { del->setEnabled(DeleteAct->isEnabled()); });
    MainToolbar->addSeparator();

    gobutton = button("gobutton", QStringLiteral("Start/Stop selected download"), TQueueIcons::GoAction(TQueueEngine::GoStartStop));
    // Checkable so it can show whether the one selected job is an active download; gobuttonClick
    // and QueueClicked set the check.
    gobutton->setCheckable(true);
    connect(gobutton, &QToolButton::clicked, this, [this] {
        // The modifiers held at the click choose the engine's action, the same mapping
        // UpdateGoButton uses for the icon.
        gobuttonClick(QApplication::keyboardModifiers());
    });
    Upbtn = button("Upbtn", QStringLiteral("Move file UP in queue"), TQueueIcons::Move(false));
    DownBtn = button("DownBtn", QStringLiteral("Move file down in queue"), TQueueIcons::Move(true));
    // Holding a move button repeats its click, moving the job one more row each time.
    for (QToolButton *b : {Upbtn, DownBtn})
        b->setAutoRepeat(true);
    connect(Upbtn, &QToolButton::clicked, this, &TQueueWnd::UpbtnClick);
    connect(DownBtn, &QToolButton::clicked, this, &TQueueWnd::DownBtnClick);
    MainToolbar->addSeparator();

    clipmonbutton = button("clipmonbutton", QStringLiteral("Clipboard monitor"), TQueueIcons::Clipboard());
    clipmonbutton->setCheckable(true);
    connect(clipmonbutton, &QToolButton::clicked, this, &TQueueWnd::clipmonbuttonClick);
    ToolButton7 = button("ToolButton7", QStringLiteral("Download time window"), TQueueIcons::Clock());
    ToolButton7->setCheckable(true);
    connect(ToolButton7, &QToolButton::clicked, this, &TQueueWnd::ToolButton7Click);
    MainToolbar->addSeparator();

    // Each spin box gets a caption label with the same tooltip; its values run from min to 999.
    const auto spin = [this](const char *name, const QString &caption, const QString &hint, int min) {
        auto *label = new QLabel(caption, MainToolbar);
        label->setContentsMargins(6, 0, 4, 0);
        MainToolbar->addWidget(label);
        auto *box = new QSpinBox(MainToolbar);
        box->setObjectName(QLatin1String(name));
        box->setRange(min, 999);
        box->setToolTip(hint);
        label->setToolTip(hint);
        MainToolbar->addWidget(box);
        return box;
    };
    DlActive = spin("DlActive", QStringLiteral("Active downloads:"), QStringLiteral("How many downloads can run concurrently"), 1);
    MaxCon = spin("MaxCon", QStringLiteral("Max connections to one server"),
                  QStringLiteral("remote server overload protection\n0 - no protection (unlimited connections to remote server)"), 0);
    DlActive->setValue(FEngine->DlActive());
    MaxCon->setValue(FEngine->MaxCon());
    // Connected only after the starting values are set, so filling the boxes does not call into
    // the engine; later changes do, RestorePlacement's included.
    connect(DlActive, &QSpinBox::valueChanged, FEngine, &TQueueEngine::SetDlActive);
    connect(MaxCon, &QSpinBox::valueChanged, FEngine, &TQueueEngine::SetMaxCon);
}

bool TQueueWnd::Autosizing() const
{
    // Without settings, or with Autosizing_ItemIndex absent or 0, columns follow their content.
    return !FSettings || FSettings->ReadInteger(QStringLiteral("options"), QStringLiteral("Autosizing_ItemIndex"), 0) == 0;
}

void TQueueWnd::SizeColumnsLater()
{
    if (!FSizeTimer->isActive())
        FSizeTimer->start();
}

void TQueueWnd::UpdateButtonsLater()
{
    // Many row signals in one pass of the event loop lead to one UpdateButtons call, queued on a
    // zero timer.
    if (FButtonsPending)
        return;
    FButtonsPending = true;
    QTimer::singleShot(0, this, [this] {
        FButtonsPending = false;
        UpdateButtons();
    });
}

// Read together with Autosizing: an absent key gives both behaviours, 0 only autosizing, 1 only
// stored widths, and any other value neither. Without settings no width is stored.
bool TQueueWnd::StoredWidths() const
{
    // while the key is absent, widths are both followed and kept
    return FSettings && (!FSettings->ValueExists(QStringLiteral("options"), QStringLiteral("Autosizing_ItemIndex"))
                         || FSettings->ReadInteger(QStringLiteral("options"), QStringLiteral("Autosizing_ItemIndex"), 0) == 1);
}

void TQueueWnd::SizeColumns()
{
    // The hidden columns go back to 1 px on every call, whatever the autosizing choice.
    for (int col = TQueueModel::VisibleColumns; col < TQueueModel::ColumnCount; ++col)
        Queue->setColumnWidth(col, 1);
    if (!Autosizing())
        return;
    // Flushing first means gone rows are removed before measuring and new rows are in place.
    FModel->Flush();   // the rows measured are the rows shown, none on its way out
    // Columns fit their content, and their captions whole. While rows only change (progress of
    // a download) they only grow, so the columns do not jump with every report; a row that
    // comes or goes lets them shrink again.
    const bool shrink = std::exchange(FShrinkColumns, false);
    const auto size = [shrink](QTreeView *view, TColumnWidths &widths, int columns) {
        for (int col = 0; col < columns; ++col) {
            // An empty list gets kEmptyWidth, so the column does not fall to its caption alone.
            const int content = view->model()->rowCount() == 0 ? kEmptyWidth : widths.Content(col);
            int width = qMax(widths.Caption(col), content);
            // Example: with caption 60, content 120 and a current width of 150, the column stays
            // at 150 without shrinking and becomes 120 with it.
            if (!shrink)
                width = qMax(width, view->columnWidth(col));
            // Only changed columns are set, so unchanged ones cause no relayout.
            if (width != view->columnWidth(col))
                view->setColumnWidth(col, width);
        }
    };
    size(Queue, *FQueueWidths, TQueueModel::VisibleColumns);
    // The log's three columns are sized the same way, with their own width cache.
    size(Log, *FLogWidths, 3);
}

void TQueueWnd::RestorePlacement()
{
    // Engine settings come first so the spin boxes show the restored values; setting the boxes
    // also sends those values back to the engine.
    FEngine->RestoreSettings();
    DlActive->setValue(FEngine->DlActive());
    MaxCon->setValue(FEngine->MaxCon());
    if (FSettings) {
        SetClipboardMonitor(FSettings->ReadBool(kQueue, StoredKey(QStringLiteral("ClipView"), QStringLiteral("Enabled")), false));
        // Stored widths go in first. When the key is absent, autosizing is also on, and the
        // SizeColumns call below lets content replace them.
        if (StoredWidths()) {
            for (int col = 0; col < TQueueModel::VisibleColumns; ++col)
                Queue->setColumnWidth(col, FSettings->ReadInteger(kQueue, QStringLiteral("q%1").arg(col), kQueueWidths[col]));
            for (int col = 0; col < 3; ++col)
                Log->setColumnWidth(col, FSettings->ReadInteger(kLog, QStringLiteral("l%1").arg(col), kLogWidths[col]));
        }
        const int height = FSettings->ReadInteger(kQueue, StoredKey(QStringLiteral("Queue"), QStringLiteral("Height")), 0);
        // The list gets its stored height and the log the rest, at least 1 px; a stored 0 or no
        // value leaves the splitter as it is.
        if (height > 0)
            FSplitter->setSizes({height, qMax(1, FSplitter->height() - height)});
    }
    ToolButton7->setChecked(FEngine->TimeWindowEnabled());
    FShrinkColumns = true;   // with autosizing the content decides over the widths kept
    SizeColumns();
    // The engine starts only after the window shows its restored state.
    FEngine->Start();
}

void TQueueWnd::SavePlacement()
{
    if (!FSettings)
        return;
    FSettings->WriteBool(kQueue, StoredKey(QStringLiteral("ClipView"), QStringLiteral("Enabled")), ClipboardMonitor());
    FSettings->WriteInteger(kQueue, StoredKey(QStringLiteral("DlActive"), QStringLiteral("Value")), DlActive->value());
    FSettings->WriteInteger(kQueue, StoredKey(QStringLiteral("MaxCon"), QStringLiteral("Value")), MaxCon->value());
    // The list's current height is what RestorePlacement later gives back to the splitter.
    FSettings->WriteInteger(kQueue, StoredKey(QStringLiteral("Queue"), QStringLiteral("Height")), Queue->height());
    if (StoredWidths()) {
        for (int col = 0; col < TQueueModel::VisibleColumns; ++col)
            FSettings->WriteInteger(kQueue, QStringLiteral("q%1").arg(col), Queue->columnWidth(col));
        for (int col = 0; col < 3; ++col)
            FSettings->WriteInteger(kLog, QStringLiteral("l%1").arg(col), Log->columnWidth(col));
    }
    FSettings->UpdateFile();
}

std::unique_ptr<TADDurlForm> TQueueWnd::NewForm()
{
    auto form = std::make_unique<TADDurlForm>(FSettings, this);
    form->RestoreSettings();
    return form;
}

int TQueueWnd::ExecForm(TADDurlForm &form)
{
    // Without a hook the form counts as rejected, so its callers add nothing.
    return OnExecForm ? OnExecForm(form) : QDialog::Rejected;
}

void TQueueWnd::NewDownload(const QString &url)
{
    // the clipboard and the drop window: refused before the dialog would have to show it
    if (UrlTooLong(url)) {
        FQueue->Addline(TLogKind::Error, UrlTooLongText(url));
        return;
    }
    auto form = NewForm();
    // An empty URL leaves the field as RestoreSettings filled it.
    if (!url.isEmpty())
        form->SetUrl(url);
    if (ExecForm(*form) == QDialog::Accepted)
        AddFromForm(*form);
}

void TQueueWnd::OfferDownload(const QStringList &urls, const QString &referrer, const QString &description)
{
    // One URL over the limit rejects the whole batch with a logged error before any dialog shows.
    for (const QString &url : urls)
        if (UrlTooLong(url)) {
            FQueue->Addline(TLogKind::Error, UrlTooLongText(url));
            return;
        }
    auto form = NewForm();
    // All URLs go into the one field, separated by spaces.
    form->SetUrl(urls.join(QLatin1Char(' ')));
    form->SetReferrer(referrer);
    form->SetDescription(description);
    if (ExecForm(*form) == QDialog::Accepted)
        AddFromForm(*form);
}

void TQueueWnd::AddFromForm(TADDurlForm &form)
{
    const TransferParams params = form.Params();
    // Every URL gets the same parameters, directory and description. The URL settings and the
    // form's own defaults are saved only after all URLs are queued.
    for (const QString &url : form.Urls())
        FQueue->AddDownload(&params, url, form.DestDirText(), form.Description(), true);
    ModifyURLSettings(form);
    form.SaveSettings();
}

void TQueueWnd::ModifyURLSettings(const TADDurlForm &form)
{
    // Written only when the form yields an identity, once for each URL.
    if (const auto identity = form.Identity())
        for (const QString &url : form.Urls())
            TVelUrls().Write(url, *identity);
}

void TQueueWnd::EditDownload(int row)
{
    // Uploads and rows out of range are ignored; EditClick sends upload jobs to EditUpload.
    if (row < 0 || row >= FQueue->Count() || FQueue->Item(row).Kind != QueueItem::Download)
        return;
    // Kept as a copy, because the queue may change while the dialog is open; its URL is what finds
    // the job again.
    const QueueItem job = FQueue->Item(row);
    auto form = NewForm();
    form->setWindowTitle(QStringLiteral("Edit download"));
    form->SetSingleUrl(true);
    form->SetUrl(job.URL);
    form->SetDestDir(job.DestDir);
    form->SetDescription(job.Description);
    form->SetParams(job.Params);
    if (ExecForm(*form) != QDialog::Accepted)
        return;
    // the row may have moved or gone while the dialog was open
    row = FQueue->Item(row).URL == job.URL ? row : -1;
    // If the row now holds another URL, the first job from the top with the same URL is taken.
    for (int i = 0; row < 0 && i < FQueue->Count(); ++i)
        if (FQueue->Item(i).URL == job.URL)
            row = i;
    // When the queue refuses the edit, neither the URL settings nor the dialog defaults are saved.
    if (row < 0 || !FQueue->EditDownload(form->Params(), form->Url(), form->DestDirText(), form->Description(), row))
        return;
    ModifyURLSettings(*form);
    form->SaveSettings();
}

void TQueueWnd::NewUpload()
{
    TAddUlWnd form(FSettings, this);
    form.RestoreSettings();
    if (!OnExecUpload || OnExecUpload(form) != QDialog::Accepted)
        return;
    const TransferParams params = form.Params();
    FQueue->AddUpload(&params, form.Server(), form.User(), form.Password(), form.Port(), form.LocalPath(),
                      form.RemoteDir(), form.IsDirectory(), form.Resume());
}

void TQueueWnd::EditUpload(int row)
{
    if (row < 0 || row >= FQueue->Count() || FQueue->Item(row).Kind == QueueItem::Download)
        return;
    const QueueItem job = FQueue->Item(row);
    TAddUlWnd form(FSettings, this);
    form.RestoreSettings();
    form.SetStorage(false);   // an edit leaves the dialog's defaults alone
    form.LoadJob(job);
    if (!OnExecUpload || OnExecUpload(form) != QDialog::Accepted)
        return;
    // the row may have moved or gone while the dialog was open
    const auto same = [&job](const QueueItem &item) { return item.URL == job.URL && item.FileName == job.FileName; };
    // Unlike the download case, a job must match both URL and file name, and the row's range is
    // checked before it is read.
    if (row >= FQueue->Count() || !same(FQueue->Item(row))) {
        row = -1;
        for (int i = 0; row < 0 && i < FQueue->Count(); ++i)
            if (same(FQueue->Item(i)))
                row = i;
    }
    if (row < 0) {
        FQueue->Addline(TLogKind::Fatal, QStringLiteral("Unable to edit url: the job has left the queue"));
        return;
    }
    // the queue stops a running transfer before it rewrites the job, and logs a refusal
    if (!FQueue->EditUpload(form.Server(), form.User(), form.Password(), form.Port(), form.LocalPath(),
                            form.RemoteDir(), form.IsDirectory(), form.Resume(), row))
        return;
    // Once the queue has taken the edit, one Modify call copies the form's proxy settings into the
    // job and sets it back to Waiting.
    const TransferParams proxy = form.Params();
    FQueue->Modify(row, [&proxy](QueueItem &item) {
        item.Params.SetFtpProxy(proxy);
        item.Params.Reserved1 = 0;
        item.Params.Reserved2 = 0;
        item.State = QueueItem::Waiting;
    });
}

void TQueueWnd::SetClipboardMonitor(bool on)
{
    // Monitor, button and listeners are set together, so the button's check follows the monitor.
    FClipMonitor.SetEnabled(on);
    clipmonbutton->setChecked(on);
    emit OnClipboardMonitorChanged(on);
}

void TQueueWnd::clipmonbuttonClick()
{
    // Toggles from the monitor's state, not from the button, which the click has already flipped.
    SetClipboardMonitor(!FClipMonitor.Enabled());
}

void TQueueWnd::ToolButton7Click()
{
    TDlTimeWnd dialog(this);
    if (dialog.exec() == QDialog::Accepted) {
        // Cancelling leaves the engine's time window unchanged.
        const TDlTimeWindow window = dialog.Window();
        FEngine->SetTimeWindow(window.Enabled, window.Start, window.Stop);
    }
    // the click toggled the button; it shows the engine's state, not the click
    ToolButton7->setChecked(FEngine->TimeWindowEnabled());
}

void TQueueWnd::ClipViewChange(const std::optional<QString> &text)
{
    // The monitor decides whether the text yields a URL; any URL it gives opens the download
    // dialog filled in with it.
    if (const std::optional<QString> url = FClipMonitor.ClipViewChange(text))
        NewDownload(*url);
}

QList<int> TQueueWnd::SelectedRows() const
{
    // Rows whose jobs have left the queue are dropped. The rest come back as ascending queue rows,
    // whatever order the selection has.
    QList<int> rows;
    for (const QModelIndex &index : Queue->selectionModel()->selectedRows())
        if (const int row = FModel->QueueRow(index.row()); row >= 0)
            rows << row;
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TQueueWnd::SelectRow(int queueRow)
{
    FModel->Flush();   // the row may be new
    // A queue row not in the views yet, such as one from a session still loading, gives -1, and
    // the selection stays as it is.
    const int row = FModel->ModelRow(queueRow);
    if (row < 0)
        return;
    const QModelIndex index = FModel->index(row, 0);
    // Selects the whole row and makes it current, clearing any earlier selection.
    Queue->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Queue->scrollTo(index);
}

// Collects at most limit queue rows from the selection in view order, without walking the whole
// selection. Ranges are sorted by top, next skips rows an earlier range already covered, and gone
// rows are skipped. Example: ranges (4, 8) and (2, 5) with limit 10 give rows 2 to 5, then 6 to 8.
QList<int> TQueueWnd::FirstSelectedRows(int limit) const
{
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange &range : Queue->selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    QList<int> rows;
    int next = 0;   // ranges may overlap
    for (const auto &[top, bottom] : ranges) {
        for (int row = std::max(top, next); row <= bottom && rows.size() < limit; ++row) {
            next = row + 1;
            if (const int queueRow = FModel->QueueRow(row); queueRow >= 0)
                rows << queueRow;
        }
    }
    return rows;
}

QString TQueueWnd::SelectedItemHint() const
{
    // Only the first selected row in view order is looked at.
    const QList<int> rows = FirstSelectedRows(1);
    if (rows.isEmpty())
        return QString();
    const QueueItem &item = FQueue->Item(rows.first());
    return item.FileName + QLatin1Char(' ') + TRowText::Done(item, TClock::Now());
}

void TQueueWnd::UpdateButtons()
{
    // two rows tell "one" from "several"; a selection of thousands is never listed for this
    const TQueueEngine::TMenuState state = FEngine->MenuState(FirstSelectedRows(2));
    DeleteAct->setEnabled(state.Delete);
    EditAct->setEnabled(state.Edit);
    // View Log also needs the view-log hook to be set.
    ViewLogAct->setEnabled(state.ViewLog && bool(OnViewLog));
    Upbtn->setEnabled(state.MoveUp);
    DownBtn->setEnabled(state.MoveDown);
    MoveUpAct->setEnabled(state.MoveUp);
    MoveDownAct->setEnabled(state.MoveDown);
    gobutton->setEnabled(state.Delete);
    StartPauseAct->setEnabled(state.Delete);
    CopyUrlAct->setEnabled(state.Delete);
    const QString file = SelectedLocalFile();
    // The open actions also check the disk: the path must exist as a file, and its folder as a
    // directory.
    OpenFileAct->setEnabled(!file.isEmpty() && QFileInfo(file).isFile());
    OpenFolderAct->setEnabled(!file.isEmpty() && QFileInfo(QFileInfo(file).path()).isDir());
}

QString TQueueWnd::SelectedLocalFile() const
{
    const QList<int> rows = FirstSelectedRows(2);
    // Two rows are fetched so one selected row can be told from several; only a single selected
    // download has a local file.
    if (rows.size() != 1 || FQueue->Item(rows.first()).Kind != QueueItem::Download)
        return QString();
    return FQueue->Item(rows.first()).LocalPath();
}

void TQueueWnd::OpenSelected(bool folder)
{
    const QString file = SelectedLocalFile();
    if (file.isEmpty())
        return;
    // the desktop's own handler opens it; the path goes as a file URL, never through a shell
    const QUrl url = QUrl::fromLocalFile(folder ? QFileInfo(file).path() : file);
    if (OnOpenUrl)
        OnOpenUrl(url);
}

void TQueueWnd::FindClick()
{
    bool ok = false;
    // The last search text is offered again and kept for the next search.
    const QString text = QInputDialog::getText(this, QStringLiteral("Find"), QStringLiteral("Find the next job showing"),
                                               QLineEdit::Normal, FFindText, &ok);
    if (!ok)
        return;
    FFindText = text;
    // Flushed so the search runs over the rows the queue holds now.
    static_cast<TQueueModel *>(Queue->model())->Flush();
    // The search starts from the current row; when nothing matches, the program beeps and the
    // selection stays.
    const int row = TRowFind::Next(*Queue->model(), Queue->currentIndex().row(), FFindText);
    if (row < 0) {
        QApplication::beep();
        return;
    }
    Queue->selectionModel()->setCurrentIndex(Queue->model()->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Queue->scrollTo(Queue->currentIndex());
}

void TQueueWnd::CopyUrlClick()
{
    QStringList urls;
    for (const int row : SelectedRows())
        urls << TQueueModel::ShownUrl(FQueue->Item(row).URL);   // a password stays masked
    if (!urls.isEmpty())
        QApplication::clipboard()->setText(urls.join(QLatin1Char('\n')));
}

void TQueueWnd::UpdateGoButton(Qt::KeyboardModifiers modifiers)
{
    // Key presses and releases keep the icon on the action that the held modifiers would choose.
    gobutton->setIcon(TQueueIcons::GoAction(TQueueEngine::GoActionFor(modifiers)));
}

void TQueueWnd::keyPressEvent(QKeyEvent *event)
{
    UpdateGoButton(event->modifiers());
    QWidget::keyPressEvent(event);
}

void TQueueWnd::keyReleaseEvent(QKeyEvent *event)
{
    UpdateGoButton(event->modifiers());
    QWidget::keyReleaseEvent(event);
}

void TQueueWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Example: a height of 600 with a 30 px toolbar gives the list 570 / 2 + 13 = 298 px and the
    // log the rest, at least 1 px.
    const int listHeight = (height() - MainToolbar->height()) / 2 + 13;
    FSplitter->setSizes({listHeight, qMax(1, FSplitter->height() - listHeight)});
}

void TQueueWnd::gobuttonClick(Qt::KeyboardModifiers modifiers)
{
    const QList<int> rows = SelectedRows();
    // Painting is held off while the engine works on the rows, so its changes show in one repaint.
    Queue->setUpdatesEnabled(false);
    FEngine->GoButtonClick(rows, modifiers);
    Queue->setUpdatesEnabled(true);
    // Checked only when one row is selected and it is an active download.
    gobutton->setChecked(rows.size() == 1 && FQueue->isActiveDl(rows.first()));
    UpdateButtons();
}

void TQueueWnd::QueueClicked(const QModelIndex &index)
{
    // A gone row or a click outside the rows unchecks the button.
    const int row = index.isValid() ? FModel->QueueRow(index.row()) : -1;
    gobutton->setChecked(row >= 0 && FQueue->isActiveDl(row));
}

void TQueueWnd::UpbtnClick()
{
    // Only a single selection moves. The engine returns the job's new row, and the selection
    // follows it there.
    const QList<int> rows = SelectedRows();
    if (rows.size() == 1)
        SelectRow(FEngine->MoveUp(rows.first()));
}

void TQueueWnd::DownBtnClick()
{
    const QList<int> rows = SelectedRows();
    if (rows.size() == 1)
        SelectRow(FEngine->MoveDown(rows.first()));
}

void TQueueWnd::DeleteClick()
{
    const QList<int> rows = SelectedRows();
    // Nothing is deleted without selected rows and a yes from OnConfirm.
    if (rows.isEmpty() || !OnConfirm(QStringLiteral("This will delete all selected downloads from queue, Continue ?")))
        return;
    FEngine->DeleteRows(rows);
}

void TQueueWnd::QueueMenuPopup(const QPoint &pos)
{
    QueueMenu->exec(Queue->viewport()->mapToGlobal(pos));
}

void TQueueWnd::EditClick()
{
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    // Download jobs open the download dialog; every other kind opens the upload dialog.
    if (FQueue->Item(rows.first()).Kind == QueueItem::Download)
        EditDownload(rows.first());
    else
        EditUpload(rows.first());
}

void TQueueWnd::ViewLogClick()
{
    const QList<int> rows = SelectedRows();
    // Runs only for one selected active download, and only when a view-log hook is set.
    if (rows.size() != 1 || !FQueue->isActiveDl(rows.first()) || !OnViewLog)
        return;
    const int tag = FQueue->Item(rows.first()).TransferTag;
    QStringList lines = FEngine->JobLog(rows.first());
    // Shown when the engine has no lines for the job yet.
    if (lines.isEmpty())
        lines << QStringLiteral("Download not started yet ...");
    OnViewLog(tag, lines);
}

void TQueueWnd::LogActivated(const QModelIndex &index)
{
    // JobRow maps a log line to its job's queue row; -1 leaves the selection as it is.
    const int row = FLogModel->JobRow(index.row());
    if (row < 0)
        return;
    SelectRow(row);
    Queue->setFocus();
}

void TQueueWnd::ImportClick()
{
    const QString storedName = StoredKey(QStringLiteral("ImportlistDialog"), QStringLiteral("FileName"));
    const QString storedFilter = StoredKey(QStringLiteral("ImportlistDialog"), QStringLiteral("FilterIndex"));
    const QString storedDir = StoredKey(QStringLiteral("ImportlistDialog"), QStringLiteral("InitialDir"));
    const QStringList filters = {QStringLiteral("VEL files description (*)"), QStringLiteral("Comma separated (*.csv)"),
                                 QStringLiteral("All files (*)")};
    QFileDialog dialog(this, QStringLiteral("Import URL list"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (FSettings) {
        dialog.setDirectory(FSettings->ReadString(kQueue, storedDir, QDir::homePath()));
        dialog.selectFile(FSettings->ReadString(kQueue, storedName));
        // The filter is stored counting from 1, so the default of 1 picks the first; an index out
        // of range also falls back to the first filter.
        dialog.selectNameFilter(filters.value(FSettings->ReadInteger(kQueue, storedFilter, 1) - 1, filters.first()));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    // The format number is the chosen filter's position counted from 1; an unknown filter, for
    // which indexOf gives -1, becomes 1.
    const int format = qMax(1, int(filters.indexOf(dialog.selectedNameFilter())) + 1);
    if (FSettings) {
        FSettings->WriteString(kQueue, storedName, file);
        FSettings->WriteInteger(kQueue, storedFilter, format);
        FSettings->WriteString(kQueue, storedDir, QFileInfo(file).path());
    }
    QString dir;
    // Formats other than comma separated need a destination directory; cancelling that dialog
    // imports nothing.
    if (format != TUrlList::CommaSeparated) {
        const QString last = FSettings ? FSettings->ReadString(QStringLiteral("queue"), QStringLiteral("lastdir")) : QString();
        dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Choose directory where to store selected urls"), last);
        if (dir.isEmpty())
            return;
    }
    FQueue->ImportUrlList(file, format, dir);
}
