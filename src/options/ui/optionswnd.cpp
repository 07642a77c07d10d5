/*
 * Builds the six-page options dialog and moves a TOptionsSettings value in and out of its widgets.
 * SetSettings fills every control from the struct and Settings reads them back field by field, so
 * the two must stay in step with each other and with TOptionsSettings. The constructor loads the
 * struct from velmdi.ini, the autostart state from TAutostart and the ASCII extension list from
 * TAsciiList; accept hands all three back through SaveSettings. Changes to the autosave spin box
 * are also passed on at once through OnAutosaveChange, converted to seconds.
 */
#include "options/ui/optionswnd.h"

#include "options/asciilist.h"
#include "options/autostart.h"
#include "options/inifile.h"
#include "options/settingsstore.h"
#include "options/ui/radiogroup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Caption shared by the three no-proxy memos.
const QString NoProxyCaption = QStringLiteral("Do not use proxy on: (one site per line)");

// Splits a memo into one entry per line. Example: the text a, line break, b, line break loses its
// final break and gives the two entries a and b. An empty memo, or one holding a single line
// break, gives no entries, while a blank line between two sites stays as an empty entry.
QStringList MemoLines(const QPlainTextEdit *memo)
{
    QString text = memo->toPlainText();
    // a memo's last line break does not start another line
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
} // namespace

ToptionsWnd::ToptionsWnd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("optionsWnd"));
    setWindowTitle(QStringLiteral("VEL Options"));

    // Each Create...Page call assigns the member widgets that Settings and SetSettings use, so
    // every page must exist before SetSettings runs below.
    FPages = new QTabWidget(this);
    // all six page names stay in sight instead of hiding behind scroll arrows
    FPages->tabBar()->setUsesScrollButtons(false);
    FPages->addTab(CreateHttpProxyPage(), QStringLiteral("Queue HTTP proxy"));
    FPages->addTab(CreateFtpProxyPage(), QStringLiteral("Queue FTP Proxy"));
    FPages->addTab(CreateTimeoutsPage(), QStringLiteral("Queue Timeouts/Intervals, Log settings"));
    FPages->addTab(CreateFtpClientPage(), QStringLiteral("FTP client proxy"));
    FPages->addTab(CreateMiscPage(), QStringLiteral("Misc"));
    FPages->addTab(CreateAsciiPage(), QStringLiteral("ASCII files"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ToptionsWnd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ToptionsWnd::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    layout->addWidget(buttons);

    // A temporary store reads velmdi.ini just for this; the dialog keeps no store, and
    // SaveSettings opens a fresh one.
    SetSettings(TOptionsSettings::Load(TSettingsStore::Program().Ini()));
    // The Yes/No choice reflects whether the autostart entry exists right now, not anything kept
    // in velmdi.ini; index 0 is Yes.
    Autoloadgroup->SetItemIndex(TAutostart::Exists() ? 0 : 1);
    // ASCII extensions come from their own list file and are shown sorted.
    SetAsciiFiles(TAsciiList::Load());
    // only the user's changes are handed out, not the value restored above
    connect(Autosave, &QSpinBox::valueChanged, this, [this](int minutes) { emit OnAutosaveChange(minutes * 60); });
}

QLineEdit *ToptionsWnd::NewEdit(const char *name)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// QSpinBox clamps setValue to this range, so a stored value outside it is shown, and saved back,
// as the nearest bound: a GetDataTimeout of 10 in the file becomes 30.
QSpinBox *ToptionsWnd::NewSpin(const char *name, int min, int max)
{
    auto *spin = new QSpinBox(this);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(min, max);
    spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);   // as wide as its numbers, not the page
    return spin;
}

