/*
 * The MDI main window. Its constructor builds the area, the shared block, the settings entries,
 * the menus and bars, the tray and log form, and three timers. Start must follow construction: it
 * restores stored settings, shows the window, loads the session into the queue and shows the drop
 * window. The queue sits behind the TQueuePort in FQueue, which Load Queue can replace with a
 * fresh one. FClosing, set once closing is under way, stops deferred work queued earlier.
 * closeEvent asks the quit question, closes the other children before the queue, then saves
 * settings and session and ends the application.
 */
#include "shell/ui/velmainform.h"
#include "shell/ui/velmainformparts.h"

#include "options/formplacement.h"
#include "options/inifile.h"
#include "options/settingkeys.h"
#include "options/settingsstore.h"
#include "platform/clock.h"
#include "platform/desktopopener.h"
#include "platform/paths.h"
#include "platform/readablebytes.h"
#include "platform/sharedmemory.h"
#include "shell/exceptionlog.h"
#include "shell/quitquestion.h"
#include "shell/ui/dropurlwnd.h"
#include "shell/ui/logform.h"
#include "shell/ui/placeholderwnd.h"
#include "shell/ui/queueplaceholder.h"
#include "platform/workdir.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

using namespace VelMainFormParts;

namespace {
const QString MainSection = QStringLiteral("mainwnd");
const QString SessionFilter = QStringLiteral("Session files (*.vel)");

// Size handed to TSharedMemory for the communication block.
constexpr int SharedBlockSize = 32767;

// The long part of a hint with its line breaks made blanks, as the message panel shows it.
QString LongHint(const QString &hint)
{
    // Takes the text after the first '|'; with no bar the whole hint is used. For example,
    // "Save|Saves the queue" gives "Saves the queue". Only the pairs "\r\n" and "\n\r" become
    // blanks; a lone '\n' stays.
    const int bar = hint.indexOf(QLatin1Char('|'));
    QString text = bar < 0 ? hint : hint.mid(bar + 1);
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1String("\n\r"), QLatin1String(" "));
    return text;
}

bool IsFtpClient(const QWidget *w)
{
    // Reads the flag StartFtpClient sets on every window it adds.
    return w && w->property("velFtpClient").toBool();
}
} // namespace

TVELMainForm::TVELMainForm(THooks hooks, QWidget *parent)
    : QMainWindow(parent), FHooks(std::move(hooks)), FMdi(new QMdiArea(this))
{
    setObjectName(QStringLiteral("VELMainForm"));
    setWindowTitle(ProductName);
    setWindowIcon(QIcon(QStringLiteral(":/velmdi/velmdi.svg")));
    FMdi->setObjectName(QStringLiteral("MDIClient"));
    FMdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(FMdi);
    // Runs on every activation, so the system menu shortcuts are stripped again whenever a
    // subwindow becomes active.
    connect(FMdi, &QMdiArea::subWindowActivated, this, &TVELMainForm::TakeCloseKeys);
    // the stored property of the original form: the session file's path, never shown
    FSessionname = new QLineEdit(this);
    FSessionname->setObjectName(QStringLiteral("Sessionname"));
    FSessionname->hide();

    FShared = std::make_unique<TSharedMemory>(QStringLiteral("VELMDI memory mapped communication file"),
                                              SharedBlockSize);
    if (!FShared->IsValid())   // logged, not fatal: nothing in the program depends on the block
        TExceptionLog::Append(TExceptionLog::FormatEntry(TClock::Now(), this, QStringLiteral("ESharedMemoryError"),
                                                         FShared->Error(), 0));

    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    // Rewritten on each start, so the settings always carry the current home directory.
    ini.WriteString(QStringLiteral("vel"), QStringLiteral("location"), VelPaths::WithSlash(VelPaths::HomeDir()));
    ini.UpdateFile();
    VelWorkDir::Ensure();

    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateTray();
    FLogForm = std::make_unique<TLogForm>();

    // plug-ins start once the event loop runs
    QMetaObject::invokeMethod(this, [this] {
        if (FHooks.StartPlugins && !FClosing)
            FHooks.StartPlugins(this);
    }, Qt::QueuedConnection);

    FAdsCounter = ini.ReadInteger(QStringLiteral("ads"), QStringLiteral("counter"), 0);
    FirstRun(ini);
    FMeter.SetStartScale(store.Read(VelSettings::LineSpeed));

    FTimer1 = new QTimer(this);
    connect(FTimer1, &QTimer::timeout, this, &TVELMainForm::Timer1Timer);
    // Timer1 drives the meter and tray animation, the size timer drives the panel widths and tray
    // hint, and the clock timer ticks the clock and chime; periods pass through TClock::Ms.
    FTimer1->start(TClock::Ms(3000));
    FSizeTimer = new QTimer(this);
    connect(FSizeTimer, &QTimer::timeout, this, &TVELMainForm::SetSizeTimer);
    FSizeTimer->start(TClock::Ms(1550));
    FClockTimer = new QTimer(this);
    FClockTimer->setTimerType(Qt::PreciseTimer);   // the chime needs the tick in second 0
    connect(FClockTimer, &QTimer::timeout, this, &TVELMainForm::ClockTimer);
    FClockTimer->start(TClock::Ms(1000));
    // Called once at once so the clock panel is not blank during the first second.
    ClockTimer();
}

