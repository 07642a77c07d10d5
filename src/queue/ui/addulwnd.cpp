/*
 * Dialog that collects one FTP upload: a single file or the contents of a directory, with server,
 * account, remote directory, resume choice and FTP proxy. The file page and the directory page
 * each have their own server fields; WhatUl picks which page shows, and the accessors read
 * whichever page is current. Field values are read from and written to the [ulopts] section of the
 * ini file under each control's object name, and LoadJob fills both pages from a queued upload so
 * the dialog can edit it. OnExecSites and OnError are replaceable hooks for the site list and for
 * error messages.
 */
#include "queue/ui/addulwnd.h"

#include "ftpclient/ftpuser.h"
#include "ftpclient/ui/ftpsitelstwnd.h"
#include "net/url.h"
#include "options/inifile.h"
#include "options/ui/radiogroup.h"
#include "platform/paths.h"
#include "queue/queue.h"
#include "queue/queueitem.h"
#include "queue/sessionline.h"
#include "options/formplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The ini section holding the dialog's placement and field values.
const QString kSection = QStringLiteral("ulopts");
// Tab indexes, in the order the constructor adds the pages.
enum TPage { FilePage, DirPage, ProxyPage };

QLineEdit *NamedEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QSpinBox *NamedSpin(const char *name, int max, int value, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // Every spin box counts from 1; only the upper bound differs.
    box->setRange(1, max);
    box->setValue(value);
    return box;
}

QString Key(QWidget *control, const char *property)
{
    // Keys come from the object name, so renaming a control loses the value stored under the old
    // name.
    return StoredKey(control->objectName(), QLatin1String(property));
}

// A path box with a "..." button beside it.
QHBoxLayout *WithBrowse(QLineEdit *edit, const char *name, QWidget *parent, const std::function<void()> &browse)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QStringLiteral("..."));
    // The browse slot uses parent as its context object, so it is disconnected when that widget is
    // destroyed.
    QObject::connect(button, &QToolButton::clicked, parent, browse);
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(button);
    return row;
}
} // namespace

TAddUlWnd::TAddUlWnd(TIniFile *settings, QWidget *parent) : QDialog(parent), FSettings(settings)
{
    setObjectName(QStringLiteral("AddUlWnd"));
    setWindowTitle(QStringLiteral("Upload file/directory"));
    // By default the site list runs modally and errors appear in a message box; both hooks can be
    // replaced.
    OnExecSites = [](TFTPSiteLSTWnd &sites) { return sites.exec(); };
    OnError = [this](const QString &title, const QString &text) { QMessageBox::critical(this, title, text); };

    FPages = new QTabWidget(this);
    FPages->addTab(CreateFilePage(), QStringLiteral("Upload single file"));
    FPages->addTab(CreateDirPage(), QStringLiteral("Upload directory contents"));
    FPages->addTab(CreateProxyPage(), QStringLiteral("FTP proxy"));
    FPages->setMinimumWidth(440);   // room for host names and paths

    DoResume = new TRadioGroup(QStringLiteral("Resume uploads ?"), {QStringLiteral("Yes"), QStringLiteral("No")}, this);
    DoResume->setObjectName(QStringLiteral("DoResume"));
    DoResume->SetItemIndex(0);
    WhatUl = new TRadioGroup(QStringLiteral("Upload"), {QStringLiteral("Single file"), QStringLiteral("Directory contents")}, this);
    WhatUl->setObjectName(QStringLiteral("WhatUl"));
    WhatUl->SetItemIndex(0);
    connect(WhatUl, &TRadioGroup::OnClick, this, &TAddUlWnd::ShowPage);
    auto *choices = new QHBoxLayout;
    choices->addWidget(DoResume);
    choices->addWidget(WhatUl);

    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Ca&ncel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    layout->addLayout(choices);
    layout->addWidget(buttons);

    // The page builders have run by now, so both password boxes exist to take the default
    // anonymous password.
    const QString anonymous = DefaultAnonymousPassword();
    UlPass->setText(anonymous);
    DirPassword->setText(anonymous);
    // Each handler captures its own edit, so the fix-up acts on the box that was typed in.
    for (QLineEdit *edit : {UlDirName, DirRemoteDir})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { RemoteDirEdited(edit); });
    for (QLineEdit *edit : {UlFilename, UlDirEdit})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { LocalPathEdited(edit); });
    // Shows only the page that WhatUl starts on.
    ShowPage();
}

