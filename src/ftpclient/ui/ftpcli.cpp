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
constexpr int kRowRole = Qt::UserRole;
constexpr int kDirRole = Qt::UserRole + 1;

QAction *AddAction(QWidget *owner, const QString &text, const QKeySequence &key, const std::function<void()> &slot)
{
    auto *action = new QAction(text, owner);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    QObject::connect(action, &QAction::triggered, owner, slot);
    owner->addAction(action);
    return action;
}

} // namespace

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
    runner->start(TClock::Ms(1000));
    auto *counts = new QTimer(this);
    connect(counts, &QTimer::timeout, this, [this] { CountLabels(); });
    counts->start(TClock::Ms(100));

    BindSession();
    TListingCache::StartPurge();
    LoadSettings();
    UpdateState();
}

Tftpcli::~Tftpcli()
{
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

QWidget *Tftpcli::CreateConnectionBar()
{
    // two rows: where to connect, then how often to try and the buttons
    auto *bar = new QWidget(this);
    auto *rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto *first = new QHBoxLayout;
    auto *second = new QHBoxLayout;
    rows->addLayout(first);
    rows->addLayout(second);
    const auto edit = [bar, first](const char *name, const QString &label, int stretch) {
        first->addWidget(new QLabel(label, bar));
        auto *e = new QLineEdit(bar);
        e->setObjectName(QString::fromLatin1(name));
        first->addWidget(e, stretch);
        return e;
    };
    const auto spin = [bar](QHBoxLayout *row, const char *name, const QString &label, int low, int high, int value) {
        row->addWidget(new QLabel(label, bar));
        auto *s = new QSpinBox(bar);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(low, high);
        s->setValue(value);
        row->addWidget(s);
        return s;
    };
    RemoteServer = edit("RemoteServer", QStringLiteral("Server"), 3);
    Username = edit("Username", QStringLiteral("User"), 1);
    Password = edit("Password", QStringLiteral("Password"), 1);
    Password->setEchoMode(QLineEdit::Password);
    RemotePort = spin(first, "RemotePort", QStringLiteral("Port"), 1, 65535, 21);
    TryCount = spin(second, "TryCount", QStringLiteral("Tries"), 0, 9999, 0);
    ReconPause = spin(second, "ReconPause", QStringLiteral("Pause"), 1, 9999, 5);
    second->addStretch(1);
    const auto button = [bar, second](const char *name, const QString &text) {
        auto *b = new QPushButton(text, bar);
        b->setObjectName(QString::fromLatin1(name));
        second->addWidget(b);
        return b;
    };
    ConnectBtn = button("Connect", QStringLiteral("Connect"));
    DisconnectBtn = button("Disconnect", QStringLiteral("Disconnect"));
    QPushButton *enterUrl = button("EnterURL", QStringLiteral("Enter URL"));
    QPushButton *profile = button("AddServer", QStringLiteral("Add/Update server profile"));
    QPushButton *sites = button("FTPsites", QStringLiteral("FTP sites"));
    connect(ConnectBtn, &QPushButton::clicked, this, [this] { ConnectClick(); });
    // Enter in any field of the bar connects
    for (QLineEdit *field : {RemoteServer, Username, Password})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (ConnectBtn->isEnabled())
                ConnectClick();
        });
    connect(RemoteServer, &QLineEdit::editingFinished, this, [this] { ReadProfile(); });
    connect(RemoteServer, &QLineEdit::textChanged, this, [this] { UpdateState(); });
    connect(DisconnectBtn, &QPushButton::clicked, this, [this] { DisconnectClick(); });
    connect(enterUrl, &QPushButton::clicked, this, [this] { EnterUrlClick(); });
    connect(profile, &QPushButton::clicked, this, [this] { SaveProfileClick(); });
    connect(sites, &QPushButton::clicked, this, [this] { SitesClick(); });
    return bar;
}