TVELMainForm::~TVELMainForm()
{
    // The area outlives this part of the form: windows it hides on the way out must not call back.
    disconnect(FMdi, nullptr, this, nullptr);
    // Stops the meter tick first. The drop window is removed next (its destructor saves its
    // place), and the queue last.
    FTimer1->stop();
    ShowDropWindow(false);
    DropQueueWindow();
}

void TVELMainForm::FirstRun(TIniFile &ini)
{
    // The flag defaults to true, and it is cleared only when ShowWelcome reports true.
    if (!ini.ReadBool(QStringLiteral("setup"), QStringLiteral("first_run"), true))
        return;
    // Until there is a welcome dialog there is nothing to ask, and first_run stays set so it
    // comes when there is. One page asks what a first download needs; the rest waits in the
    // options window, and the scheduler asks for its programs when it needs them.
    if (!FHooks.ShowWelcome)
        return;
    // Made active first so the welcome dialog opens over this window.
    QApplication::setActiveWindow(this);
    if (FHooks.ShowWelcome(this)) {
        ini.WriteBool(QStringLiteral("setup"), QStringLiteral("first_run"), false);
        ini.UpdateFile();
    }
}

void TVELMainForm::CreateQueueWindow()
{
    // Uses the hook's queue when one is set; otherwise TQueuePlaceholder is used.
    FQueue = FHooks.CreateQueueWindow ? FHooks.CreateQueueWindow(this) : std::make_unique<TQueuePlaceholder>();
    if (QWidget *w = FQueue->Window()) {
        w->setObjectName(QStringLiteral("QueueWnd"));
        QMdiSubWindow *sub = AddChild(w);
        // the queue window lives as long as the program: no close button, no close command
        sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowMinMaxButtonsHint);
        // The filter lets eventFilter swallow Close events sent to this subwindow.
        sub->installEventFilter(this);
        sub->showMaximized();
    }
}

void TVELMainForm::DropQueueWindow()
{
    if (!FQueue)
        return;
    QWidget *w = FQueue->Window();
    // The subwindow is found before the reset, because Window() cannot be asked once the port is
    // gone.
    QMdiSubWindow *sub = w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr;
    // Shutdown runs before the port is destroyed, and the frame is deleted last, taking any child
    // still in it.
    FQueue->Shutdown();
    FQueue.reset();
    delete sub;
}

QMdiSubWindow *TVELMainForm::AddChild(QWidget *child)
{
    QMdiSubWindow *sub = FMdi->addSubWindow(child);
    // A child without an icon of its own shows the main window's icon.
    sub->setWindowIcon(child->windowIcon().isNull() ? windowIcon() : child->windowIcon());
    TakeCloseKeys(sub);
    return sub;
}

void TVELMainForm::TakeCloseKeys(QMdiSubWindow *sub)
{
    // the frame's own menu would claim Ctrl+W and Ctrl+F4 too: two claims cancel each other,
    // and "Close window" knows which windows may close
    if (sub && sub->systemMenu())
        for (QAction *action : sub->systemMenu()->actions())
            action->setShortcuts({});
}

void TVELMainForm::Start(bool hidden)
{
    // Check states and geometry are restored before show, and the session loads only after the
    // window is visible.
    RestoreStoredSettings();
    show();
    FormStorage1RestorePlacement();
    ShowDropWindow(ShowURLdropwindow1->isChecked());
    // Starting hidden goes to the tray only when a tray exists; otherwise the window simply stays
    // shown.
    if (!hidden || !FTray)
        return;
    // Deferred to the next event-loop turn so the window finishes showing before it is hidden;
    // skipped if closing started.
    QTimer::singleShot(0, this, [this] {
        if (!FClosing)
            MinimizeApplication();
    });
}