QWidget *TAddUlWnd::CreateFilePage()
{
    auto *page = new QWidget;
    auto *box = new QGroupBox(QStringLiteral("Remote Server"), page);
    UlServer = NamedEdit("UlServer", box);
    UlServer->setToolTip(QStringLiteral("example: ftp.example.org"));
    UlPort = NamedSpin("UlPort", 65535, 21, box);
    UlUser = NamedEdit("UlUser", box);
    UlUser->setText(QStringLiteral("anonymous"));
    UlPass = NamedEdit("UlPass", box);
    UlPass->setEchoMode(QLineEdit::Password);
    UlDirName = NamedEdit("UlDirName", box);
    UlDirName->setToolTip(QStringLiteral("example: /htdocs"));
    auto *sites = new QPushButton(QStringLiteral("FTP sites"), box);
    sites->setObjectName(QStringLiteral("FTPSitesBtn"));
    sites->setAutoDefault(false);
    connect(sites, &QPushButton::clicked, this, &TAddUlWnd::FTPSitesClick);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Host:"), UlServer);
    form->addRow(QStringLiteral("Port:"), UlPort);
    form->addRow(QStringLiteral("Username:"), UlUser);
    form->addRow(QStringLiteral("Password:"), UlPass);
    form->addRow(QStringLiteral("Remote directory:"), UlDirName);
    form->addRow(QString(), sites);

    UlFilename = NamedEdit("UlFilename", page);
    auto *layout = new QFormLayout(page);
    layout->addRow(box);
    // The file dialog opens at the current text, and a cancelled choice leaves the box unchanged.
    layout->addRow(QStringLiteral("Local file:"), WithBrowse(UlFilename, "UlFilenameBrowse", this, [this] {
                       const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), UlFilename->text());
                       if (!file.isEmpty())
                           UlFilename->setText(file);
                   }));
    return page;
}

QWidget *TAddUlWnd::CreateDirPage()
{
    auto *page = new QWidget;
    auto *box = new QGroupBox(QStringLiteral("Remote Server"), page);
    // The object names are what [ulopts] stores the fields under.
    DirServer = NamedEdit("Edit1", box);
    DirServer->setToolTip(QStringLiteral("example: ftp.example.org"));
    DirPort = NamedSpin("RxSpinEdit2", 65535, 21, box);
    DirUser = NamedEdit("Edit2", box);
    DirUser->setText(QStringLiteral("anonymous"));
    DirPassword = NamedEdit("Edit3", box);
    DirPassword->setEchoMode(QLineEdit::Password);
    DirRemoteDir = NamedEdit("Edit4", box);
    DirRemoteDir->setText(QStringLiteral("/"));
    DirRemoteDir->setToolTip(QStringLiteral("example /incoming/mydir\nif directory not exists it will be created"));
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Host:"), DirServer);
    form->addRow(QStringLiteral("Port:"), DirPort);
    form->addRow(QStringLiteral("Username:"), DirUser);
    form->addRow(QStringLiteral("Password:"), DirPassword);
    form->addRow(QStringLiteral("Remote directory:"), DirRemoteDir);

    UlDirEdit = NamedEdit("UlDirEdit", page);
    auto *layout = new QFormLayout(page);
    layout->addRow(box);
    layout->addRow(QStringLiteral("Local directory:"), WithBrowse(UlDirEdit, "UlDirEditBrowse", this, [this] {
                       const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Browse"), UlDirEdit->text());
                       if (!dir.isEmpty())
                           UlDirEdit->setText(dir);
                   }));
    return page;
}

QWidget *TAddUlWnd::CreateProxyPage()
{
    auto *page = new QWidget;
    EnableFTPProxy = new QCheckBox(QStringLiteral("Enabled"), page);
    EnableFTPProxy->setObjectName(QStringLiteral("EnableFTPProxy"));
    FTPproxySite = NamedEdit("FTPproxySite", page);
    FTPproxyPort = NamedSpin("FTPproxyPort", 9999, 3128, page);
    FTPproxyType = new QComboBox(page);
    FTPproxyType->setObjectName(QStringLiteral("FTPproxyType"));
    // uploads have no "HTTP style": their types count from "Passive"
    FTPproxyType->addItems({QStringLiteral("Passive"), QStringLiteral("proxyHost"), QStringLiteral("proxyHostUser"),
                            QStringLiteral("proxyOpen"), QStringLiteral("proxySite"), QStringLiteral("proxyUserSite")});
    FTPpuser = NamedEdit("FTPpuser", page);
    FTPppassword = NamedEdit("FTPppassword", page);
    FTPppassword->setEchoMode(QLineEdit::Password);
    auto *layout = new QFormLayout(page);
    layout->addRow(EnableFTPProxy);
    layout->addRow(QStringLiteral("Server:"), FTPproxySite);
    layout->addRow(QStringLiteral("Port:"), FTPproxyPort);
    layout->addRow(QStringLiteral("FTP proxy type"), FTPproxyType);
    layout->addRow(QStringLiteral("Username:"), FTPpuser);
    layout->addRow(QStringLiteral("Password"), FTPppassword);
    return page;
}

