// The main form's actions, menus, tool bar, status bar and tray icon.
#include "shell/ui/velmainform.h"
#include "shell/ui/velmainformparts.h"

#include "options/inifile.h"
#include "options/settingsstore.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/readablebytes.h"
#include "shell/ui/queueport.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace VelMainFormParts;

namespace {
// "short|long" hints: the short part is the tooltip, the long part goes to the status bar.
void SetHint(QAction *action, const QString &hint)
{
    // Splits at the first bar: "Options|Edits VEL options" gives the tooltip "Options" and the
    // status tip "Edits VEL options"; a hint without a bar is used whole for both.
    const int bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}
} // namespace

void TVELMainForm::CreateActions()
{
    // Every action is parented to the form, so the form owns and deletes it; an empty key leaves
    // the action without a shortcut.
    auto make = [this](const QString &text, const QString &name, const QKeySequence &key = {}) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    // Builds a resource path from a bare name: icon("speed") loads ":/velmdi/speed.svg".
    auto icon = [](const char *name) { return QIcon(QStringLiteral(":/velmdi/") + QLatin1String(name) + ".svg"); };

    LoadQueue1 = make(QStringLiteral("&Load Queue..."), QStringLiteral("LoadQueue1"), QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(LoadQueue1, &QAction::triggered, this, &TVELMainForm::LoadQueue1Click);
    SaveQueue1 = make(QStringLiteral("&Save Queue"), QStringLiteral("SaveQueue1"), QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(SaveQueue1, &QAction::triggered, this, &TVELMainForm::SaveQueue1Click);
    SaveQueueAs1 = make(QStringLiteral("Save Queue &As..."), QStringLiteral("SaveQueueAs1"));
    connect(SaveQueueAs1, &QAction::triggered, this, &TVELMainForm::SaveQueueAs1Click);
    // the desktop's own keys mean here what they mean everywhere: Ctrl+Q quits, Ctrl+C copies
    // (in the windows that have something to copy), Ctrl+V pastes, Ctrl+W closes a window
    Exit1 = make(QStringLiteral("E&xit"), QStringLiteral("Exit1"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // setShortcuts replaces the single key given to make; Ctrl+Q stays first, so it remains the
    // primary key shown beside the menu item.
    Exit1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::ALT | Qt::Key_X)});
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    // QKeySequence::Paste is the platform's standard paste key. The handler passes the trimmed
    // clipboard text to the queue and does nothing while there is no queue.
    PasteUrls1 = make(QStringLiteral("&Paste URLs to download"), QStringLiteral("PasteUrls1"), QKeySequence::Paste);
    connect(PasteUrls1, &QAction::triggered, this, [this] {
        if (FQueue)
            FQueue->DownloadUrl(QApplication::clipboard()->text().trimmed());
    });
    CloseWindow1 = make(QStringLiteral("C&lose window"), QStringLiteral("CloseWindow1"), QKeySequence(Qt::CTRL | Qt::Key_W));
    CloseWindow1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)});
    connect(CloseWindow1, &QAction::triggered, this, [this] {
        // the queue window stays: it is the program's main view
        QMdiSubWindow *sub = FMdi->activeSubWindow();
        // With no queue every active window may close; with a queue only windows other than its
        // own do, and nothing happens when no window is active.
        if (sub && (!FQueue || sub->widget() != FQueue->Window()))
            sub->close();
    });

    Queue1 = make(QStringLiteral("&Queue"), QStringLiteral("Queue1"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
    connect(Queue1, &QAction::triggered, this, &TVELMainForm::Queue1Click);
    FTPclient1 = make(QStringLiteral("FTP &client"), QStringLiteral("FTPclient1"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(FTPclient1, &QAction::triggered, this, &TVELMainForm::FTPclient1Click);
    // Each action whose handler calls an FHooks entry is disabled, or hidden, when that hook is
    // empty, so its handler is never reached without one.
    FTPclient1->setEnabled(bool(FHooks.CreateFtpClient));
    Traceroute1 = make(QStringLiteral("Trace&route"), QStringLiteral("Traceroute1"), QKeySequence(Qt::CTRL | Qt::Key_T));
    // The new traceroute window goes through AddChild, which returns the window that is then
    // shown.
    connect(Traceroute1, &QAction::triggered, this, [this] { AddChild(FHooks.CreateTraceroute(this))->show(); });
    Downloadedfiles1 = make(QStringLiteral("&Downloaded files"), QStringLiteral("Downloadedfiles1"));
    Downloadedfiles1->setEnabled(bool(FHooks.ShowDownloadedFiles));
    connect(Downloadedfiles1, &QAction::triggered, this, [this] { FHooks.ShowDownloadedFiles(this); });
    Extractedlinks1 = make(QStringLiteral("Extracted links"), QStringLiteral("Extractedlinks1"));
    Traceroute1->setEnabled(bool(FHooks.CreateTraceroute));
    Extractedlinks1->setEnabled(bool(FHooks.ShowExtractedLinks));
    connect(Extractedlinks1, &QAction::triggered, this, [this] { FHooks.ShowExtractedLinks(this); });
    Loadedplugins1 = make(QStringLiteral("Loaded plugins..."), QStringLiteral("Loadedplugins1"));
    connect(Loadedplugins1, &QAction::triggered, this, &TVELMainForm::LoadedPlugins1Click);

    Options1 = make(QStringLiteral("&Options..."), QStringLiteral("Options1"));
    Options1->setIcon(icon("options"));
    SetHint(Options1, QStringLiteral("Options|Edits VEL options"));
    Options1->setEnabled(bool(FHooks.ShowOptions));
    connect(Options1, &QAction::triggered, this, &TVELMainForm::Options1Click);
    SchedulerEvents = make(QStringLiteral("&Scheduler events"), QStringLiteral("Shedulerevents1"));
    SchedulerEvents->setIcon(icon("events"));
    SetHint(SchedulerEvents, QStringLiteral("Edits scheduler events"));
    SchedulerSettings = make(QStringLiteral("Scheduler se&ttings"), QStringLiteral("Shedulersettings1"));
    SchedulerEvents->setEnabled(bool(FHooks.ShowSchedulerEvents));
    connect(SchedulerEvents, &QAction::triggered, this, [this] { FHooks.ShowSchedulerEvents(this); });
    SchedulerSettings->setEnabled(bool(FHooks.ShowSchedulerSettings));
    connect(SchedulerSettings, &QAction::triggered, this, [this] { FHooks.ShowSchedulerSettings(this); });
    // Has no handler of its own; CreateToolBar keeps it and the scheduler tool button in step.
    SchedulerOn = make(QStringLiteral("Sch&eduler activated"), QStringLiteral("Sheduleractivated1"));
    SchedulerOn->setCheckable(true);
    Alternatedownloadlocations1 = make(QStringLiteral("Alternate download locations"),
                                       QStringLiteral("Alternatedownloadlocations1"));
    SetHint(Alternatedownloadlocations1, QStringLiteral("Used for queued downloads in case of write errors"));
    // shown once there is a dialog behind it: the queue uses the list when writing fails
    Alternatedownloadlocations1->setVisible(bool(FHooks.ShowAltDirs));
    connect(Alternatedownloadlocations1, &QAction::triggered, this, [this] { FHooks.ShowAltDirs(this); });
    ShowURLdropwindow1 = make(QStringLiteral("Show URL drop window"), QStringLiteral("ShowURLdropwindow1"));
    ShowURLdropwindow1->setCheckable(true);
    ShowURLdropwindow1->setChecked(true);
    // triggered fires only on user action, not on setChecked from code, so the initial check above
    // does not call ShowDropWindow.
    connect(ShowURLdropwindow1, &QAction::triggered, this, &TVELMainForm::ShowDropWindow);
    Automaticdownloading1 = make(QStringLiteral("Automatic downloading"), QStringLiteral("Automaticdownloading1"));
    Automaticdownloading1->setCheckable(true);
    // Checked before the toggled handlers are connected further down, so setting up both twins
    // emits no OnAutomaticDownloadingChanged.
    Automaticdownloading1->setChecked(true);
    ConnectionSpeed1 = make(QStringLiteral("Connection speed..."), QStringLiteral("ConnectionSpeed1"));
    ConnectionSpeed1->setIcon(icon("speed"));
    SetHint(ConnectionSpeed1, QStringLiteral("Specify connection speed for Internet Traffic meter"));
    ConnectionSpeed1->setEnabled(bool(FHooks.ShowConnectionSpeed));
    connect(ConnectionSpeed1, &QAction::triggered, this, [this] { FHooks.ShowConnectionSpeed(this); });

    Cascade1 = make(QStringLiteral("&Cascade"), QStringLiteral("Cascade1"));
    Cascade1->setIcon(icon("cascade"));
    SetHint(Cascade1, QStringLiteral("Cascades windows"));
    // FMdi is the receiver here and is used by the window handlers, so it must already exist when
    // CreateActions runs.
    connect(Cascade1, &QAction::triggered, FMdi, &QMdiArea::cascadeSubWindows);
    TileHorizontally1 = make(QStringLiteral("Tile &Horizontally"), QStringLiteral("TileHorizontally1"));
    TileHorizontally1->setIcon(icon("tileh"));
    SetHint(TileHorizontally1, QStringLiteral("Tiles windows horizontally"));
    connect(TileHorizontally1, &QAction::triggered, this, &TVELMainForm::TileHorizontally);
    TileVertically1 = make(QStringLiteral("&Tile Vertically"), QStringLiteral("TileVertically1"));
    TileVertically1->setIcon(icon("tilev"));
    SetHint(TileVertically1, QStringLiteral("Tiles windows vertically"));
    connect(TileVertically1, &QAction::triggered, this, &TVELMainForm::TileVertically);
    MinimizeAll1 = make(QStringLiteral("&Minimize All"), QStringLiteral("MinimizeAll1"));
    connect(MinimizeAll1, &QAction::triggered, this, [this] {
        // Covers every sub-window, the queue's own window included.
        for (QMdiSubWindow *sub : FMdi->subWindowList())
            sub->showMinimized();
    });
    Arrange1 = make(QStringLiteral("&Arrange"), QStringLiteral("Arrange1"));
    // Arrange and the tile actions differ: Arrange uses QMdiArea's own tiling, while the
    // horizontal and vertical ones go through the form's methods.
    connect(Arrange1, &QAction::triggered, FMdi, &QMdiArea::tileSubWindows);

    Contents1 = make(QStringLiteral("&Contents"), QStringLiteral("Contents1"), QKeySequence(Qt::Key_F1));
    connect(Contents1, &QAction::triggered, this, &TVELMainForm::Contents1Click);
    Tipoftheday1 = make(QStringLiteral("Tip of the &day .."), QStringLiteral("Tipoftheday1"));
    // Has no handler and stays disabled.
    Tipoftheday1->setEnabled(false);
    About1 = make(QStringLiteral("&About..."), QStringLiteral("About1"));
    connect(About1, &QAction::triggered, this, &TVELMainForm::About1Click);

    // The tray menu's first item carries the product name in bold, and choosing it restores the
    // window.
    TrayRestore = make(ProductName, QStringLiteral("TrayRestore"));
    QFont bold = TrayRestore->font();
    bold.setBold(true);
    TrayRestore->setFont(bold);
    connect(TrayRestore, &QAction::triggered, this, &TVELMainForm::RestoreApplication);
    TrayMinimize = make(QStringLiteral("M&inimize"), QStringLiteral("TrayMinimize"));
    connect(TrayMinimize, &QAction::triggered, this, &TVELMainForm::MinimizeApplication);
    Monitorclipboard1 = make(QStringLiteral("Monitor clipboard"), QStringLiteral("Monitorclipboard1"));
    Monitorclipboard1->setCheckable(true);
    Monitorclipboard1->setChecked(true);
    // toggled, unlike triggered, also fires when code changes the check. The state only reaches
    // the queue when the queue exists and reports a clipboard monitor; otherwise the check changes
    // alone.
    connect(Monitorclipboard1, &QAction::toggled, this, [this](bool on) {
        if (FQueue && FQueue->HasClipboardMonitor())
            FQueue->SetClipboardMonitor(on);
    });
    Automaticdownloading2 = make(QStringLiteral("Automatic downloading"), QStringLiteral("Automaticdownloading2"));
    Automaticdownloading2->setCheckable(true);
    Automaticdownloading2->setChecked(true);
    // the two items follow each other without re-entering their handlers
    connect(Automaticdownloading1, &QAction::toggled, this, [this](bool on) {
        // Unchecking the tray item calls setChecked(false) on the menu item with its signals
        // blocked, so its handler stays silent and OnAutomaticDownloadingChanged(false) is emitted
        // exactly once.
        SetCheckedQuietly(Automaticdownloading2, on);
        emit OnAutomaticDownloadingChanged(on);
    });
    connect(Automaticdownloading2, &QAction::toggled, this, [this](bool on) {
        SetCheckedQuietly(Automaticdownloading1, on);
        emit OnAutomaticDownloadingChanged(on);
    });
    NewDownload1 = make(QStringLiteral("Download"), QStringLiteral("NewDownload1"));
    connect(NewDownload1, &QAction::triggered, this, [this] {
        if (FQueue)
            FQueue->NewDownload();
    });
    NewUpload1 = make(QStringLiteral("Upload"), QStringLiteral("NewUpload1"));
    connect(NewUpload1, &QAction::triggered, this, [this] {
        if (FQueue)
            FQueue->NewUpload();
    });
    // Closes the form the same way Exit1 does.
    TrayExit = make(QStringLiteral("&Exit"), QStringLiteral("TrayExit"));
    connect(TrayExit, &QAction::triggered, this, &QWidget::close);
}

void TVELMainForm::CreateMenus()
{
    // The menus are added in the order File, Tools, Edit, Window, Help, the same order as
    // Tvelplug's TMenu values.
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({LoadQueue1, SaveQueue1, SaveQueueAs1});
    file->addSeparator();
    file->addAction(Exit1);

    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addActions({Queue1, FTPclient1, Traceroute1, Downloadedfiles1, Extractedlinks1});
    tools->addSeparator();
    tools->addAction(Loadedplugins1);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(PasteUrls1);
    edit->addSeparator();
    edit->addAction(Options1);
    edit->addSeparator();
    edit->addActions({SchedulerEvents, SchedulerSettings, SchedulerOn});
    edit->addSeparator();
    // Automaticdownloading1 sits here; its twin Automaticdownloading2 is in the tray menu.
    edit->addActions({Alternatedownloadlocations1, ShowURLdropwindow1, Automaticdownloading1});

    FWindowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    // UpdateWindowMenu rebuilds the menu each time before it opens; the direct call fills it once
    // now, so it has items from the start.
    connect(FWindowMenu, &QMenu::aboutToShow, this, &TVELMainForm::UpdateWindowMenu);
    UpdateWindowMenu();

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addActions({Contents1, Tipoftheday1});
    help->addSeparator();
    help->addAction(About1);
}

void TVELMainForm::CreateToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Main"));
    // QMainWindow::saveState and restoreState identify a tool bar by its object name.
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setIconSize(QSize(22, 22));
    bar->addActions({Cascade1, TileHorizontally1, TileVertically1});
    bar->addSeparator();
    bar->addAction(Options1);

    // The scheduler is a separate checkable button rather than the SchedulerOn action, so each has
    // to mirror the other.
    SchedulerButton = new QToolButton(bar);
    SchedulerButton->setObjectName(QStringLiteral("ShedBtn"));
    SchedulerButton->setCheckable(true);
    SchedulerButton->setIcon(QIcon(QStringLiteral(":/velmdi/scheduler.svg")));
    SchedulerButton->setToolTip(QStringLiteral("Activate/Deactivate scheduler"));
    SchedulerButton->setStatusTip(QStringLiteral("Activate/Deactivate scheduler"));
    bar->addWidget(SchedulerButton);
    // Each direction sets the other side with that side's signals blocked. A click on the button
    // therefore reaches SchedulerOn once and never bounces back, and a change of SchedulerOn
    // reaches the button the same way.
    connect(SchedulerButton, &QToolButton::toggled, this, [this](bool on) { SetCheckedQuietly(SchedulerOn, on); });
    connect(SchedulerOn, &QAction::toggled, this, [this](bool on) {
        const bool blocked = SchedulerButton->blockSignals(true);
        SchedulerButton->setChecked(on);
        SchedulerButton->blockSignals(blocked);
    });
    bar->addAction(SchedulerEvents);
    bar->addAction(ConnectionSpeed1);
    bar->addSeparator();

    // FMeterGraph and FMeterRate are only created here, and only when the hook exists.
    if (FHooks.CreateMeterGraph) {
        FMeterGraph = FHooks.CreateMeterGraph(this);
        FMeterGraph->setObjectName(QStringLiteral("Trend1"));
        FMeterGraph->setToolTip(QStringLiteral("Internet traffic meter double click to clear"));
        // Events of the graph pass through this form's eventFilter before the graph sees them.
        FMeterGraph->installEventFilter(this);
        bar->addWidget(FMeterGraph);
        // the graph shows the trend; the figure beside it the rate of the last sample
        FMeterRate = new QLabel(ReadableRate(0), bar);
        FMeterRate->setObjectName(QStringLiteral("MeterRate"));
        FMeterRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Wide enough for "0000 KiB/s" plus 8 pixels, so the bar does not shift as the rate's text
        // changes length.
        FMeterRate->setMinimumWidth(FMeterRate->fontMetrics().horizontalAdvance(QStringLiteral("0000 KiB/s")) + 8);
        FMeterRate->setToolTip(FMeterGraph->toolTip());
        bar->addWidget(FMeterRate);
    }
    // The expanding spacer takes the free width and pushes the clock to the right end of the bar.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    FClock = new QLabel(bar);
    FClock->setObjectName(QStringLiteral("Clock"));
    QFont font = FClock->font();
    font.setBold(true);
    font.setStyleHint(QFont::Monospace);
    FClock->setFont(font);
    FClock->setAlignment(Qt::AlignCenter);
    FClock->setFrameShape(QFrame::StyledPanel);
    FClock->setFrameShadow(QFrame::Sunken);
    // The clock starts with no text; its minimum width fits "00:00:00" plus 20 pixels for the
    // sunken frame.
    FClock->setMinimumWidth(FClock->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 20);
    bar->addWidget(FClock);
}

void TVELMainForm::CreateStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // The four panels, in order: queue size, active downloads, the message hint, and the homepage
    // read from the program's ini, [Options] homepage.
    const QString texts[4] = {QStringLiteral("0 item(s) in queue"), QStringLiteral("0 active download(s)"), DefaultHint,
                              TSettingsStore::Program().Ini().ReadString(QStringLiteral("Options"),
                                                                         QStringLiteral("homepage"))};
    for (int i = 0; i < 4; ++i) {
        FPanels[i] = new QLabel(texts[i], bar);
        FPanels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        FPanels[i]->setContentsMargins(4, 0, 4, 0);
        // Only the message and homepage panels are centred.
        if (i >= 2)
            FPanels[i]->setAlignment(Qt::AlignCenter);
        // A sunken vertical line goes before every panel but the first, so four panels get three
        // separators.
        if (i > 0) {
            auto *line = new QFrame(bar);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            bar->addPermanentWidget(line);
        }
        // the message panel takes the room that is left
        bar->addPermanentWidget(FPanels[i], i == 2 ? 1 : 0);
        // Each panel and the bar itself carry TrafficHint and send their events through this
        // form's eventFilter.
        FPanels[i]->installEventFilter(this);
        FPanels[i]->setStatusTip(TrafficHint);
    }
    bar->setStatusTip(TrafficHint);
    bar->installEventFilter(this);
}

void TVELMainForm::CreateTray()
{
    // The menu and the animation timer are built even when no system tray exists.
    FTrayMenu = new QMenu(this);
    FTrayMenu->addAction(TrayRestore);
    FTrayMenu->addAction(TrayMinimize);
    FTrayMenu->addSeparator();
    FTrayMenu->addAction(Monitorclipboard1);
    FTrayMenu->addAction(Automaticdownloading2);
    QMenu *newAction = FTrayMenu->addMenu(QStringLiteral("New action"));
    newAction->addActions({NewDownload1, NewUpload1});
    FTrayMenu->addSeparator();
    FTrayMenu->addAction(TrayExit);
    connect(FTrayMenu, &QMenu::aboutToShow, this, &TVELMainForm::TrayMenuAboutToShow);

    FTrayAnimation = new QTimer(this);
    // Blinks every 600 ms once started; it is not started here.
    FTrayAnimation->setInterval(TClock::Ms(600));
    connect(FTrayAnimation, &QTimer::timeout, this, [this] {
        // The two frames are built on the first tick and shared by every later tick.
        static const QIcon frames[2] = {QIcon(QStringLiteral(":/velmdi/velmdi.svg")),
                                        QIcon(QStringLiteral(":/velmdi/velmdi-active.svg"))};
        // Flips between 0 and 1 (0, 1, 0, ...), which keeps the index inside frames only if
        // FTrayFrame starts at 0 or 1.
        FTrayFrame = 1 - FTrayFrame;
        // FTray stays null without a system tray, while the timer may still tick.
        if (FTray)
            FTray->setIcon(frames[FTrayFrame]);
    });

    // without a tray, minimising keeps the window reachable from the task bar instead
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    FTray = new QSystemTrayIcon(QIcon(QStringLiteral(":/velmdi/velmdi.svg")), this);
    FTray->setToolTip(ProductName);
    FTray->setContextMenu(FTrayMenu);
    connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A single click or a double click restores the window; the context menu is opened by
        // QSystemTrayIcon itself.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            RestoreApplication();
    });
    FTray->show();
}