void TVELMainForm::RestoreStoredSettings()
{
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    const TFormPlacement placement = TFormPlacement::Read(ini, MainSection);
    if (placement.Valid) {
        QRect rect = placement.Rect;
        // a position from another screen layout must not leave the window out of reach
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect avail = screen->availableVirtualGeometry();
            if (!avail.intersects(rect))
                rect.moveTopLeft(avail.topLeft());
        }
        setGeometry(rect);
        // The maximised state is applied after setGeometry, so the stored rect becomes the size
        // the window returns to.
        if (placement.Maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        resize(900, 620);
    }

    // SaveStoredSettings spells these keys out as Control_Property; the keys read here and the
    // keys written there must name the same entries.
    auto readBool = [&](const QString &control, const QString &property, bool def) {
        return ini.ReadBool(MainSection, StoredKey(control, property), def);
    };
    FOpenDialogFileName = ini.ReadString(MainSection, QStringLiteral("OpenDialog_FileName"));
    FOpenDialogInitialDir = ini.ReadString(MainSection, QStringLiteral("OpenDialog_InitialDir"));
    FSaveDialogFileName = ini.ReadString(MainSection, QStringLiteral("SaveDialog_FileName"));
    FSaveDialogInitialDir = ini.ReadString(MainSection, QStringLiteral("SaveDialog_InitialDir"));
    FSessionname->setText(ini.ReadString(MainSection, QStringLiteral("Sessionname_Text")));
    SchedulerOn->setChecked(readBool(QStringLiteral("Sheduleractivated1"), QStringLiteral("Checked"), false));
    // With no stored button state, the button follows the scheduler menu item.
    SchedulerButton->setChecked(readBool(QStringLiteral("ShedBtn"), QStringLiteral("Down"), SchedulerOn->isChecked()));
    ShowURLdropwindow1->setChecked(readBool(QStringLiteral("ShowURLdropwindow1"), QStringLiteral("Checked"), true));
    SetCheckedQuietly(Automaticdownloading1,
                      readBool(QStringLiteral("Automaticdownloading1"), QStringLiteral("Checked"), true));
    SetCheckedQuietly(Automaticdownloading2,
                      readBool(QStringLiteral("Automaticdownloading2"), QStringLiteral("Checked"), true));
}

void TVELMainForm::SaveStoredSettings()
{
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    TFormPlacement placement;
    // While maximised, the normal geometry is stored, so the next unmaximise returns to the
    // earlier size. An invalid rect, such as one from a window never shown, is not written.
    placement.Rect = isMaximized() ? normalGeometry() : geometry();
    placement.Maximized = isMaximized();
    if (placement.Rect.isValid())
        placement.Write(ini, MainSection);
    ini.WriteString(MainSection, QStringLiteral("OpenDialog_FileName"), FOpenDialogFileName);
    ini.WriteString(MainSection, QStringLiteral("OpenDialog_InitialDir"), FOpenDialogInitialDir);
    ini.WriteString(MainSection, QStringLiteral("SaveDialog_FileName"), FSaveDialogFileName);
    ini.WriteString(MainSection, QStringLiteral("SaveDialog_InitialDir"), FSaveDialogInitialDir);
    ini.WriteString(MainSection, QStringLiteral("Sessionname_Text"), FSessionname->text());
    ini.WriteBool(MainSection, QStringLiteral("ShedBtn_Down"), SchedulerButton->isChecked());
    ini.WriteBool(MainSection, QStringLiteral("Sheduleractivated1_Checked"), SchedulerOn->isChecked());
    ini.WriteBool(MainSection, QStringLiteral("ShowURLdropwindow1_Checked"), ShowURLdropwindow1->isChecked());
    ini.WriteBool(MainSection, QStringLiteral("Automaticdownloading1_Checked"), Automaticdownloading1->isChecked());
    ini.WriteBool(MainSection, QStringLiteral("Automaticdownloading2_Checked"), Automaticdownloading2->isChecked());
    if (!ini.UpdateFile())
        SetStatusText(2, QStringLiteral("Unable to write ") + ini.FileName());
}

void TVELMainForm::FormStorage1RestorePlacement()
{
    if (FSessionname->text().isEmpty())
        FSessionname->setText(VelPaths::ProgramPath(QStringLiteral(".vel")));
    if (!FQueue)
        return;
    // The queue's timer is stopped for the whole load and restarted afterwards.
    FQueue->StopTimer();
    LoadSession(FSessionname->text());
    if (FQueue)
        FQueue->StartTimer();
}