QToolBar *Tftpcli::CreateCommandBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("CommandBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [this, bar](const QString &text, const std::function<void()> &slot) {
        QAction *a = bar->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("Download"), [this] { DownloadClick(); });
    add(QStringLiteral("Upload"), [this] { UploadClick(); });
    add(QStringLiteral("New dir"), [this] { MakeDirClick(); });
    add(QStringLiteral("Rename"), [this] { RenameClick(); });
    add(QStringLiteral("Delete"), [this] { DeleteClick(); });
    add(QStringLiteral("Refresh"), [this] { FSession->Refresh(); });
    add(QStringLiteral("Command"), [this] { CustomClick(); });
    bar->addSeparator();
    auto *modes = new QActionGroup(bar);
    const auto mode = [this, bar, modes](const QString &text, const char *name, TFtpModeChoice choice) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        modes->addAction(a);
        connect(a, &QAction::triggered, this, [this, choice] { FSession->ModeChoice = choice; });
        return a;
    };
    FAsciiMode = mode(QStringLiteral("ASCII"), "AsciiMode", TFtpModeChoice::Ascii);
    FBinaryMode = mode(QStringLiteral("Binary"), "BinaryMode", TFtpModeChoice::Binary);
    FAutoMode = mode(QStringLiteral("Auto"), "AutoMode", TFtpModeChoice::Auto);
    FAutoMode->setChecked(true);
    bar->addSeparator();
    auto *lower = new QActionGroup(bar);
    FShowLog = bar->addAction(QStringLiteral("Log"));
    FShowQueue = bar->addAction(QStringLiteral("Queue"));
    for (QAction *a : {FShowLog, FShowQueue}) {
        a->setCheckable(true);
        lower->addAction(a);
    }
    FShowLog->setObjectName(QStringLiteral("ShowLog"));
    FShowQueue->setObjectName(QStringLiteral("ShowQueue"));
    FShowLog->setChecked(true);
    connect(FShowLog, &QAction::triggered, this, [this] { FActivity->ShowLog(); });
    connect(FShowQueue, &QAction::triggered, this, [this] { FActivity->ShowQueue(); });
    return bar;
}

QWidget *Tftpcli::CreateRemotePane()
{
    auto *pane = new QWidget(this);
    auto *v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    remotefolder = new QComboBox(pane);
    remotefolder->setObjectName(QStringLiteral("remotefolder"));
    remotefolder->setEditable(true);
    remotefolder->setInsertPolicy(QComboBox::NoInsert);
    connect(remotefolder->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (FSession->LoggedIn() && !FSession->Ftp().Busy())
            FSession->Ftp().ChangeDirectory(remotefolder->currentText());
    });
    connect(remotefolder, &QComboBox::activated, this, [this](int i) {
        if (FSession->LoggedIn() && !FSession->Ftp().Busy())
            FSession->Ftp().ChangeDirectory(remotefolder->itemText(i));
    });
    v->addWidget(remotefolder);
    auto *tree = new TFtpRemoteTree;
    filepanel = tree;
    tree->OnDropFiles = [this](const QStringList &paths) { UploadPaths(paths); };
    filepanel->setParent(pane);
    filepanel->setObjectName(QStringLiteral("filepanel"));
    filepanel->setHeaderLabels({QStringLiteral("filename"), QStringLiteral("size"), QStringLiteral("date"), QStringLiteral("attributes")});
    filepanel->setRootIsDecorated(false);
    filepanel->setSelectionMode(QAbstractItemView::ExtendedSelection);
    filepanel->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    filepanel->setAcceptDrops(true);
    filepanel->setDropIndicatorShown(true);
    filepanel->header()->setSectionsClickable(true);
    connect(filepanel->header(), &QHeaderView::sectionClicked, this, [this](int column) { FSession->SortRows(column); });
    connect(filepanel, &QTreeWidget::itemDoubleClicked, this, [this] { DownloadClick(); });
    connect(filepanel, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) { RemoteItemChanged(item, column); });
    connect(filepanel, &QTreeWidget::itemSelectionChanged, this, [this] { RemoteCount->setText(QStringLiteral("Counting ...")); });
    v->addWidget(filepanel, 1);
    RemoteCount = new QLabel(QStringLiteral("0 items"), pane);
    RemoteCount->setObjectName(QStringLiteral("RemoteCount"));
    v->addWidget(RemoteCount);

    // commands of the remote pane: its pop-up menu and keys
    filepanel->setContextMenuPolicy(Qt::ActionsContextMenu);
    filepanel->installEventFilter(this);
    AddAction(filepanel, QStringLiteral("Download file"), Qt::Key_Return, [this] {
        if (!FSession->Ftp().Busy())
            DownloadClick();
    });
    AddAction(filepanel, QStringLiteral("View file"), Qt::Key_F3, [this] { ViewClick(false); });
    AddAction(filepanel, QStringLiteral("Execute file"), QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { ViewClick(true); });
    AddAction(filepanel, QStringLiteral("Rename"), Qt::Key_F2, [this] { RenameClick(); });
    AddAction(filepanel, QStringLiteral("Delete"), Qt::Key_Delete, [this] {
        if (!FSession->Ftp().Busy())
            DeleteClick();
    });
    AddAction(filepanel, QStringLiteral("Make new directory"), {}, [this] { MakeDirClick(); });
    AddAction(filepanel, QStringLiteral("Enter custom command"), {}, [this] { CustomClick(); });
    AddAction(filepanel, QStringLiteral("File properties"), QKeySequence(Qt::ALT | Qt::Key_Return), [this] { PropertiesClick(); });
    AddAction(filepanel, QStringLiteral("Copy file URL to clipboard"), QKeySequence::Copy, [this] { CopyUrlClick(); })
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    AddAction(filepanel, QStringLiteral("Download via Queue"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [this] { QueueClick(); });
    AddAction(filepanel, QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5), [this] {
        if (FSession->LoggedIn() && !FSession->Ftp().Busy())
            FSession->Refresh();
    });
    AddAction(filepanel, QStringLiteral("Open in new window"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { NewWindowClick(); });
    AddAction(filepanel, QStringLiteral("Find..."), QKeySequence::Find, [this] { FindClick(filepanel); });
    AddAction(filepanel, QStringLiteral("Mark by wildcard"), Qt::Key_Plus, [this] { MarkClick(filepanel, 1); });
    AddAction(filepanel, QStringLiteral("Unmark by wildcard"), Qt::Key_Minus, [this] { MarkClick(filepanel, -1); });
    AddAction(filepanel, QStringLiteral("Invert selection"), Qt::Key_Asterisk, [this] { MarkClick(filepanel, 0); });
    return pane;
}