void TAddUlWnd::RestoreSettings()
{
    // Without an ini file the dialog keeps its built-in defaults.
    if (!FSettings)
        return;
    const TFormPlacement placement = TFormPlacement::Read(*FSettings, kSection);
    // Only the position is restored; the saved size is not applied.
    if (placement.Valid)
        move(placement.Rect.topLeft());
    // The proxy fields and WhatUl are not in these lists, so they are not kept between runs.
    for (QLineEdit *edit : {DirServer, DirUser, DirRemoteDir, UlDirEdit, UlDirName, UlFilename, UlServer, UlUser})
        edit->setText(FSettings->ReadString(kSection, Key(edit, "Text"), edit->text()));
    for (QLineEdit *edit : {DirPassword, UlPass})
        edit->setText(FSettings->ReadProtected(kSection, Key(edit, "Text"), edit->text()));
    for (QSpinBox *spin : {DirPort, UlPort})
        spin->setValue(FSettings->ReadInteger(kSection, Key(spin, "Value"), spin->value()));
    DoResume->SetItemIndex(FSettings->ReadInteger(kSection, Key(DoResume, "ItemIndex"), DoResume->ItemIndex()));
    ShowPage();
}

void TAddUlWnd::SaveSettings()
{
    if (!FSettings)
        return;
    TFormPlacement placement;
    placement.Rect = geometry();
    placement.Valid = true;
    // The whole geometry is written, though RestoreSettings uses only its top-left corner.
    placement.Write(*FSettings, kSection);
    for (QLineEdit *edit : {DirServer, DirUser, DirRemoteDir, UlDirEdit, UlDirName, UlFilename, UlServer, UlUser})
        FSettings->WriteString(kSection, Key(edit, "Text"), edit->text());
    for (QLineEdit *edit : {DirPassword, UlPass})
        FSettings->WriteProtected(kSection, Key(edit, "Text"), edit->text());
    for (QSpinBox *spin : {DirPort, UlPort})
        FSettings->WriteInteger(kSection, Key(spin, "Value"), spin->value());
    FSettings->WriteInteger(kSection, Key(DoResume, "ItemIndex"), DoResume->ItemIndex());
    // UpdateFile is called once, after every value has been written.
    FSettings->UpdateFile();
}

void TAddUlWnd::done(int result)
{
    // Settings are saved whenever done runs, on OK and on Cancel alike, but only when FStorage is
    // set.
    if (FStorage)
        SaveSettings();
    QDialog::done(result);
}

bool TAddUlWnd::IsDirectory() const { return WhatUl->ItemIndex() == 1; }

void TAddUlWnd::SetDirectory(bool directory)
{
    WhatUl->SetItemIndex(directory ? 1 : 0);
    ShowPage();
}

void TAddUlWnd::ShowPage()
{
    const bool directory = IsDirectory();
    // The other page's tab is hidden, not removed, so its fields keep their values.
    FPages->setTabVisible(FilePage, !directory);
    FPages->setTabVisible(DirPage, directory);
    FPages->setCurrentIndex(directory ? DirPage : FilePage);
}

// Any index other than 1 ("No") means resume, -1 for no choice included.
bool TAddUlWnd::Resume() const { return DoResume->ItemIndex() != 1; }
// These accessors read from the current page, so the same call gives the file or the directory
// values depending on WhatUl.
QString TAddUlWnd::Server() const { return (IsDirectory() ? DirServer : UlServer)->text(); }
QString TAddUlWnd::User() const { return (IsDirectory() ? DirUser : UlUser)->text(); }
QString TAddUlWnd::Password() const { return (IsDirectory() ? DirPassword : UlPass)->text(); }
int TAddUlWnd::Port() const { return (IsDirectory() ? DirPort : UlPort)->value(); }
QString TAddUlWnd::LocalPath() const { return (IsDirectory() ? UlDirEdit : UlFilename)->text(); }
QString TAddUlWnd::RemoteDir() const { return (IsDirectory() ? DirRemoteDir : UlDirName)->text(); }