bool TVELMainForm::LoadSession(const QString &fileName)
{
    const bool loaded = FQueue->LoadQueue(fileName);
    // Set by closeEvent when the queue refused to close during a load. The queued close runs after
    // this load returns, and closeEvent then asks again.
    if (FCloseWhenLoaded) {
        FCloseWhenLoaded = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return loaded;
}

QString TVELMainForm::Sessionname() const
{
    return FSessionname->text();
}

bool TVELMainForm::AutomaticDownloading() const
{
    return Automaticdownloading1->isChecked();
}

void TVELMainForm::SetAutomaticDownloading(bool on)
{
    SetCheckedQuietly(Automaticdownloading1, on);
    SetCheckedQuietly(Automaticdownloading2, on);
}

bool TVELMainForm::SchedulerActivated() const
{
    return SchedulerButton->isChecked();
}

void TVELMainForm::SetSchedulerActivated(bool on)
{
    SchedulerButton->setChecked(on);   // the menu item follows
}

void TVELMainForm::SetStatusText(int panel, const QString &text)
{
    // Only panels 0 to 3 exist; other indexes are ignored, and the text is set only when it
    // differs.
    if (panel >= 0 && panel < 4 && FPanels[panel]->text() != text)
        FPanels[panel]->setText(text);
}

QString TVELMainForm::StatusText(int panel) const
{
    return panel >= 0 && panel < 4 ? FPanels[panel]->text() : QString();
}

void TVELMainForm::ChangeMeter(qint32 value)
{
    FMeter.ChangeMeter(value);
}

void TVELMainForm::ActivateInstance()
{
    RestoreApplication();
    // a box that was waiting for an answer comes first
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->show();
        modal->raise();
        modal->activateWindow();
    }
}

void TVELMainForm::HandleMessage(const QString &name, const QStringList &args)
{
    if (name == QLatin1String("activate")) {
        ActivateInstance();
    } else if (name == QLatin1String("VEL_START_FTPCLI")) {
        // The first argument read as an integer decides visibility: "1" shows the window, while a
        // missing, zero or non-numeric argument keeps it hidden.
        StartFtpClient(!args.isEmpty() && args.first().toLongLong() != 0);
    }
    // the messages addressed to one FTP client window are that window's to handle
}

QWidget *TVELMainForm::StartFtpClient(bool visible)
{
    QWidget *client = FHooks.CreateFtpClient
                          ? FHooks.CreateFtpClient(this)
                          : new TPlaceholderWnd(QStringLiteral("FTP client"),
                                                QStringLiteral("The FTP client is not available in this build."));
    // A hook that returns null adds nothing, and the caller gets null.
    if (!client)
        return nullptr;
    client->setProperty("velFtpClient", true);
    QMdiSubWindow *sub = AddChild(client);
    if (visible)
        sub->show();
    else
        sub->hide();
    return client;
}