QPlainTextEdit *ToptionsWnd::NewMemo(const char *name)
{
    auto *memo = new QPlainTextEdit(this);
    memo->setObjectName(QLatin1String(name));
    // With no wrapping, each line seen on screen is one entry as MemoLines splits them.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

QWidget *ToptionsWnd::CreateHttpProxyPage()
{
    // The page has no parent yet; addTab in the constructor reparents it to the tab widget.
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    EnableHTTPproxy = new QCheckBox(QStringLiteral("Enabled"), page);
    EnableHTTPproxy->setObjectName(QStringLiteral("EnableHTTPproxy"));
    form->addRow(EnableHTTPproxy);
    form->addRow(QStringLiteral("Server:"), HTTPproxySite = NewEdit("HTTPproxySite"));
    form->addRow(QStringLiteral("Port:"), HTTPproxyPort = NewSpin("HTTPproxyPort", 1, 9999));
    form->addRow(QStringLiteral("Username:"), HTTPpuser = NewEdit("HTTPpuser"));
    form->addRow(QStringLiteral("Password"), HTTPppassword = NewEdit("HTTPppassword"));
    HTTPppassword->setEchoMode(QLineEdit::Password);
    form->addRow(new QLabel(NoProxyCaption, page));
    form->addRow(HTTPQNoProxy = NewMemo("HTTPQNoProxy"));
    return page;
}

QWidget *ToptionsWnd::CreateFtpProxyPage()
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);
    auto *form = new QFormLayout;
    EnableFTPproxy = new QCheckBox(QStringLiteral("Enabled"), page);
    EnableFTPproxy->setObjectName(QStringLiteral("EnableFTPproxy"));
    form->addRow(EnableFTPproxy);
    form->addRow(QStringLiteral("Server:"), FTPproxySite = NewEdit("FTPproxySite"));
    form->addRow(QStringLiteral("Port:"), FTPproxyPort = NewSpin("FTPproxyPort", 1, 9999));
    form->addRow(QStringLiteral("Username:"), FTPpuser = NewEdit("FTPpuser"));
    form->addRow(QStringLiteral("Password"), FTPppassword = NewEdit("FTPppassword"));
    FTPppassword->setEchoMode(QLineEdit::Password);
    form->addRow(new QLabel(NoProxyCaption, page));
    form->addRow(FTPQNoProxy = NewMemo("FTPQNoProxy"));
    columns->addLayout(form, 1);
    // The button order is that of TOptionsSettings::FTPproxyTypes, and the chosen index is stored
    // as FTPproxyType.
    FTPproxyType = new TRadioGroup(QStringLiteral("FTP proxy type"), TOptionsSettings::FTPproxyTypes(), page);
    FTPproxyType->setObjectName(QStringLiteral("FTPproxyType"));
    columns->addWidget(FTPproxyType, 0, Qt::AlignTop);
    return page;
}

QWidget *ToptionsWnd::CreateTimeoutsPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("GetData timeout"), GetDataTimeout = NewSpin("GetDataTimeout", 30, 360));
    form->addRow(QStringLiteral("Pause between reconnects"), Conpause = NewSpin("Conpause", 1, 100));
    // The connection timeout may be 0, unlike the GetData timeout, whose floor is 30.
    form->addRow(QStringLiteral("Connection timeout"), ConTimeout = NewSpin("ConTimeout", 0, 360));
    // At most 200; a larger Loglines in the file is shown and saved as 200.
    form->addRow(QStringLiteral("Max lines in log"), Loglines = NewSpin("Loglines", 0, 200));
    form->addRow(QStringLiteral("Give up after N refused attempts (0 = never)"),
                 GiveUpAfter = NewSpin("GiveUpAfter", 0, 1000));
    layout->addLayout(form);
    auto *group = new QGroupBox(QStringLiteral("Log settings"), page);
    auto *groupLayout = new QVBoxLayout(group);
    LogChecks = new QListWidget(group);
    LogChecks->setObjectName(QStringLiteral("LogChecks"));
    // One checkable row per caption, all checked until SetSettings applies the stored choices.
    // Settings and SetSettings address rows 0 to 7, so the caption list must give at least eight
    // rows.
    for (const QString &caption : TOptionsSettings::LogCheckCaptions()) {
        auto *item = new QListWidgetItem(caption, LogChecks);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    groupLayout->addWidget(LogChecks);
    layout->addWidget(group);
    return page;
}

