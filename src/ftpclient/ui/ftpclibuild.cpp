/*
 * Builds the parts of the FTP client window: a two-row connection bar, a command toolbar, the
 * remote listing pane, the local pane and the lower log/queue pane. Each builder creates its
 * widgets under this window, fills the public control pointers that the tests reach, and connects
 * buttons, keys and signals to the window's click handlers or straight to the session. Most
 * handlers dereference FSession or FActivity only when they fire, but CreateLowerPane dereferences
 * FSession at once, so the session must exist before it runs. The remote tree and the local view
 * share several keys, and AddAction scopes each shortcut to its own pane.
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

// The window's parts: the connection bar, the command bar and the panes.
namespace {

// Creates an action owned by owner and adds it to owner's actions, so an ActionsContextMenu policy
// lists it in the pane's pop-up menu. The shortcut fires only while focus is in owner or its
// children, so F5, Find, + and - reach whichever pane has focus and never both. The action is
// returned so the caller can change it further.
QAction *AddAction(QWidget *owner, const QString &text, const QKeySequence &key, const std::function<void()> &slot)
{
    auto *action = new QAction(text, owner);
    // An empty key gives a menu-only entry with no shortcut.
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    // Because owner is the context object, the connection ends when owner is destroyed.
    QObject::connect(action, &QAction::triggered, owner, slot);
    owner->addAction(action);
    return action;
}

} // namespace

// Fills RemoteServer, Username, Password, RemotePort, TryCount, ReconPause and the two buttons.
// The object names let these controls be found by name.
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
    // Puts a label and a line edit on the first row. The stretch factors split the spare width, so
    // the server field gets three parts and the user and password fields one part each.
    const auto edit = [bar, first](const char *name, const QString &label, int stretch) {
        first->addWidget(new QLabel(label, bar));
        auto *e = new QLineEdit(bar);
        e->setObjectName(QString::fromLatin1(name));
        first->addWidget(e, stretch);
        return e;
    };
    // Puts a labelled spin box on the given row, with its range and starting value set before it
    // is shown.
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
    // The port sits on the first row after the password, limited to 1..65535 and starting at 21.
    RemotePort = spin(first, "RemotePort", QStringLiteral("Port"), 1, 65535, 21);
    TryCount = spin(second, "TryCount", QStringLiteral("Tries"), 0, 9999, 0);
    ReconPause = spin(second, "ReconPause", QStringLiteral("Pause"), 1, 9999, 5);
    // The stretch pushes the buttons added after it to the right edge of the second row.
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
            // Enter connects only while the Connect button is enabled, so whatever state disables
            // that button also blocks a connect from the keyboard.
            if (ConnectBtn->isEnabled())
                ConnectClick();
        });
    // editingFinished fires on Enter or when focus leaves the field, so ReadProfile runs once per
    // edit. The textChanged connection below runs UpdateState on every keystroke.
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
    // Adds a text-only tool button and connects its triggered signal, with this window as the
    // receiver.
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
    // A QActionGroup is exclusive by default, so exactly one of ASCII, Binary and Auto stays
    // checked.
    auto *modes = new QActionGroup(bar);
    const auto mode = [this, bar, modes](const QString &text, const char *name, TFtpModeChoice choice) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        modes->addAction(a);
        // Only a user trigger writes the choice into the session. A setChecked call, such as the
        // one that checks Auto below, emits toggled but not triggered, so it leaves ModeChoice as
        // it is.
        connect(a, &QAction::triggered, this, [this, choice] { FSession->ModeChoice = choice; });
        return a;
    };
    FAsciiMode = mode(QStringLiteral("ASCII"), "AsciiMode", TFtpModeChoice::Ascii);
    FBinaryMode = mode(QStringLiteral("Binary"), "BinaryMode", TFtpModeChoice::Binary);
    FAutoMode = mode(QStringLiteral("Auto"), "AutoMode", TFtpModeChoice::Auto);
    FAutoMode->setChecked(true);
    bar->addSeparator();
    // A second exclusive group: Log and Queue switch the lower pane between its two views. Their
    // handlers use FActivity, which CreateLowerPane creates.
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
    // NoInsert keeps typed paths out of the drop-down list. Enter is handled through the line
    // edit's returnPressed signal instead.
    remotefolder->setInsertPolicy(QComboBox::NoInsert);
    // Enter in the folder box and a pick from its list both change directory only when logged in
    // and no command is running. Otherwise the input is ignored.
    connect(remotefolder->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (FSession->LoggedIn() && !FSession->Ftp().Busy())
            FSession->Ftp().ChangeDirectory(remotefolder->currentText());
    });
    connect(remotefolder, &QComboBox::activated, this, [this](int i) {
        if (FSession->LoggedIn() && !FSession->Ftp().Busy())
            FSession->Ftp().ChangeDirectory(remotefolder->itemText(i));
    });
    v->addWidget(remotefolder);
    // The tree is created without a parent and reparented into the pane below. Paths dropped on it
    // become upload jobs through UploadPaths.
    auto *tree = new TFtpRemoteTree;
    filepanel = tree;
    tree->OnDropFiles = [this](const QStringList &paths) { UploadPaths(paths); };
    filepanel->setParent(pane);
    filepanel->setObjectName(QStringLiteral("filepanel"));
    filepanel->setHeaderLabels({QStringLiteral("filename"), QStringLiteral("size"), QStringLiteral("date"), QStringLiteral("attributes")});
    filepanel->setRootIsDecorated(false);
    filepanel->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // An edit starts on the platform edit key or on a click on an already selected item. The
    // edited text arrives through itemChanged, which is passed to RemoteItemChanged.
    filepanel->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    filepanel->setAcceptDrops(true);
    filepanel->setDropIndicatorShown(true);
    filepanel->header()->setSectionsClickable(true);
    // A header click lets the session reorder its rows rather than having the tree sort itself.
    connect(filepanel->header(), &QHeaderView::sectionClicked, this, [this](int column) { FSession->SortRows(column); });
    connect(filepanel, &QTreeWidget::itemDoubleClicked, this, [this] { DownloadClick(); });
    connect(filepanel, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) { RemoteItemChanged(item, column); });
    // Any change in the selection resets the label to a placeholder. RemoteCount is assigned
    // further down, which is fine because this signal fires only after construction.
    connect(filepanel, &QTreeWidget::itemSelectionChanged, this, [this] { RemoteCount->setText(QStringLiteral("Counting ...")); });
    v->addWidget(filepanel, 1);
    RemoteCount = new QLabel(QStringLiteral("0 items"), pane);
    RemoteCount->setObjectName(QStringLiteral("RemoteCount"));
    v->addWidget(RemoteCount);

    // commands of the remote pane: its pop-up menu and keys
    filepanel->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Routes the tree's events through this window's eventFilter before the tree handles them.
    filepanel->installEventFilter(this);
    // Return downloads only when no FTP command is in progress.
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
    // setShortcuts replaces the platform Copy key with exactly Ctrl+C and Ctrl+Insert.
    AddAction(filepanel, QStringLiteral("Copy file URL to clipboard"), QKeySequence::Copy, [this] { CopyUrlClick(); })
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    AddAction(filepanel, QStringLiteral("Download via Queue"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [this] { QueueClick(); });
    AddAction(filepanel, QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5), [this] {
        if (FSession->LoggedIn() && !FSession->Ftp().Busy())
            FSession->Refresh();
    });
    AddAction(filepanel, QStringLiteral("Open in new window"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { NewWindowClick(); });
    AddAction(filepanel, QStringLiteral("Find..."), QKeySequence::Find, [this] { FindClick(filepanel); });
    // The how argument of MarkClick is 1 to mark, -1 to unmark and 0 to invert, both here and in
    // the local pane.
    AddAction(filepanel, QStringLiteral("Mark by wildcard"), Qt::Key_Plus, [this] { MarkClick(filepanel, 1); });
    AddAction(filepanel, QStringLiteral("Unmark by wildcard"), Qt::Key_Minus, [this] { MarkClick(filepanel, -1); });
    AddAction(filepanel, QStringLiteral("Invert selection"), Qt::Key_Asterisk, [this] { MarkClick(filepanel, 0); });
    return pane;
}

// Wraps a TFtpLocalPane, exposes its folder box, view and count label through the public pointers,
// and returns the pane itself as the widget to place.
QWidget *Tftpcli::CreateLocalPane()
{
    FLocal = new TFtpLocalPane(this);
    localfolder = FLocal->Folders;
    LocalView = FLocal->View;
    LocalCount = FLocal->Count;
    // A folder chosen in the pane goes through SetLocalFolder, like a folder set from outside the
    // window.
    FLocal->OnFolderChosen = [this](const QString &path) { SetLocalFolder(path); };
    LocalView->setContextMenuPolicy(Qt::ActionsContextMenu);
    AddAction(LocalView, QStringLiteral("Upload file"), {}, [this] { UploadClick(); });
    // With no current item, Return does nothing.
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

// The pane gets the session by reference and a callback to AskText, so its questions pass through
// the same OnAskText seam as the rest of the window. The session must exist before this runs.
QWidget *Tftpcli::CreateLowerPane()
{
    FActivity = new TFtpActivityPane(*FSession, [this](const QString &caption, const QString &prompt, const QString &def) {
        return AskText(caption, prompt, def);
    }, this);
    LogView = FActivity->LogView;
    Queue = FActivity->Queue;
    return FActivity;
}