bool TVELMainForm::BrowseDireCtory(QString &path, const QString &caption)
{
    // Reset on every call; it holds the last toggle of the Extract links button, even when the
    // dialog is cancelled.
    FExtractLinksChoice = false;
    if (!QFileInfo(path).isDir())
        path.clear();
    QFileDialog dialog(this, caption, path);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The non-native dialog is needed so its grid layout exists for the extra button, which goes
    // in a new row in column 0.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *extract = new QPushButton(QStringLiteral("Extract links:No"), &dialog);
    extract->setObjectName(QStringLiteral("ExtractLinks"));
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(extract, grid->rowCount(), 0, 1, 1);
    connect(extract, &QPushButton::clicked, &dialog, [this, extract] {
        // The state is read from the button's own text, so each click flips between No and Yes.
        const bool yes = extract->text() == QLatin1String("Extract links:No");
        extract->setText(yes ? QStringLiteral("Extract links:Yes") : QStringLiteral("Extract links:No"));
        FExtractLinksChoice = yes;
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().first();
    return true;
}

void TVELMainForm::LoadQueue1Click()
{
    if (QMessageBox::warning(this, QStringLiteral("Warning"), QStringLiteral("This will abort all downloads, continue ?"),
                             QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QFileDialog dialog(this, QStringLiteral("Load queue from file ..."),
                       FOpenDialogInitialDir.isEmpty() ? VelPaths::HomeDir() : FOpenDialogInitialDir, SessionFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("vel"));
    dialog.selectFile(FOpenDialogFileName.isEmpty() ? QStringLiteral("session.vel") : FOpenDialogFileName);
    if (!FQueue || dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || !FQueue)
        return;
    const QString fileName = dialog.selectedFiles().first();
    FOpenDialogFileName = QFileInfo(fileName).fileName();
    FOpenDialogInitialDir = QFileInfo(fileName).absolutePath();
    // The queue shown now is saved first; when the user gives up on that, nothing changes.
    const QString current = FSessionname->text();
    // An unreadable file is refused before anything is saved or torn down.
    if (!QFileInfo(fileName).isReadable()) {
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Unable to load queue from the specified file"));
        return;
    }
    // If saving the current queue fails, nothing changes and the current session stays loaded.
    if (!FQueue->SaveQueue(current))
        return;
    // The old queue is replaced by a fresh port before loading, so the new file loads into an
    // empty queue.
    DropQueueWindow();
    CreateQueueWindow();
    FQueue->StopTimer();
    if (LoadSession(fileName)) {
        // The session name switches only after a successful load; on failure the saved current
        // queue is loaded again under its old name.
        FSessionname->setText(fileName);
    } else {
        // the file went away meanwhile: the queue that was just saved comes back
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Unable to load queue from the specified file"));
        LoadSession(current);
    }
    if (FQueue)
        FQueue->StartTimer();
}

void TVELMainForm::SaveQueue1Click()
{
    if (FQueue && !FQueue->SaveQueue(FSessionname->text()))
        SetStatusText(2, QStringLiteral("Unable to save queue to ") + FSessionname->text());
}

void TVELMainForm::SaveQueueAs1Click()
{
    QFileDialog dialog(this, QStringLiteral("Save Queue as ..."),
                       FSaveDialogInitialDir.isEmpty() ? VelPaths::HomeDir() : FSaveDialogInitialDir, SessionFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("vel"));
    dialog.selectFile(FSaveDialogFileName.isEmpty() ? QStringLiteral("session.vel") : FSaveDialogFileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || !FQueue)
        return;
    const QString fileName = dialog.selectedFiles().first();
    FSaveDialogFileName = QFileInfo(fileName).fileName();
    FSaveDialogInitialDir = QFileInfo(fileName).absolutePath();
    if (!FQueue->SaveQueue(fileName)) {
        SetStatusText(2, QStringLiteral("Unable to save queue to ") + fileName);
        return;
    }
    // The port is told the new name so its autosave follows it. The settings are written at once
    // so the new name is stored right away.
    FSessionname->setText(fileName);
    FQueue->SetSessionFileName(fileName);
    SaveStoredSettings();
}

void TVELMainForm::Queue1Click()
{
    // The queue is created on demand when there is no port or it has no window.
    if (!FQueue || !FQueue->Window())
        CreateQueueWindow();
    QWidget *w = FQueue->Window();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w ? w->parentWidget() : nullptr)) {
        // showNormal takes the queue out of the maximised state it was created in.
        sub->showNormal();
        FMdi->setActiveSubWindow(sub);
    }
}

void TVELMainForm::FTPclient1Click()
{
    HandleMessage(QStringLiteral("VEL_START_FTPCLI"), {QStringLiteral("1")});
}

void TVELMainForm::LoadedPlugins1Click()
{
    const QStringList names = FHooks.PluginNames ? FHooks.PluginNames(this) : QStringList();
    QString text = QStringLiteral("Loaded plugins:\n");
    for (const QString &name : names)
        text += name + QLatin1Char('\n');
    // For example, two plug-ins give "Loaded plugins:\nA\nB\n2 loaded\n", followed by the refused
    // list and the plug-in location when these are present.
    text += QString::number(names.size()) + QStringLiteral(" loaded\n");
    if (const QStringList refused = FHooks.RefusedPlugins ? FHooks.RefusedPlugins(this) : QStringList();
        !refused.isEmpty())
        text += QStringLiteral("Not loaded:\n") + refused.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QString location = TSettingsStore::Program().Ini().ReadString(QStringLiteral("Options"),
                                                                        QStringLiteral("pluginlocation"));
    if (!location.isEmpty())
        text += QStringLiteral("More plugins: ") + location;
    QMessageBox::information(this, ProductName, text);
}

void TVELMainForm::Options1Click()
{
    if (FHooks.ShowOptions)
        FHooks.ShowOptions(this);
}

void TVELMainForm::Contents1Click()
{
    // a help location of the user's own comes first, then the page installed with the program
    const QString location = TSettingsStore::Program().Ini().ReadString(QStringLiteral("Options"),
                                                                        QStringLiteral("helplocation"));
    const QString installed = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(
        QStringLiteral("../share/velmora/help.html"));
    const auto failed = [this](const QString &reason) { QMessageBox::warning(this, QStringLiteral("Help"), reason); };
    // fromUserInput takes both local paths and web addresses; the installed page is looked for
    // relative to the executable's directory.
    if (!location.isEmpty())
        TDesktopOpener::Open(QUrl::fromUserInput(location), this, failed);
    else if (QFileInfo::exists(installed))
        TDesktopOpener::Open(QUrl::fromLocalFile(QDir::cleanPath(installed)), this, failed);
    else
        failed(QStringLiteral("The help pages are not installed (") + QDir::cleanPath(installed) + QLatin1Char(')'));
}

void TVELMainForm::About1Click()
{
    QString version = QCoreApplication::applicationVersion();
    while (version.count(QLatin1Char('.')) < 3)
        version += QStringLiteral(".0");
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("About"));
    box.setIconPixmap(windowIcon().pixmap(64, 64));
    box.setText(QStringLiteral("<p align=center><b>") + ProductName + QStringLiteral("</b><br>Version ") + version
                + QStringLiteral("</p>"));
    box.exec();
}

void TVELMainForm::TileHorizontally()
{
    Tile(Qt::Vertical);   // one window above the other, each the full width
}

void TVELMainForm::TileVertically()
{
    Tile(Qt::Horizontal);   // side by side, each the full height
}

void TVELMainForm::Tile(Qt::Orientation direction)
{
    QList<QMdiSubWindow *> shown;
    // Only visible windows that are not minimised take part.
    for (QMdiSubWindow *s : FMdi->subWindowList())
        if (s->isVisible() && !s->isMinimized())
            shown << s;
    if (shown.isEmpty())
        return;
    const QRect area = FMdi->viewport()->rect();
    const int n = int(shown.size());
    for (int i = 0; i < n; ++i) {
        // showNormal comes first so maximised windows accept the new geometry.
        shown[i]->showNormal();
        if (direction == Qt::Vertical)
            shown[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
        else
            shown[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
    }
}

void TVELMainForm::UpdateWindowMenu()
{
    // plug-in commands are not the menu's own: they survive the clear and go back at the end
    QList<QAction *> pluginCommands;
    for (QAction *a : FWindowMenu->actions())
        if (a->property("velPluginCommand").toBool())
            pluginCommands << a;
    FWindowMenu->clear();
    // The fixed commands are added back after every clear, followed by the numbered windows.
    FWindowMenu->addActions({Cascade1, TileHorizontally1, TileVertically1, MinimizeAll1, Arrange1, CloseWindow1});
    const QList<QMdiSubWindow *> subs = FMdi->subWindowList();
    if (subs.isEmpty()) {
        FWindowMenu->addActions(pluginCommands);
        return;
    }
    FWindowMenu->addSeparator();
    auto *group = new QActionGroup(FWindowMenu);
    int n = 0;
    for (QMdiSubWindow *sub : subs) {
        // Entries are numbered from 1 with an accelerator, e.g. "&1 Download queue"; the group
        // makes the checks exclusive, and only the active window is checked.
        QAction *a = FWindowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(sub->windowTitle()));
        a->setCheckable(true);
        a->setChecked(sub == FMdi->activeSubWindow());
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, sub] {
            sub->show();
            FMdi->setActiveSubWindow(sub);
        });
    }
    FWindowMenu->addActions(pluginCommands);
}