QWidget *ToptionsWnd::CreateFtpClientPage()
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);
    auto *form = new QFormLayout;
    SFTP = new QCheckBox(QStringLiteral("Enabled"), page);
    SFTP->setObjectName(QStringLiteral("SFTP"));
    form->addRow(SFTP);
    form->addRow(QStringLiteral("Server:"), SFTPserver = NewEdit("SFTPserver"));
    form->addRow(QStringLiteral("Port:"), SFTPport = NewSpin("SFTPport", 1, 9999));
    form->addRow(QStringLiteral("Username:"), SFTPuser = NewEdit("SFTPuser"));
    form->addRow(QStringLiteral("Password"), SFTPpassword = NewEdit("SFTPpassword"));
    // a password is never shown in the clear
    SFTPpassword->setEchoMode(QLineEdit::Password);
    form->addRow(new QLabel(NoProxyCaption, page));
    form->addRow(FTPcliNoProxy = NewMemo("FTPcliNoProxy"));
    columns->addLayout(form, 1);
    // Indices come from SFTPtypes, not FTPproxyTypes, and are stored separately as SFTPtype.
    SFTPtype = new TRadioGroup(QStringLiteral("FTP proxy type"), TOptionsSettings::SFTPtypes(), page);
    SFTPtype->setObjectName(QStringLiteral("SFTPtype"));
    columns->addWidget(SFTPtype, 0, Qt::AlignTop);
    return page;
}