QWidget *Tftpcli::CreateLocalPane()
{
    FLocal = new TFtpLocalPane(this);
    localfolder = FLocal->Folders;
    LocalView = FLocal->View;
    LocalCount = FLocal->Count;
    FLocal->OnFolderChosen = [this](const QString &path) { SetLocalFolder(path); };
    LocalView->setContextMenuPolicy(Qt::ActionsContextMenu);
    AddAction(LocalView, QStringLiteral("Upload file"), {}, [this] { UploadClick(); });
    AddAction(LocalView, QStringLiteral("Open"), Qt::Key_Return, [this] {
        if (QTreeWidgetItem *item = LocalView->currentItem())
            FLocal->Open(item);
    });
    AddAction(LocalView, QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5), [this] { FLocal->Rescan(true); });
    AddAction(LocalView, QStringLiteral("Find..."), QKeySequence::Find, [this] { FindClick(LocalView); });
    AddAction(LocalView, QStringLiteral("Mark by wildcard"), Qt::Key_Plus, [this] { MarkClick(LocalView, 1); });
    AddAction(LocalView, QStringLiteral("Unmark by wildcard"), Qt::Key_Minus, [this] { MarkClick(LocalView, -1); });
    AddAction(LocalView, QStringLiteral("Invert selection"), Qt::Key_Asterisk, [this] { MarkClick(LocalView, 0); });
    return FLocal;
}

QWidget *Tftpcli::CreateLowerPane()
{
    FActivity = new TFtpActivityPane(*FSession, [this](const QString &caption, const QString &prompt, const QString &def) {
        return AskText(caption, prompt, def);
    }, this);
    LogView = FActivity->LogView;
    Queue = FActivity->Queue;
    return FActivity;
}

void Tftpcli::BindSession()
{
    FSession->OnStateChanged = [this] { UpdateState(); };
    FSession->OnListingChanged = [this] { FillRemote(); };
    FSession->OnViewReady = [this](const QString &file, bool execute) { ViewReady(file, execute); };
    FSession->OnLoginChanged = [this](bool loggedIn) {
        ConnectionBand->SetExpanded(!loggedIn);
        CommandBand->SetExpanded(loggedIn);
    };
    FSession->OnNotice = [this](int code, const TFtpClientNoticeText &text) {
        if (OnNotice)
            OnNotice(code, text);
    };
    FSession->Log().OnRowAdded = [this](const QString &row) { FActivity->AddLogRow(row); };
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
        resize(qMax(473, placement.Rect.width()), qMax(331, placement.Rect.height()));
        FStoredPos = placement.Rect.topLeft();
    } else {
        resize(760, 520);
    }
    ReconPause->setValue(ini.ReadInteger(kSection, QStringLiteral("ReconPause.Value"), 5));
    TryCount->setValue(ini.ReadInteger(kSection, QStringLiteral("TryCount.Value"), 0));
    if (ini.ReadBool(kSection, QStringLiteral("AsciiMode.Down")))
        FAsciiMode->trigger();
    else if (ini.ReadBool(kSection, QStringLiteral("BinaryMode.Down")))
        FBinaryMode->trigger();
    if (ini.ReadBool(kSection, QStringLiteral("ShowQueue.Down")))
        FShowQueue->trigger();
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
    if (!localFolder.isEmpty())
        SetLocalFolder(localFolder);
    remotefolder->setEditText(remoteFolder);
}