void TVELMainForm::TrayMenuAboutToShow()
{
    const bool has = FQueue && FQueue->HasClipboardMonitor();
    // The item is greyed out when the queue offers no clipboard monitor, and its check is synced
    // only when it is enabled.
    Monitorclipboard1->setEnabled(has);
    if (has)
        SetCheckedQuietly(Monitorclipboard1, FQueue->ClipboardMonitor());
}

void TVELMainForm::Timer1Timer()
{
    const int speed = TSettingsStore::Program().Read(VelSettings::LineSpeed);
    // The tray animation runs while the meter shows traffic. When traffic stops, the animation
    // ends and the plain icon comes back.
    if (FMeter.MeterValue() != 0) {
        if (!FTrayAnimation->isActive())
            FTrayAnimation->start();
    } else if (FTrayAnimation->isActive()) {
        FTrayAnimation->stop();
        if (FTray)
            FTray->setIcon(QIcon(QStringLiteral(":/velmdi/velmdi.svg")));
    }
    int plot = 0;
    // The rate is read before Tick, so the panel shows the value from before the tick; a negative
    // value is shown as 0.
    const qint32 rate = FMeter.MeterValue();
    // The rate panel, plot and tooltip are updated only on ticks where Tick reports true.
    if (FMeter.Tick(speed, 0, &plot)) {
        if (FMeterRate)
            FMeterRate->setText(ReadableRate(quint64(std::max(rate, 0))));
        if (FHooks.PlotMeter)
            FHooks.PlotMeter(plot, FMeter.Maximum());
        if (FMeterGraph)
            FMeterGraph->setToolTip(FMeter.Hint());
    }
}