QWidget *ToptionsWnd::CreateMiscPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    Autoloadgroup = new TRadioGroup(QStringLiteral("Start Velmora when I log in"),
                                    {QStringLiteral("Yes"), QStringLiteral("No")}, page);
    Autoloadgroup->setObjectName(QStringLiteral("Autoload"));
    // The checkbox is added to the autostart group's own layout, after its Yes and No buttons.
    StartHidden = new QCheckBox(QStringLiteral("Start hidden in the tray"), Autoloadgroup);
    StartHidden->setObjectName(QStringLiteral("StartHidden"));
    StartHidden->setToolTip(QStringLiteral("Only where the desktop has a tray; without one the window always shows"));
    Autoloadgroup->layout()->addWidget(StartHidden);
    grid->addWidget(Autoloadgroup, 0, 0);

    auto *saveGroup = new QGroupBox(QStringLiteral("Save Queue"), page);
    auto *saveRow = new QHBoxLayout(saveGroup);
    saveRow->addWidget(new QLabel(QStringLiteral("Every"), saveGroup));
    // Minutes here; the OnAutosaveChange signal converts them to seconds, so 5 becomes 300.
    saveRow->addWidget(Autosave = NewSpin("Autosave", 0, 100));
    saveRow->addWidget(new QLabel(QStringLiteral("Minutes"), saveGroup));
    saveRow->addStretch();
    grid->addWidget(saveGroup, 0, 1);

    // The button order gives the index stored as Hchime: 0 never, 1 every hour, 2 every 15
    // minutes, 3 every 30 minutes.
    hchime = new TRadioGroup(QStringLiteral("Beep"),
                             {QStringLiteral("Never"), QStringLiteral("Every hour"), QStringLiteral("Every 15 min"),
                              QStringLiteral("Every 30 min")},
                             page);
    hchime->setObjectName(QStringLiteral("hchime"));
    hchime->setToolTip(QStringLiteral("If enabled VEL will beep every N minutes"));
    grid->addWidget(hchime, 1, 0);

    Autosizing = new TRadioGroup(QStringLiteral("Queue/log autosizing"),
                                 {QStringLiteral("Enabled"), QStringLiteral("Disabled")}, page);
    Autosizing->setObjectName(QStringLiteral("Autosizing"));
    grid->addWidget(Autosizing, 1, 1, Qt::AlignTop);

    auto *form = new QFormLayout;
    auto *viewerRow = new QHBoxLayout;
    viewerRow->addWidget(viewer = NewEdit("viewer"));
    viewer->setToolTip(QStringLiteral("This file will be executed to view files in FTP client"));
    auto *browse = new QToolButton(page);
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, &ToptionsWnd::ViewerBtnClick);
    viewerRow->addWidget(browse);
    form->addRow(QStringLiteral("Viewer"), viewerRow);
    form->addRow(QStringLiteral("Description file name"), descname = NewEdit("descname"));
    auto *trustRow = new QHBoxLayout;
    trustRow->addWidget(TrustFile = NewEdit("TrustFile"));
    TrustFile->setToolTip(QStringLiteral("Certificates of a private certificate authority, trusted for https\n"
                                         "besides those of the system"));
    auto *trustBrowse = new QToolButton(page);
    trustBrowse->setText(QStringLiteral("..."));
    // The dialog opens at the current entry, and cancelling it leaves the field unchanged.
    connect(trustBrowse, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Trusted certificates"), TrustFile->text(),
                                                          QStringLiteral("PEM certificates (*.pem *.crt);;All files (*)"));
        if (!file.isEmpty())
            TrustFile->setText(file);
    });
    trustRow->addWidget(trustBrowse);
    form->addRow(QStringLiteral("Also trust the certificates in this file (PEM)"), trustRow);
    AllowHttpsToHttp = new QCheckBox(QStringLiteral("Allow redirects from HTTPS to HTTP"), page);
    AllowHttpsToHttp->setObjectName(QStringLiteral("AllowHttpsToHttp"));
    AllowHttpsToHttp->setToolTip(QStringLiteral("Off: a download over https stops where the server sends it to a plain\n"
                                                "http address, which anyone on the way could read or change"));
    form->addRow(AllowHttpsToHttp);
    descname->setToolTip(QStringLiteral("Description file name\nif this field is empty, descriptions\n"
                                        "will not be added or modified\n\n"
                                        "Only the file name is needed,\nnot a full path"));
    grid->addLayout(form, 2, 0, 1, 2);
    // The empty row below the form takes the spare height, which keeps the groups at the top.
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *ToptionsWnd::CreateAsciiPage()
{
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    Asciifiles = new QListWidget(page);
    Asciifiles->setObjectName(QStringLiteral("Asciifiles"));
    row->addWidget(Asciifiles);
    auto *buttons = new QVBoxLayout;
    auto *add = new QPushButton(QStringLiteral("&Add"), page);
    add->setObjectName(QStringLiteral("AddBtn"));
    // DelBtn is kept as a member so that UpdateDelBtn can enable it only while an extension is
    // selected.
    DelBtn = new QPushButton(QStringLiteral("&Delete"), page);
    DelBtn->setObjectName(QStringLiteral("DelBtn"));
    buttons->addWidget(add);
    buttons->addWidget(DelBtn);
    buttons->addStretch();
    row->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &ToptionsWnd::AddBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &ToptionsWnd::DelBtnClick);
    connect(Asciifiles, &QListWidget::itemSelectionChanged, this, &ToptionsWnd::UpdateDelBtn);
    return page;
}