void Tftpcli::parseurl(const QString &url)
{
    const TUrl u(url);
    const QString scheme = FtpScheme(url);
    FSession->Security = scheme == QLatin1String("ftps") ? secImplicit : scheme == QLatin1String("ftpes") ? secExplicit : secNone;
    RemoteServer->setText(u.Server);
    Username->setText(u.Username);
    Password->setText(u.Password);
    RemotePort->setValue(u.Port == 80 ? 21 : u.Port);
    QString path = u.Document;
    if (path.contains(QLatin1Char('\\')) && path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    remotefolder->setEditText(path);
}

void Tftpcli::ConnectClick()
{
    ReadFields();
    if (!FSession->Connect())
        return;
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
    if (profile) {
        if (!profile->UserName.isEmpty())
            Username->setText(profile->UserName);
        if (!profile->Password.isEmpty())
            Password->setText(profile->Password);
        RemotePort->setValue(profile->RemotePort);
        remotefolder->setEditText(profile->InitialFolder);
    }
    if (const auto history = TFtpProfile::LoadHistory(Username->text(), host)) {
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
    for (QWidget *w : {static_cast<QWidget *>(RemoteServer), static_cast<QWidget *>(Username), static_cast<QWidget *>(Password),
                       static_cast<QWidget *>(RemotePort)})
        w->setEnabled(!connected);
    ConnectBtn->setEnabled(!attempting && !RemoteServer->text().trimmed().isEmpty());
    DisconnectBtn->setEnabled(attempting || connected);
    FCommands->setEnabled(FSession->LoggedIn());
    FStatus->Update();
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
    sub->move(qBound(0, FStoredPos->x(), qMax(0, area.width() - sub->width())),
              qBound(0, FStoredPos->y(), qMax(0, area.height() - sub->height())));
    FNormalPos = sub->pos();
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
    if (OnNotice)
        OnNotice(pnFtpClientClosing, {});
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Remote pane

void Tftpcli::FillRemote()
{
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
    for (int i = 0; i < filepanel->topLevelItemCount(); ++i)
        if (filepanel->topLevelItem(i)->isSelected())
            rows.append(filepanel->topLevelItem(i)->data(0, kRowRole).toInt());
    return rows;
}

int Tftpcli::CurrentRemoteRow() const
{
    const QList<int> rows = SelectedRemoteRows();
    return rows.size() == 1 ? rows.first() : -1;
}

void Tftpcli::RemoteItemChanged(QTreeWidgetItem *item, int column)
{
    if (FFilling || column != 0)
        return;
    const int row = item->data(0, kRowRole).toInt();
    if (row < 0 || row >= FSession->Rows().size() || FSession->Rows().at(row).Name == item->text(0))
        return;
    FSession->Rename(row, item->text(0));
}

void Tftpcli::DownloadClick()
{
    const QList<int> rows = SelectedRemoteRows();
    filepanel->clearSelection();
    FSession->Open(rows);
}

void Tftpcli::DeleteClick()
{
    const QList<int> rows = SelectedRemoteRows();
    const QString question = FSession->DeleteQuestion(rows);
    if (question.isEmpty())
        return;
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
    if (!FSession->Ftp().Busy())
        FSession->ViewFile(CurrentRemoteRow(), execute);
}

void Tftpcli::ViewReady(const QString &file, bool execute)
{
    const auto failed = [this](const QString &reason) { QMessageBox::warning(this, QStringLiteral("View file"), reason); };
    if (execute) {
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
    QString type = r.Parent ? QStringLiteral("Parent directory") : r.Directory ? QStringLiteral("Directory") : QString();
    if (type.isEmpty()) {
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(r.Name, QMimeDatabase::MatchExtension);
        type = mime.isDefault() ? QStringLiteral("Data file") : mime.comment();
    }
    static QFileIconProvider icons;
    TFilePropWnd dialog(this);
    dialog.SetFile(icons.icon(r.Directory ? QFileIconProvider::Folder : QFileIconProvider::File),
                   FSession->Ftp().GetCurrentUrl() + r.Name, type, r.Size, r.Date, r.Attributes);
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
    if (rows.isEmpty() || !OnQueueDownload)
        return;
    std::optional<QString> folder;
    bool extract = false;
    if (OnAskFolder)
        folder = OnAskFolder(QStringLiteral("Save selected files in ..."), FDefFolder, &extract);
    else if (const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Save selected files in ..."), FDefFolder); !dir.isEmpty())
        folder = dir;
    if (!folder)
        return;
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
    if (row < 0 || !FSession->Rows().at(row).Directory || FSession->Rows().at(row).Parent || !OnNewWindow)
        return;
    Tftpcli *other = OnNewWindow();
    if (!other)
        return;
    const QString folder = FSession->RemoteFolder;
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
        if (item->text(0) != QLatin1String("..") && TRemoteListing::MaskMatches(*mask, item->text(0)))
            item->setSelected(how > 0);
    }
}

std::optional<QString> Tftpcli::AskText(const QString &caption, const QString &prompt, const QString &def)
{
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
