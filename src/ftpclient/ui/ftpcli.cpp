/*
 * Implements the FTP client window, which builds the connection and command bands, the local and
 * remote panes, the log/queue pane and a status bar around one TFtpClientSession that does the
 * protocol work. The session calls back through the hooks set in BindSession; a one-second timer
 * ticks it and refreshes the widget state, and a 100 ms timer updates the selection counts.
 * Settings are read once the widgets exist and saved when the window closes. A close the session
 * refuses is remembered, and UpdateState closes the window once the session is idle and
 * disconnected.
 */
#include "ftpclient/ui/ftpcli.h"

#include "ftp/listingcache.h"
#include "ftpclient/ftpprofile.h"
#include "ftpclient/ui/collapsibleband.h"
#include "ftpclient/ui/ftpactivitypane.h"
#include "ftpclient/ui/ftpclientstatusbar.h"
#include "ftpclient/ui/fileprop.h"
#include "ftpclient/ui/ftplocalpane.h"
#include "ftpclient/ui/ftpremotetree.h"
#include "ftpclient/ui/ftpsitelstwnd.h"
#include "net/url.h"
#include "options/asciilist.h"
#include "options/formplacement.h"
#include "options/inifile.h"
#include "options/settingsstore.h"
#include "platform/clock.h"
#include "platform/desktopopener.h"
#include "platform/rowfind.h"
#include "platform/windowid.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("FTP client");
const QString kColumns = QStringLiteral("ftpcli");
// Each remote item keeps its index into FSession->Rows() under this role, so handlers map items
// back to session rows.
constexpr int kRowRole = Qt::UserRole;
constexpr int kDirRole = Qt::UserRole + 1;

} // namespace