// Reads every control back into a fresh struct. The viewer's start folder has no widget, so it
// comes from FViewerInitialDir.
TOptionsSettings ToptionsWnd::Settings() const
{
    TOptionsSettings s;
    s.EnableHTTPproxy = EnableHTTPproxy->isChecked();
    s.HTTPproxySite = HTTPproxySite->text();
    s.HTTPproxyPort = HTTPproxyPort->value();
    s.HTTPpuser = HTTPpuser->text();
    s.HTTPppassword = HTTPppassword->text();
    s.HTTPQNoProxy = MemoLines(HTTPQNoProxy);
    s.EnableFTPproxy = EnableFTPproxy->isChecked();
    s.FTPproxySite = FTPproxySite->text();
    s.FTPproxyPort = FTPproxyPort->value();
    s.FTPproxyType = FTPproxyType->ItemIndex();
    s.FTPpuser = FTPpuser->text();
    s.FTPppassword = FTPppassword->text();
    s.FTPQNoProxy = MemoLines(FTPQNoProxy);
    s.GetDataTimeout = GetDataTimeout->value();
    s.Conpause = Conpause->value();
    s.ConTimeout = ConTimeout->value();
    s.GiveUpAfter = GiveUpAfter->value();
    s.Loglines = Loglines->value();
    // Row i of the LogChecks list stands for LogChecks[i].
    for (int i = 0; i < int(s.LogChecks.size()); ++i)
        s.LogChecks[i] = LogChecks->item(i)->checkState() == Qt::Checked;
    s.SFTP = SFTP->isChecked();
    s.SFTPserver = SFTPserver->text();
    s.SFTPport = SFTPport->value();
    s.SFTPtype = SFTPtype->ItemIndex();
    s.SFTPuser = SFTPuser->text();
    s.SFTPpassword = SFTPpassword->text();
    s.FTPcliNoProxy = MemoLines(FTPcliNoProxy);
    s.Autosave = Autosave->value();
    s.ViewerFileName = viewer->text();
    s.ViewerInitialDir = FViewerInitialDir;
    s.Descname = descname->text();
    s.Hchime = hchime->ItemIndex();
    s.Autosizing = Autosizing->ItemIndex();
    s.TrustFile = TrustFile->text();
    s.StartHidden = StartHidden->isChecked();
    s.AllowHttpsToHttp = AllowHttpsToHttp->isChecked();
    return s;
}

// Counterpart of Settings: each field set here must also be read back there, or it would come back
// as its default value.
void ToptionsWnd::SetSettings(const TOptionsSettings &s)
{
    EnableHTTPproxy->setChecked(s.EnableHTTPproxy);
    HTTPproxySite->setText(s.HTTPproxySite);
    HTTPproxyPort->setValue(s.HTTPproxyPort);
    HTTPpuser->setText(s.HTTPpuser);
    HTTPppassword->setText(s.HTTPppassword);
    // Joining with line breaks undoes MemoLines for lists without a trailing empty entry.
    HTTPQNoProxy->setPlainText(s.HTTPQNoProxy.join(QLatin1Char('\n')));
    EnableFTPproxy->setChecked(s.EnableFTPproxy);
    FTPproxySite->setText(s.FTPproxySite);
    FTPproxyPort->setValue(s.FTPproxyPort);
    // SetItemIndex receives the stored index as it is; no range check is done here.
    FTPproxyType->SetItemIndex(s.FTPproxyType);
    FTPpuser->setText(s.FTPpuser);
    FTPppassword->setText(s.FTPppassword);
    FTPQNoProxy->setPlainText(s.FTPQNoProxy.join(QLatin1Char('\n')));
    GetDataTimeout->setValue(s.GetDataTimeout);
    Conpause->setValue(s.Conpause);
    ConTimeout->setValue(s.ConTimeout);
    GiveUpAfter->setValue(s.GiveUpAfter);
    Loglines->setValue(s.Loglines);
    for (int i = 0; i < int(s.LogChecks.size()); ++i)
        LogChecks->item(i)->setCheckState(s.LogChecks[i] ? Qt::Checked : Qt::Unchecked);
    SFTP->setChecked(s.SFTP);
    SFTPserver->setText(s.SFTPserver);
    SFTPport->setValue(s.SFTPport);
    SFTPtype->SetItemIndex(s.SFTPtype);
    SFTPuser->setText(s.SFTPuser);
    SFTPpassword->setText(s.SFTPpassword);
    FTPcliNoProxy->setPlainText(s.FTPcliNoProxy.join(QLatin1Char('\n')));
    // setValue emits valueChanged, but the constructor connects Autosave only after its own
    // SetSettings call, so only a later SetSettings call emits OnAutosaveChange, and only when the
    // value changes.
    Autosave->setValue(s.Autosave);
    viewer->setText(s.ViewerFileName);
    FViewerInitialDir = s.ViewerInitialDir;
    descname->setText(s.Descname);
    hchime->SetItemIndex(s.Hchime);
    Autosizing->SetItemIndex(s.Autosizing);
    TrustFile->setText(s.TrustFile);
    StartHidden->setChecked(s.StartHidden);
    AllowHttpsToHttp->setChecked(s.AllowHttpsToHttp);
}