void TVELMainForm::SetSizeTimer()
{
    for (int i = 3; i >= 0; --i) {
        // Width = text advance + 15 + left and right margins. Panel 2 is skipped and keeps
        // whatever width the layout gives it.
        const int width = FPanels[i]->fontMetrics().horizontalAdvance(FPanels[i]->text()) + 15
                          + FPanels[i]->contentsMargins().left() + FPanels[i]->contentsMargins().right();
        if (i != 2 && FPanels[i]->minimumWidth() != width)
            FPanels[i]->setMinimumWidth(width);
    }
    if (!FTray)
        return;
    QString hint = ProductName;
    if (FQueue && FQueue->Window()) {
        QMdiSubWindow *active = FMdi->activeSubWindow();
        QWidget *w = active ? active->widget() : nullptr;
        // An active FTP client window names itself in the tray hint. The active queue shows its
        // selected item's hint, and every other case shows the product name.
        if (IsFtpClient(w)) {
            hint = QStringLiteral("VEL ") + w->windowTitle();
        } else if (w && w == FQueue->Window()) {
            const QString selected = FQueue->SelectedItemHint();
            hint = selected.isEmpty() ? ProductName : selected;
        }
    }
    if (FTray->toolTip() != hint)
        FTray->setToolTip(hint);
}

void TVELMainForm::ClockTimer()
{
    const QTime now = TClock::Now().time();
    FClock->setText(now.toString(QStringLiteral("HH:mm:ss")));
    const int hchime = TSettingsStore::Program().Ini().ReadInteger(QStringLiteral("options"),
                                                                   QStringLiteral("hchime_ItemIndex"), 0);
    if (hchime == 0)
        return;
    // the terminal bell stands in for the speaker; pauses keep the event loop running
    int at = 0;
    for (const THourlyChime::TTone &tone : FChime.Tones(now, hchime)) {
        // Each beep is scheduled at the running sum of the earlier tones' durations and pauses.
        // For example, tones of 200 ms with 100 ms pauses beep at 0, 300, 600 ms.
        QTimer::singleShot(at, this, [] { QApplication::beep(); });
        at += tone.DurationMs + tone.PauseAfterMs;
    }
}

void TVELMainForm::StatusBarClick()
{
    const QUrl url(FPanels[3]->text().trimmed());
    // Panel 3's text is opened only when it parses as an http or https address.
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(url);
}

TdropurlWnd *TVELMainForm::DropWnd() const
{
    return FDropWnd;
}

void TVELMainForm::ShowDropWindow(bool on)
{
    if (!on) {
        if (FDropWnd) {
            // Disconnecting first keeps the destroyed handler from unchecking the menu item; that
            // handler is there for closes by the window manager.
            FDropWnd->disconnect(this);
            delete FDropWnd;
        }
        return;
    }
    if (FDropWnd)
        return;
    // The window has no parent, so it is a top-level tool window; its corner button opens the tray
    // menu.
    FDropWnd = new TdropurlWnd(FTrayMenu);
    connect(FDropWnd, &TdropurlWnd::OnUrlDropped, this, [this](const QString &url) {
        if (FQueue)
            FQueue->DownloadUrl(url);
    });
    // closed by the window manager: the menu item follows
    connect(FDropWnd, &QObject::destroyed, this, [this] { SetCheckedQuietly(ShowURLdropwindow1, false); });
    FDropWnd->show();
}

void TVELMainForm::RestoreApplication()
{
    if (isMinimized() || !isVisible())
        showNormal();
    raise();
    activateWindow();
}

void TVELMainForm::MinimizeApplication()
{
    // The window hides into the tray only when the tray icon is visible; otherwise it is minimised
    // normally.
    if (FTray && FTray->isVisible())
        hide();
    else
        showMinimized();
}

bool TVELMainForm::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        QString tip = LongHint(static_cast<QStatusTipEvent *>(event)->tip());
        // The counters are substituted only when both %TX% and %RX% appear, and a missing queue
        // counts as 0 bytes.
        if (tip.contains(QLatin1String("%TX%")) && tip.contains(QLatin1String("%RX%")))
            tip.replace(QLatin1String("%TX%"), ReadableBytes(FQueue ? FQueue->TotalSent() : 0))
                .replace(QLatin1String("%RX%"), ReadableBytes(FQueue ? FQueue->TotalReceived() : 0));
        SetStatusText(2, tip.isEmpty() ? DefaultHint : tip);
        // An empty hint shows DefaultHint. The event is consumed so the base class does not show
        // the tip as well.
        return true;
    }
    return QMainWindow::event(event);
}