TransferParams TAddUlWnd::Params() const
{
    TransferParams p;
    p.FTPProxyEnabled = EnableFTPProxy->isChecked();
    p.FTPProxyServer = FTPproxySite->text();
    p.FTPProxyPort = quint16(FTPproxyPort->value());
    // An empty combo box gives -1, which is raised to 0.
    p.FTPProxyType = quint16(qMax(0, FTPproxyType->currentIndex()));
    p.FTPProxyUser = FTPpuser->text();
    p.FTPProxyPassword = FTPppassword->text();
    return p;
}

void TAddUlWnd::SetParams(const TransferParams &p)
{
    EnableFTPProxy->setChecked(p.FTPProxyEnabled);
    FTPproxyPort->setValue(p.FTPProxyPort);
    // A stored type beyond the entries shows as the last one.
    FTPproxyType->setCurrentIndex(qBound(0, int(p.FTPProxyType), FTPproxyType->count() - 1));
    FTPproxySite->setText(p.FTPProxyServer);
    FTPpuser->setText(p.FTPProxyUser);
    FTPppassword->setText(p.FTPProxyPassword);
}

void TAddUlWnd::LoadJob(const QueueItem &job)
{
    SetParams(job.Params);
    // User, password and remote directory come from the parsed URL; server and port come from
    // TQueue::UploadServer.
    const TUrl url(job.URL);
    const TQueue::TUploadServer server = TQueue::UploadServer(job.URL);
    for (QLineEdit *edit : {UlServer, DirServer})
        edit->setText(server.Server);
    for (QSpinBox *spin : {UlPort, DirPort})
        spin->setValue(server.Port);
    for (QLineEdit *edit : {UlUser, DirUser})
        edit->setText(url.Username);
    for (QLineEdit *edit : {UlPass, DirPassword})
        edit->setText(url.Password);
    for (QLineEdit *edit : {UlDirName, DirRemoteDir})
        edit->setText(url.Document);
    // A bare TSessionLine serves only to take FileName apart into the upload path and the resume
    // choice.
    TSessionLine line;
    line.FileName = job.FileName;
    // A file name carrying the no-resume mark selects "No".
    DoResume->SetItemIndex(line.UploadResume() ? 0 : 1);
    const bool directory = job.Kind == QueueItem::UploadDir;
    (directory ? UlDirEdit : UlFilename)->setText(line.UploadPath());
    // SetDirectory picks the page that matches the job's kind and shows it.
    SetDirectory(directory);
}

// Only the file page's fields are filled.
void TAddUlWnd::SetSite(const QString &host, int port, const QString &remoteDir, const QString &user, const QString &password)
{
    UlServer->setText(host);
    UlPort->setValue(port);
    UlDirName->setText(remoteDir);
    UlUser->setText(user);
    UlPass->setText(password);
}

void TAddUlWnd::FTPSitesClick()
{
    TFTPSiteLSTWnd sites(FSettings, this);
    // Nothing changes unless the hook is set and the site list was accepted.
    if (OnExecSites && OnExecSites(sites) == QDialog::Accepted)
        SetSite(sites.Host(), sites.Port(), sites.RemoteDir(), sites.UserName(), sites.Password());
}

void TAddUlWnd::RemoteDirEdited(QLineEdit *edit)
{
    // This runs on user edits only (textEdited), so the setText below does not call it again.
    if (!edit->text().contains(QLatin1Char('\\')))
        return;
    // Backslashes are removed here, not turned into slashes as in local paths, before the error is
    // shown.
    edit->setText(edit->text().remove(QLatin1Char('\\')));
    const QString title = QStringLiteral("Invalid characters in url !");
    OnError(title, title + QStringLiteral("\nYou used reverse slash in remote directory text\n"
                                          "This is not allowed, VEL will never support this M$ style crap !"));
}

void TAddUlWnd::LocalPathEdited(QLineEdit *edit)
{
    // local paths are written with "/" here; a "\" typed out of habit becomes one
    if (!edit->text().contains(QLatin1Char('\\')))
        return;
    // A path typed as "C:\data\x.txt" becomes "C:/data/x.txt".
    edit->setText(edit->text().replace(QLatin1Char('\\'), QLatin1Char('/')));
    edit->setCursorPosition(edit->text().size());
}