bool ToptionsWnd::Autoload() const
{
    // Index 0 is the Yes button of the autostart group.
    return Autoloadgroup->ItemIndex() == 0;
}

QStringList ToptionsWnd::AsciiFiles() const
{
    QStringList entries;
    for (int i = 0; i < Asciifiles->count(); ++i)
        entries << Asciifiles->item(i)->text();
    return entries;
}

// The list is taken by value so it can be sorted in place without touching the caller's list. The
// Delete button is re-evaluated because clear drops the selection.
void ToptionsWnd::SetAsciiFiles(QStringList entries)
{
    TAsciiList::Sort(entries);
    Asciifiles->clear();
    Asciifiles->addItems(entries);
    UpdateDelBtn();
}

void ToptionsWnd::AddExtension(const QString &text)
{
    const QString entry = text.trimmed();
    if (entry.isEmpty())
        return;
    // The new entry is appended to the current rows and the whole list is sorted again; then the
    // first row whose text matches it exactly becomes current. An extension already listed is not
    // checked for here.
    SetAsciiFiles(AsciiFiles() << entry);
    const auto found = Asciifiles->findItems(entry, Qt::MatchExactly);
    if (!found.isEmpty())
        Asciifiles->setCurrentItem(found.first());
}

void ToptionsWnd::DeleteSelectedExtension()
{
    const auto selected = Asciifiles->selectedItems();
    // The list keeps QListWidget's default single selection, so at most one item is selected;
    // deleting the item removes it from the widget.
    if (!selected.isEmpty())
        delete selected.first();
    UpdateDelBtn();
}

void ToptionsWnd::UpdateDelBtn()
{
    DelBtn->setEnabled(!Asciifiles->selectedItems().isEmpty());
}

void ToptionsWnd::AddBtnClick()
{
    bool ok = false;
    // Cancel leaves ok false and adds nothing; an entry of only spaces is dropped by AddExtension.
    const QString text = QInputDialog::getText(this, QStringLiteral("Velmora"), QStringLiteral("Enter file extension:"),
                                               QLineEdit::Normal, QString(), &ok);
    if (ok)
        AddExtension(text);
}

void ToptionsWnd::DelBtnClick()
{
    if (Asciifiles->selectedItems().isEmpty())
        return;
    // Deletes only after an explicit Yes.
    if (QMessageBox::question(this, QStringLiteral("Confirm"),
                              QStringLiteral("Are you sure you want to delete this extension ?"))
        == QMessageBox::Yes)
        DeleteSelectedExtension();
}

void ToptionsWnd::ViewerBtnClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Viewer"), FViewerInitialDir,
                                                      QStringLiteral("Programs (*)"));
    if (file.isEmpty())
        return;
    viewer->setText(file);
    // The picked file's folder becomes the start folder for the next browse and is saved with the
    // settings.
    FViewerInitialDir = QFileInfo(file).absolutePath();
}

void ToptionsWnd::SaveSettings()
{
    // The three saves are independent: a failure is recorded and the rest still run, then one
    // message lists every failure.
    QStringList failures;
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    // Written into a freshly opened store, so the values go onto the file as it stands now.
    Settings().Save(ini);
    if (!ini.UpdateFile())
        failures << QStringLiteral("Unable to save ") + ini.FileName();
    if (!TAsciiList::Save(AsciiFiles()))
        failures << QStringLiteral("Unable to save ") + TAsciiList::FileName();
    // Yes registers the running executable's path for autostart; No removes the entry.
    if (Autoload() ? !TAutostart::Enable(QCoreApplication::applicationFilePath()) : !TAutostart::Disable())
        failures << QStringLiteral("Unable to change ") + TAutostart::EntryPath();
    if (!failures.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Error"), failures.join(QLatin1Char('\n')));
}

void ToptionsWnd::accept()
{
    // The dialog closes after saving even when a warning was shown; it does not stay open for a
    // retry.
    SaveSettings();
    QDialog::accept();
}