bool TVELMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // The queue subwindow's Close is swallowed, so no path closes it; closeEvent skips it and the
    // queue is handled last.
    if (event->type() == QEvent::Close && FQueue && FQueue->Window() && watched == FQueue->Window()->parentWidget()) {
        event->ignore();
        return true;
    }
    // A release on the status bar or on any of its direct children counts as a click on it.
    if (event->type() == QEvent::MouseButtonRelease && (watched == statusBar() || watched->parent() == statusBar())) {
        StatusBarClick();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == FMeterGraph) {
        FMeter.Clear();
        if (FMeterRate)
            FMeterRate->setText(ReadableRate(0));
        // The meter is cleared on a double click, and -1 is passed to the plot hook together with
        // the cleared maximum.
        if (FHooks.PlotMeter)
            FHooks.PlotMeter(-1, FMeter.Maximum());
        FMeterGraph->setToolTip(FMeter.Hint());
    }
    return QMainWindow::eventFilter(watched, event);
}

void TVELMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && FTray && FTray->isVisible() && !FClosing)
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}

bool TVELMainForm::ConfirmQuit()
{
    const int running = FQueue ? FQueue->RunningJobs() : 0;
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    // A stop request and a user's close are distinguished, so TQuitQuestion::Needed can decide for
    // each whether to ask.
    const auto closer = FStopRequested ? TQuitQuestion::TCloser::StopRequest : TQuitQuestion::TCloser::User;
    if (!TQuitQuestion::Needed(running, closer, ini.ReadBool(TQuitQuestion::Section(), TQuitQuestion::Key(), true)))
        return true;
    bool dontAsk = false;
    bool quit = false;
    if (OnAskQuit) {
        quit = OnAskQuit(TQuitQuestion::Text(running), &dontAsk);
    } else {
        QMessageBox box(QMessageBox::Question, ProductName, TQuitQuestion::Text(running), QMessageBox::NoButton, this);
        QPushButton *quitButton = box.addButton(QStringLiteral("&Quit"), QMessageBox::AcceptRole);
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        auto *check = new QCheckBox(QStringLiteral("Do not ask again"), &box);
        box.setCheckBox(check);
        box.exec();
        quit = box.clickedButton() == quitButton;
        dontAsk = check->isChecked();
    }
    // "Do not ask again" is stored only when the user also chose Quit; cancelling with the box
    // ticked stores nothing.
    if (quit && dontAsk) {
        ini.WriteBool(TQuitQuestion::Section(), TQuitQuestion::Key(), false);
        ini.UpdateFile();
    }
    return quit;
}

void TVELMainForm::closeEvent(QCloseEvent *event)
{
    // Once closing is under way, any further close is simply accepted.
    if (FClosing) {
        event->accept();
        return;
    }
    if (!ConfirmQuit()) {
        event->ignore();
        return;
    }
    // every child is asked first; the queue last, after the others have agreed
    QWidget *queueWindow = FQueue ? FQueue->Window() : nullptr;
    for (QMdiSubWindow *sub : FMdi->subWindowList()) {
        if (sub->widget() == queueWindow)
            continue;
        // Any child that refuses stops the whole close, and the children closed before it stay
        // closed.
        if (!sub->close()) {
            event->ignore();
            return;
        }
    }
    if (FQueue && !FQueue->CanClose()) {
        FCloseWhenLoaded = true;   // the load is under way; the close follows when it ends
        event->ignore();
        return;
    }
    // Set before anything is torn down, so deferred work queued earlier sees it and does nothing.
    FClosing = true;
    if (FHooks.ClosingPlugins)
        FHooks.ClosingPlugins(this);
    FTimer1->stop();
    FSizeTimer->stop();
    FClockTimer->stop();
    FTrayAnimation->stop();
    SaveStoredSettings();
    // The window is hidden before the slower shutdown steps.
    hide();

    VelWorkDir::Empty();
    if (FQueue) {
        // Shutdown comes before saving, so jobs that were running are written as waiting. The
        // window is hidden by now, so a save failure goes to the exception log.
        FQueue->Shutdown();
        if (!FQueue->SaveQueue(FSessionname->text()))
            TExceptionLog::Append(TExceptionLog::FormatEntry(TClock::Now(), this, QStringLiteral("EInOutError"),
                                                             QStringLiteral("Unable to save queue to ")
                                                                 + FSessionname->text(),
                                                             0));
    }
    if (FTray)
        FTray->hide();
    event->accept();
    // The event loop is ended explicitly, because the main window may hide into the tray rather
    // than be the last visible window.
    QCoreApplication::quit();
}