// The Create* helpers must run before BindSession and LoadSettings, which both use the widgets
// they assign.
Tftpcli::Tftpcli(QWidget *parent)
    : QWidget(parent)
    , FSession(new TFtpClientSession(this))
{
    setObjectName(QStringLiteral("ftpcli"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(473, 331);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(ConnectionBand = new TCollapsibleBand(QStringLiteral("Connection"), CreateConnectionBar(), this));
    layout->addWidget(CommandBand = new TCollapsibleBand(QStringLiteral("Commands"), FCommands = CreateCommandBar(), this));
    // The command band starts folded; OnLoginChanged unfolds it on login.
    CommandBand->SetExpanded(false);
    auto *vertical = new QSplitter(Qt::Vertical, this);
    vertical->setObjectName(QStringLiteral("Panel8"));
    auto *panes = new QSplitter(Qt::Horizontal, vertical);
    panes->addWidget(CreateLocalPane());
    panes->addWidget(CreateRemotePane());
    vertical->addWidget(panes);
    vertical->addWidget(CreateLowerPane());
    vertical->setStretchFactor(0, 3);
    vertical->setStretchFactor(1, 1);
    layout->addWidget(vertical, 1);
    layout->addWidget(FStatus = new TFtpClientStatusBar(*FSession, this));

    auto *runner = new QTimer(this);
    connect(runner, &QTimer::timeout, this, [this] {
        FSession->Tick();
        UpdateState();
    });
    // Each second the session is ticked first, and then UpdateState shows whatever the tick
    // changed.
    runner->start(TClock::Ms(1000));
    auto *counts = new QTimer(this);
    connect(counts, &QTimer::timeout, this, [this] { CountLabels(); });
    counts->start(TClock::Ms(100));

    BindSession();
    TListingCache::StartPurge();
    LoadSettings();
    // Runs last so the enabled states reflect the fields LoadSettings filled in.
    UpdateState();
}

Tftpcli::~Tftpcli()
{
    // FSession is a child of this window and outlives this destructor body, so every callback
    // capturing this is cleared before the window's members go away.
    FSession->OnStateChanged = nullptr;
    FSession->OnListingChanged = nullptr;
    FSession->OnViewReady = nullptr;
    FSession->OnNotice = nullptr;
    FSession->OnLoginChanged = nullptr;
    FSession->Log().OnRowAdded = nullptr;
    FSession->Log().OnFirstRowRemoved = nullptr;
    FSession->Log().OnCleared = nullptr;
    FSession->Jobs().OnChanged = nullptr;
}

quintptr Tftpcli::WindowId()
{
    return VelWindowIds::Of(this);
}

// ---------------------------------------------------------------------------------------------
// Building

void Tftpcli::BindSession()
{
    FSession->OnStateChanged = [this] { UpdateState(); };
    FSession->OnListingChanged = [this] { FillRemote(); };
    FSession->OnViewReady = [this](const QString &file, bool execute) { ViewReady(file, execute); };
    // Logging in folds the connection fields and unfolds the commands; logging out does the
    // reverse.
    FSession->OnLoginChanged = [this](bool loggedIn) {
        ConnectionBand->SetExpanded(!loggedIn);
        CommandBand->SetExpanded(loggedIn);
    };
    // Notices are forwarded only when the owner has set OnNotice.
    FSession->OnNotice = [this](int code, const TFtpClientNoticeText &text) {
        if (OnNotice)
            OnNotice(code, text);
    };
    FSession->Log().OnRowAdded = [this](const QString &row) { FActivity->AddLogRow(row); };
    // takeItem hands the item back to the caller, so it is deleted here to trim the view as the
    // log drops its first row.
    FSession->Log().OnFirstRowRemoved = [this] { delete LogView->takeItem(0); };
    FSession->Log().OnCleared = [this] { LogView->clear(); };
    FSession->Jobs().OnChanged = [this] { FActivity->FillJobs(); };
}

// ---------------------------------------------------------------------------------------------
// Settings

void Tftpcli::LoadSettings()
{
    const TSettingsStore store = TSettingsStore::Program();
    const TIniFile &ini = store.Ini();
    const TFormPlacement placement = TFormPlacement::Read(ini, kSection);
    if (placement.Valid) {
        // The stored size is raised to the same 473×331 floor as setMinimumSize. The position is
        // kept in FStoredPos and applied by showEvent.
        resize(qMax(473, placement.Rect.width()), qMax(331, placement.Rect.height()));
        FStoredPos = placement.Rect.topLeft();
    } else {
        resize(760, 520);
    }
    // With no stored values, the pause defaults to 5 and the try count to 0.
    ReconPause->setValue(ini.ReadInteger(kSection, QStringLiteral("ReconPause.Value"), 5));
    TryCount->setValue(ini.ReadInteger(kSection, QStringLiteral("TryCount.Value"), 0));
    // ASCII wins if both flags were saved; with neither set, the mode actions are left as built.
    if (ini.ReadBool(kSection, QStringLiteral("AsciiMode.Down")))
        FAsciiMode->trigger();
    else if (ini.ReadBool(kSection, QStringLiteral("BinaryMode.Down")))
        FBinaryMode->trigger();
    if (ini.ReadBool(kSection, QStringLiteral("ShowQueue.Down")))
        FShowQueue->trigger();
    // Columns without a stored width get 85, and the name columns below are raised to at least
    // 160.
    for (int i = 0; i < 4; ++i)
        filepanel->setColumnWidth(i, ini.ReadInteger(kColumns, QStringLiteral("fpancol") + QString::number(i), 85));
    for (int i = 0; i < 3; ++i)
        LocalView->setColumnWidth(i, ini.ReadInteger(kColumns, QStringLiteral("lvcol") + QString::number(i), 85));
    filepanel->setColumnWidth(0, qMax(filepanel->columnWidth(0), 160));
    LocalView->setColumnWidth(0, qMax(LocalView->columnWidth(0), 160));
    // a listed date ("12.17.26 01:25") shows whole
    const int dateWidth = filepanel->fontMetrics().horizontalAdvance(QStringLiteral("88.88.88 88:88")) + 16;
    filepanel->setColumnWidth(2, qMax(filepanel->columnWidth(2), dateWidth));
    FDefFolder = ini.ReadString(kColumns, QStringLiteral("deffolder"));
    localfolder->addItems(ini.ReadList(kSection + QStringLiteral(" local folders")));
    FSession->AsciiEndings = TAsciiList::Load();
    QString folder = ini.ReadString(kSection, QStringLiteral("localfolder.Text"));
    // A saved folder that no longer exists falls back to the home directory.
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    SetLocalFolder(folder);
}

void Tftpcli::SaveSettings()
{
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    // the position is the frame's, inside the main window; a maximised one keeps its last normal place
    const QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    TFormPlacement placement;
    // FNormalPos is the last non-maximised, non-minimised position seen; the frame's current
    // position is used only when none was recorded.
    placement.Rect = QRect(FNormalPos.value_or(frame->pos()), size());
    placement.Maximized = frame->isMaximized();
    placement.Write(ini, kSection);
    ini.WriteInteger(kSection, QStringLiteral("ReconPause.Value"), ReconPause->value());
    ini.WriteInteger(kSection, QStringLiteral("TryCount.Value"), TryCount->value());
    ini.WriteBool(kSection, QStringLiteral("AsciiMode.Down"), FAsciiMode->isChecked());
    ini.WriteBool(kSection, QStringLiteral("BinaryMode.Down"), FBinaryMode->isChecked());
    ini.WriteBool(kSection, QStringLiteral("AutoMode.Down"), FAutoMode->isChecked());
    ini.WriteBool(kSection, QStringLiteral("ShowLog.Down"), FShowLog->isChecked());
    ini.WriteBool(kSection, QStringLiteral("ShowQueue.Down"), FShowQueue->isChecked());
    ini.WriteString(kSection, QStringLiteral("localfolder.Text"), FSession->LocalFolder);
    QStringList history;
    for (int i = 0; i < localfolder->count(); ++i)
        history.append(localfolder->itemText(i));
    ini.WriteList(kSection + QStringLiteral(" local folders"), history);
    for (int i = 0; i < 4; ++i)
        ini.WriteInteger(kColumns, QStringLiteral("fpancol") + QString::number(i), filepanel->columnWidth(i));
    for (int i = 0; i < 3; ++i)
        ini.WriteInteger(kColumns, QStringLiteral("lvcol") + QString::number(i), LocalView->columnWidth(i));
    ini.UpdateFile();
}

// ---------------------------------------------------------------------------------------------
// Connection

void Tftpcli::ReadFields()
{
    // Only the server name is trimmed; the user name and password are passed on exactly as typed.
    FSession->RemoteServer = RemoteServer->text().trimmed();
    FSession->Username = Username->text();
    FSession->Password = Password->text();
    FSession->RemotePort = RemotePort->value();
    FSession->TryCount = TryCount->value();
    FSession->ReconPause = ReconPause->value();
    FSession->RemoteFolder = remotefolder->currentText();
}

void Tftpcli::SetParams(const QString &server, const QString &user, const QString &password, int tryCount, int pause,
                        const QString &localFolder, const QString &remoteFolder)
{
    RemoteServer->setText(server);
    Username->setText(user);
    Password->setText(password);
    TryCount->setValue(tryCount);
    ReconPause->setValue(pause);
    // An empty local folder keeps the current one.
    if (!localFolder.isEmpty())
        SetLocalFolder(localFolder);
    remotefolder->setEditText(remoteFolder);
}

void Tftpcli::parseurl(const QString &url)
{
    const TUrl u(url);
    const QString scheme = FtpScheme(url);
    // "ftps" selects implicit security, "ftpes" explicit, and any other scheme none.
    FSession->Security = scheme == QLatin1String("ftps") ? secImplicit : scheme == QLatin1String("ftpes") ? secExplicit : secNone;
    RemoteServer->setText(u.Server);
    Username->setText(u.Username);
    Password->setText(u.Password);
    // A parsed port of 80 is replaced by 21.
    RemotePort->setValue(u.Port == 80 ? 21 : u.Port);
    QString path = u.Document;
    // Example: a document "/C:\pub" becomes "C:\pub"; a path without a backslash keeps its leading
    // slash.
    if (path.contains(QLatin1Char('\\')) && path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    remotefolder->setEditText(path);
}

void Tftpcli::ConnectClick()
{
    ReadFields();
    if (!FSession->Connect())
        return;
    // The session's port and folder are written back into the fields after Connect.
    RemotePort->setValue(FSession->RemotePort);
    remotefolder->setEditText(FSession->RemoteFolder);
    UpdateState();
}

void Tftpcli::DisconnectClick()
{
    FSession->Disconnect();
    UpdateState();
}

void Tftpcli::ReadProfile()
{
    const QString host = RemoteServer->text().trimmed();
    const auto profile = TFtpProfile::Load(host);
    // Only a non-empty user name or password from the profile replaces what is typed; the port and
    // initial folder are always taken.
    if (profile) {
        if (!profile->UserName.isEmpty())
            Username->setText(profile->UserName);
        if (!profile->Password.isEmpty())
            Password->setText(profile->Password);
        RemotePort->setValue(profile->RemotePort);
        remotefolder->setEditText(profile->InitialFolder);
    }
    if (const auto history = TFtpProfile::LoadHistory(Username->text(), host)) {
        // A stored history replaces both the combo list and the session's history. Clearing the
        // combo also empties its edit text, so the text is set again afterwards.
        remotefolder->clear();
        remotefolder->addItems(*history);
        FSession->SetDirHistory(*history);
        remotefolder->setEditText(profile ? profile->InitialFolder : QString());
    }
    UpdateState();
}

void Tftpcli::SaveProfileClick()
{
    const QString host = RemoteServer->text().trimmed();
    if (host.isEmpty())
        return;
    // An empty user name is saved as "anonymous".
    const QString user = Username->text().isEmpty() ? QStringLiteral("anonymous") : Username->text();
    if (!TFtpProfile::Save(host, user, Password->text(), remotefolder->currentText(), RemotePort->value(), FSession->DirHistory()))
        FSession->Log().Addline(QStringLiteral("Unable to save the server profile of ") + host);
}

void Tftpcli::EnterUrlClick()
{
    if (const auto url = AskText(QStringLiteral("Enter URL"), QStringLiteral("Enter URL"), QStringLiteral("ftp://")))
        parseurl(*url);
}

void Tftpcli::SitesClick()
{
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    TFTPSiteLSTWnd sites(&ini, this);
    // Anything but acceptance leaves the fields untouched; an accepted site fills them and
    // connects at once.
    if (sites.exec() != QDialog::Accepted)
        return;
    RemoteServer->setText(sites.Host());
    RemotePort->setValue(sites.Port());
    Username->setText(sites.UserName());
    Password->setText(sites.Password());
    remotefolder->setEditText(sites.RemoteDir());
    if (!sites.LocalDir().isEmpty())
        SetLocalFolder(sites.LocalDir());
    ConnectClick();
}

void Tftpcli::UpdateState()
{
    setWindowTitle(FSession->Caption());
    const bool connected = FSession->Ftp().Connected();
    const bool attempting = FSession->AttemptTimerActive() || FSession->AttemptInProgress();
    // The connection fields are locked while connected.
    for (QWidget *w : {static_cast<QWidget *>(RemoteServer), static_cast<QWidget *>(Username), static_cast<QWidget *>(Password),
                       static_cast<QWidget *>(RemotePort)})
        w->setEnabled(!connected);
    // Connect stays disabled during a pending or running attempt and while no server is typed.
    ConnectBtn->setEnabled(!attempting && !RemoteServer->text().trimmed().isEmpty());
    DisconnectBtn->setEnabled(attempting || connected);
    FCommands->setEnabled(FSession->LoggedIn());
    FStatus->Update();
    // After a refused close, the close is retried once the session is idle and disconnected. The
    // zero-delay timer runs it outside the tick or callback that got here.
    if (FCloseWhenIdle && !FSession->Ftp().Busy() && !connected)
        QTimer::singleShot(0, this, [this] { CloseWindow(); });
}

void Tftpcli::CloseWindow()
{
    // inside the MDI frame the sub-window closes, and this window with it
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void Tftpcli::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!sub)
        return;
    sub->installEventFilter(this);   // once only, however often it is shown
    if (!sub->isMaximized() && !sub->isMinimized())
        FNormalPos = sub->pos();
    if (!FStoredPos)
        return;
    // back where it was last time, all of it inside the main window's area; a frame that opens
    // maximised gets it as the place it returns to
    const bool maximized = sub->isMaximized();
    if (maximized)
        sub->showNormal();
    const QSize area = sub->parentWidget() ? sub->parentWidget()->size() : sub->size();
    // The stored corner is clamped so the whole frame lies inside the area. Example: with an
    // 800×600 area, a 400×300 frame and a stored (700,500), the frame moves to (400,300).
    sub->move(qBound(0, FStoredPos->x(), qMax(0, area.width() - sub->width())),
              qBound(0, FStoredPos->y(), qMax(0, area.height() - sub->height())));
    FNormalPos = sub->pos();
    // Reset so the stored place is applied only on the first showing.
    FStoredPos.reset();
    if (maximized)
        sub->showMaximized();
}

bool Tftpcli::eventFilter(QObject *watched, QEvent *event)
{
    // The remote pane's keys win over the main window's while the pane has the focus: a key both
    // claimed would otherwise cancel itself out.
    if (watched == filepanel && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const QKeySequence key(static_cast<QKeyEvent *>(event)->keyCombination());
        for (QAction *action : filepanel->actions()) {
            if (action->shortcut() != key || !action->isEnabled())
                continue;
            if (event->type() == QEvent::ShortcutOverride)
                event->accept();
            else
                action->trigger();
            return true;
        }
    }
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    // Only moves of a normal frame update the place that SaveSettings stores.
    if (watched == sub && event->type() == QEvent::Move && !sub->isMaximized() && !sub->isMinimized())
        FNormalPos = sub->pos();
    return QWidget::eventFilter(watched, event);
}

void Tftpcli::closeEvent(QCloseEvent *event)
{
    if (!FSession->QueryClose()) {
        // the session ends as the engine reports it; the window closes then
        FCloseWhenIdle = true;
        event->ignore();
        return;
    }
    SaveSettings();
    // The owner hears of the closing only after the settings are saved and just before the close
    // is accepted.
    if (OnNotice)
        OnNotice(pnFtpClientClosing, {});
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Remote pane

void Tftpcli::FillRemote()
{
    // FFilling keeps RemoteItemChanged from treating the items built here as renames by the user.
    FFilling = true;
    if (FSession->LoggedIn()) {
        // the folder shown and its history follow the listing, not the user's typing meanwhile
        remotefolder->clear();
        remotefolder->addItems(FSession->DirHistory());
        remotefolder->setEditText(FSession->RemoteFolder);
    }
    filepanel->clear();
    static QFileIconProvider icons;
    const QList<TRemoteRow> &rows = FSession->Rows();
    for (int i = 0; i < rows.size(); ++i) {
        const TRemoteRow &r = rows.at(i);
        auto *item = new QTreeWidgetItem(filepanel, {r.Name, r.Size, r.Date, r.Attributes});
        item->setData(0, kRowRole, i);
        item->setData(0, kDirRole, r.Directory);
        item->setIcon(0, icons.icon(r.Directory ? QFileIconProvider::Folder : QFileIconProvider::File));
        if (!r.Parent)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (r.Visited) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
        }
    }
    // A negative row means no entered directory to return to, and nothing is selected.
    const int entered = FSession->LastEnteredRow();
    if (entered >= 0) {
        QTreeWidgetItem *item = filepanel->topLevelItem(entered);
        filepanel->setCurrentItem(item);
        filepanel->scrollToItem(item);
    }
    FFilling = false;
}

QList<int> Tftpcli::SelectedRemoteRows() const
{
    QList<int> rows;
    // Rows come back in on-screen order, mapped to session indices through kRowRole.
    for (int i = 0; i < filepanel->topLevelItemCount(); ++i)
        if (filepanel->topLevelItem(i)->isSelected())
            rows.append(filepanel->topLevelItem(i)->data(0, kRowRole).toInt());
    return rows;
}

int Tftpcli::CurrentRemoteRow() const
{
    const QList<int> rows = SelectedRemoteRows();
    // More than one selected row counts the same as none.
    return rows.size() == 1 ? rows.first() : -1;
}

void Tftpcli::RemoteItemChanged(QTreeWidgetItem *item, int column)
{
    if (FFilling || column != 0)
        return;
    const int row = item->data(0, kRowRole).toInt();
    // An index outside the session's rows, or an unchanged name, sends nothing.
    if (row < 0 || row >= FSession->Rows().size() || FSession->Rows().at(row).Name == item->text(0))
        return;
    FSession->Rename(row, item->text(0));
}

void Tftpcli::DownloadClick()
{
    const QList<int> rows = SelectedRemoteRows();
    // The selection is cleared before Open.
    filepanel->clearSelection();
    FSession->Open(rows);
}

void Tftpcli::DeleteClick()
{
    const QList<int> rows = SelectedRemoteRows();
    const QString question = FSession->DeleteQuestion(rows);
    // An empty question means there is nothing to delete.
    if (question.isEmpty())
        return;
    // The owner's OnConfirm hook is asked when set; otherwise a message box asks, with No as the
    // default.
    const bool yes = OnConfirm ? OnConfirm(QStringLiteral("Delete"), question)
                               : QMessageBox::question(this, QStringLiteral("Delete"), question, QMessageBox::Yes | QMessageBox::No,
                                                       QMessageBox::No)
                                     == QMessageBox::Yes;
    if (!yes)
        return;
    FSession->Delete(rows);
    filepanel->clearSelection();
}

void Tftpcli::RenameClick()
{
    const int row = CurrentRemoteRow();
    // The parent entry cannot be renamed.
    if (row < 0 || FSession->Rows().at(row).Parent)
        return;
    const QString old = FSession->Rows().at(row).Name;
    if (const auto name = AskText(QStringLiteral("Rename"), QStringLiteral("Enter name"), old); name && *name != old)
        FSession->Jobs().AddRen(FSession->RemoteFolder, old, *name);
}

void Tftpcli::MakeDirClick()
{
    if (const auto name = AskText(QStringLiteral("Make new directory"), QStringLiteral("Enter directory name"), QString()))
        FSession->MakeDirectory(*name);
}

void Tftpcli::CustomClick()
{
    if (const auto line = AskText(QStringLiteral("Custom command"), QStringLiteral("Enter custom command"), QString()))
        if (!FSession->CustomCommand(*line))
            FSession->Log().Addline(QStringLiteral("A custom command is one line"));
}

void Tftpcli::ViewClick(bool execute)
{
    // Nothing is requested while the session is busy. With no single selected row, -1 is passed
    // on.
    if (!FSession->Ftp().Busy())
        FSession->ViewFile(CurrentRemoteRow(), execute);
}

void Tftpcli::ViewReady(const QString &file, bool execute)
{
    const auto failed = [this](const QString &reason) { QMessageBox::warning(this, QStringLiteral("View file"), reason); };
    if (execute) {
        // Executing hands the file to the desktop's default opener; viewing runs the configured
        // viewer, xdg-open if none is set.
        TDesktopOpener::Open(QUrl::fromLocalFile(file), this, failed);
        return;
    }
    const TSettingsStore store = TSettingsStore::Program();
    const TIniFile &ini = store.Ini();
    const QString viewer = ini.ReadString(QStringLiteral("Options"), QStringLiteral("viewer_filename"), QStringLiteral("xdg-open"));
    // the viewer gets the file as one argument: no shell in between
    TDesktopOpener::Run(viewer, {file}, this, failed);
}

void Tftpcli::PropertiesClick()
{
    const int row = CurrentRemoteRow();
    if (row < 0)
        return;
    const TRemoteRow r = FSession->Rows().at(row);
    // The type comes from the MIME database by extension only, with "Data file" when nothing
    // matches.
    QString type = r.Parent ? QStringLiteral("Parent directory") : r.Directory ? QStringLiteral("Directory") : QString();
    if (type.isEmpty()) {
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(r.Name, QMimeDatabase::MatchExtension);
        type = mime.isDefault() ? QStringLiteral("Data file") : mime.comment();
    }
    static QFileIconProvider icons;
    TFilePropWnd dialog(this);
    dialog.SetFile(icons.icon(r.Directory ? QFileIconProvider::Folder : QFileIconProvider::File),
                   FSession->Ftp().GetCurrentUrl() + r.Name, type, r.Size, r.Date, r.Attributes);
    // Chmod is sent only when the dialog is accepted after a change.
    if (dialog.Ask())
        FSession->Chmod(row, dialog.NumericValue());
}

void Tftpcli::CopyUrlClick()
{
    const int row = CurrentRemoteRow();
    if (row >= 0)
        QApplication::clipboard()->setText(FSession->RowUrl(row, false));
}

void Tftpcli::QueueClick()
{
    const QList<int> rows = SelectedRemoteRows();
    // Queuing needs the owner's OnQueueDownload hook; without it the click does nothing.
    if (rows.isEmpty() || !OnQueueDownload)
        return;
    std::optional<QString> folder;
    bool extract = false;
    // The owner's folder hook may also set extract; the plain directory dialog leaves it false.
    if (OnAskFolder)
        folder = OnAskFolder(QStringLiteral("Save selected files in ..."), FDefFolder, &extract);
    else if (const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Save selected files in ..."), FDefFolder); !dir.isEmpty())
        folder = dir;
    if (!folder)
        return;
    // The chosen folder becomes the default for the next time and is saved at once.
    FDefFolder = *folder;
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    ini.WriteString(kColumns, QStringLiteral("deffolder"), FDefFolder);
    ini.UpdateFile();
    for (int row : rows) {
        const TRemoteRow &r = FSession->Rows().at(row);
        if (!r.Parent)
            OnQueueDownload(FSession->RowUrl(row, true), *folder, r.Directory ? QString() : r.Name, extract);
    }
    filepanel->clearSelection();
}

void Tftpcli::NewWindowClick()
{
    const int row = CurrentRemoteRow();
    // Only a real subdirectory opens in a new window, and only when the owner supplies one.
    if (row < 0 || !FSession->Rows().at(row).Directory || FSession->Rows().at(row).Parent || !OnNewWindow)
        return;
    Tftpcli *other = OnNewWindow();
    if (!other)
        return;
    const QString folder = FSession->RemoteFolder;
    // The separator follows the current folder. Example: "/pub" with row "docs" gives "/pub/docs",
    // and "C:\data\" gives "C:\data\docs".
    const QChar sep = folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    other->SetParams(RemoteServer->text(), Username->text(), Password->text(), TryCount->value(), ReconPause->value(),
                     FSession->LocalFolder,
                     (folder.endsWith(sep) ? folder : folder + sep) + FSession->Rows().at(row).Name);
    other->RemotePort->setValue(RemotePort->value());
    other->ConnectClick();
}

void Tftpcli::FindClick(QTreeWidget *pane)
{
    const auto text = AskText(QStringLiteral("Find"), QStringLiteral("Find the next name containing"), FFindText);
    if (!text)
        return;
    FFindText = *text;
    // The search starts after the current row; no match gives -1 and a beep.
    const int row = TRowFind::Next(*pane->model(), pane->currentIndex().row(), FFindText);
    if (row < 0) {
        QApplication::beep();
        return;
    }
    pane->clearSelection();
    pane->setCurrentItem(pane->topLevelItem(row));
    pane->scrollToItem(pane->currentItem());
}

void Tftpcli::MarkClick(QTreeWidget *pane, int how)
{
    // how is 0 to invert the selection, positive to mark by mask and negative to unmark.
    if (how == 0) {
        for (int i = 0; i < pane->topLevelItemCount(); ++i)
            pane->topLevelItem(i)->setSelected(!pane->topLevelItem(i)->isSelected());
        return;
    }
    const auto mask = AskText(how > 0 ? QStringLiteral("Mark files") : QStringLiteral("UnMark files"), QStringLiteral("Enter file mask"),
                              QStringLiteral("*.*"));
    if (!mask)
        return;
    for (int i = 0; i < pane->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = pane->topLevelItem(i);
        // The ".." entry is never marked or unmarked.
        if (item->text(0) != QLatin1String("..") && TRemoteListing::MaskMatches(*mask, item->text(0)))
            item->setSelected(how > 0);
    }
}

std::optional<QString> Tftpcli::AskText(const QString &caption, const QString &prompt, const QString &def)
{
    // The hook's answer is returned as is; in the dialog path an empty answer counts as a cancel.
    if (OnAskText)
        return OnAskText(caption, prompt, def);
    bool ok = false;
    const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, def, &ok);
    if (!ok || text.isEmpty())
        return std::nullopt;
    return text;
}

// ---------------------------------------------------------------------------------------------
// Local pane

void Tftpcli::SetLocalFolder(const QString &folder)
{
    // The path is cleaned first, and a path that is not a directory changes nothing.
    const QString path = QDir::cleanPath(folder);
    if (!QFileInfo(path).isDir())
        return;
    FSession->LocalFolder = path;
    FLocal->ShowFolder(path);
}

void Tftpcli::UploadClick()
{
    UploadPaths(FLocal->SelectedPaths());
}

void Tftpcli::UploadPaths(const QStringList &paths)
{
    // Each path is handed to the session on its own, in the order given.
    for (const QString &path : paths)
        FSession->Upload(path);
}

void Tftpcli::CountLabels()
{
    const auto count = [](QTreeWidget *pane, QLabel *label) {
        if (pane->topLevelItemCount() == 0) {
            label->setText(QStringLiteral("0 items"));
            return;
        }
        qint64 sum = 0;
        int selected = 0;
        for (const QTreeWidgetItem *item : pane->selectedItems()) {
            // Sizes are shown with thousands separators, so "1,234" is counted as 1234; text that
            // is not a number adds 0.
            sum += QString(item->text(1)).remove(QLatin1Char(',')).toLongLong();
            ++selected;
        }
        label->setText(TRemoteListing::GroupThousands(QString::number(sum)) + QStringLiteral(" bytes in ") + QString::number(selected)
                       + QStringLiteral(" selected file(s)"));
    };
    if (!FLocal->Scanning())   // the scan shows its own progress there
        count(LocalView, LocalCount);
    count(filepanel, RemoteCount);
}
