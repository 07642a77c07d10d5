/*
 * Builds the add-download dialog and download editor as four tab pages (standard, advanced, FTP
 * proxy, HTTP proxy), which are shown or hidden by the URL's scheme whenever the URL text changes.
 * The per-URL identity (agent and referrer) is read from FVelUrls into the Advanced page when the
 * URL loses focus or the page changes, and handed back through Identity(). OK is refused until
 * TAddInput accepts the URLs and the destination folder; the reason is shown under the URL box.
 * The destination folder, its recent-folder history and the window position live in the settings
 * file.
 */
#include "queue/ui/addurlform.h"

#include "net/gvhttp.h"
#include "net/url.h"
#include "options/formplacement.h"
#include "options/inifile.h"
#include "platform/desktopopener.h"
#include "platform/paths.h"
#include "queue/addinput.h"
#include "queue/controlfile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {
// kSection holds the window placement and the DestDir keys; the recent folders get their own
// section, capped at kMaxRecentDirs both when loaded and when a folder is added.
const QString kSection = QStringLiteral("addURL");
const QString kRecentSection = QStringLiteral("addURL.DestDir_History");
constexpr int kMaxRecentDirs = 10;
// These values are tab indexes, so they must follow the order of the addTab calls in the
// constructor; UpdatePages shows and hides tabs by them.
enum TPage { StandardPage, AdvancedPage, FtpProxyPage, HttpProxyPage };

// Delphi-style hints: the part before "|" is the tool tip, the rest the status text.
void SetHint(QWidget *widget, const QString &hint)
{
    // "Open in browser|Opens entered URL with associated browser" gives the tool tip "Open in
    // browser" and the status text after the bar; a hint with no bar becomes the whole tool tip
    // and leaves the status tip alone.
    const int bar = hint.indexOf(QLatin1Char('|'));
    widget->setToolTip(bar < 0 ? hint : hint.left(bar));
    if (bar >= 0)
        widget->setStatusTip(hint.mid(bar + 1));
}

QLineEdit *NamedEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QSpinBox *PortBox(const char *name, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // Ports are limited to 1..9999 with 3128 preselected; QSpinBox::setValue clamps anything
    // outside, so SetParams with port 10000 shows 9999.
    box->setRange(1, 9999);
    box->setValue(3128);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

// Any URL for which FtpScheme returns a non-empty text counts as FTP here, in UpdatePages and in
// OpenClick.
bool IsFtpUrl(const QString &url) { return !FtpScheme(url).isEmpty(); }
} // namespace

TADDurlForm::TADDurlForm(TIniFile *settings, QWidget *parent)
    : QDialog(parent), FSettings(settings), FInitialDir(VelPaths::DownloadsDir())
{
    setObjectName(QStringLiteral("ADDurlForm"));
    setWindowTitle(QStringLiteral("Add url to download queue"));
    // The default opener reports a failure reason in a warning box; tests replace this member so
    // nothing is opened.
    OnOpenUrl = [this](const QUrl &url) {
        TDesktopOpener::Open(url, this, [this](const QString &reason) { QMessageBox::warning(this, QStringLiteral("Open"), reason); });
    };

    // The pages must be built before the connects and event filters below, because
    // CreateStandardPage is what creates URLtext and DestDir.
    FPages = new QTabWidget(this);
    FPages->addTab(CreateStandardPage(), QStringLiteral("Standard"));
    FPages->addTab(CreateAdvancedPage(), QStringLiteral("Advanced"));
    FPages->addTab(CreateFtpProxyPage(), QStringLiteral("FTP proxy"));
    FPages->addTab(CreateHttpProxyPage(), QStringLiteral("HTTP proxy"));

    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelBtn"));
    auto *open = new QPushButton(QStringLiteral("O&pen"), this);
    open->setObjectName(QStringLiteral("OpenBtn"));
    // Without this, Enter in a field could press Open instead of the default OK button.
    open->setAutoDefault(false);
    SetHint(open, QStringLiteral("Open in browser|Opens entered URL with associated browser"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(open, &QPushButton::clicked, this, &TADDurlForm::OpenClick);

    // "Open" stands apart from OK and Cancel: it does not close the dialog
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(open);
    buttonRow->addStretch();
    buttonRow->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    layout->addLayout(buttonRow);

    // URLtext now has two currentTextChanged receivers: the one from CreateStandardPage refreshes
    // the check text, and this one re-chooses the visible pages.
    connect(URLtext, &QComboBox::currentTextChanged, this, &TADDurlForm::UpdatePages);
    // Switching tabs refreshes the identity controls, so the Advanced page shows what is stored
    // for the URL just typed.
    connect(FPages, &QTabWidget::currentChanged, this, &TADDurlForm::PrefillIdentity);
    // Focus-out on these two fields is caught in eventFilter.
    URLtext->lineEdit()->installEventFilter(this);
    DestDir->installEventFilter(this);
    SetUrl(QStringLiteral("http://"));
    SetDestDir(FInitialDir);
}

QWidget *TADDurlForm::CreateStandardPage()
{
    FStandardPage = new QWidget;
    auto *layout = new QVBoxLayout(FStandardPage);

    auto *urlBox = new QGroupBox(QStringLiteral("URL"), FStandardPage);
    URLtext = new QComboBox(urlBox);
    URLtext->setObjectName(QStringLiteral("URLtext"));
    URLtext->setEditable(true);
    // Typed URLs are never added to the list; its items come only from the stored "added urls"
    // list in RestoreSettings.
    URLtext->setInsertPolicy(QComboBox::NoInsert);
    URLtext->setMinimumWidth(420);
    auto *urlRows = new QVBoxLayout(urlBox);
    urlRows->addWidget(URLtext);
    FCheck = new QLabel(urlBox);
    FCheck->setObjectName(QStringLiteral("CheckText"));
    FCheck->setWordWrap(true);
    urlRows->addWidget(FCheck);
    layout->addWidget(urlBox);
    // Any edit drops a shown error and recomputes the download count, so a refusal message lasts
    // only until the URL changes.
    connect(URLtext, &QComboBox::currentTextChanged, this, [this] { ShowCheck({}); });

    auto *dirBox = new QGroupBox(QStringLiteral("Destination directory"), FStandardPage);
    DestDir = NamedEdit("DestDir", dirBox);
    DestDir->setToolTip(QStringLiteral("Right-click for the recently used folders"));
    DestDir->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *browse = new QToolButton(dirBox);
    browse->setObjectName(QStringLiteral("DestDirBrowse"));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Browse for destination directory"));
    auto *dirRow = new QHBoxLayout(dirBox);
    dirRow->addWidget(DestDir);
    dirRow->addWidget(browse);
    layout->addWidget(dirBox);
    connect(DestDir, &QLineEdit::textEdited, this, &TADDurlForm::DestDirEdited);
    connect(DestDir, &QLineEdit::customContextMenuRequested, this, &TADDurlForm::DestDirContextMenu);
    connect(browse, &QToolButton::clicked, this, &TADDurlForm::BrowseDestDir);

    auto *descBox = new QGroupBox(QStringLiteral("Description"), FStandardPage);
    DescText = NamedEdit("DescText", descBox);
    (new QVBoxLayout(descBox))->addWidget(DescText);
    layout->addWidget(descBox);
    connect(DescText, &QLineEdit::textChanged, this, &TADDurlForm::DescTextChanged);

    extrlinks = new QCheckBox(QStringLiteral("Attempt to extract links from downloaded file"), FStandardPage);
    extrlinks->setObjectName(QStringLiteral("extrlinks"));
    DoRecurse = new QCheckBox(QStringLiteral("Recurse subdirectories"), FStandardPage);
    DoRecurse->setObjectName(QStringLiteral("DoRecurse"));
    // The partial state means "not applicable" for HTTP URLs; Params reports Recurse only for a
    // full check.
    DoRecurse->setTristate(true);
    SetHint(DoRecurse, QStringLiteral("Recurse subdirectories|Also download sub directories."));
    DoRecurse->setCheckState(Qt::PartiallyChecked);
    DoRecurse->setEnabled(false);
    layout->addWidget(extrlinks);
    layout->addWidget(DoRecurse);
    layout->addStretch();
    return FStandardPage;
}

QWidget *TADDurlForm::CreateAdvancedPage()
{
    FAdvancedPage = new QWidget;
    auto *layout = new QVBoxLayout(FAdvancedPage);

    auto *idBox = new QGroupBox(QStringLiteral("Identify as ..."), FAdvancedPage);
    idBox->setToolTip(QStringLiteral("This controls how VEL will identify itself on http downloads"));
    auto *idLayout = new QVBoxLayout(idBox);
    IdHTTP = new QButtonGroup(idBox);
    IdHTTP->setObjectName(QStringLiteral("IdHTTP"));
    const QStringList agents = {QStringLiteral("Velmora (this program)"), QStringLiteral("Firefox on Linux"),
                                QStringLiteral("Chrome on Linux"), QStringLiteral("Edge on Windows"),
                                QStringLiteral("Safari on macOS"), QStringLiteral("Custom")};
    // Button ids are the list positions: 0 is this program's own agent, and 5 ("Custom") is the id
    // Identity checks before taking CustomID's text, so reordering the list changes the meaning of
    // stored ids.
    for (int i = 0; i < agents.size(); ++i) {
        auto *radio = new QRadioButton(agents[i], idBox);
        IdHTTP->addButton(radio, i);
        idLayout->addWidget(radio);
    }
    CustomID = NamedEdit("CustomID", idBox);
    idLayout->addWidget(CustomID);
    IdHTTP->button(0)->setChecked(true);
    layout->addWidget(idBox);

    auto *refBox = new QGroupBox(QStringLiteral("Referrer string"), FAdvancedPage);
    refBox->setToolTip(QStringLiteral("This settings are used to specify needed referrer string for some sites"));
    auto *refLayout = new QVBoxLayout(refBox);
    ReferrerStr = new QButtonGroup(refBox);
    ReferrerStr->setObjectName(QStringLiteral("ReferrerStr"));
    FDefaultReferrerButton = new QRadioButton(refBox);
    // Referrer ids: 0 is the default button, 1 is the custom one whose text Identity reads.
    ReferrerStr->addButton(FDefaultReferrerButton, 0);
    ReferrerStr->addButton(new QRadioButton(QStringLiteral("Custom"), refBox), 1);
    refLayout->addWidget(ReferrerStr->button(0));
    refLayout->addWidget(ReferrerStr->button(1));
    Referrer = NamedEdit("Referrer", refBox);
    refLayout->addWidget(Referrer);
    FDefaultReferrerButton->setChecked(true);
    layout->addWidget(refBox);
    layout->addStretch();
    // what the HTTP client sends when no custom referrer is chosen
    static const QString defaultReferrer = TgvHTTP().Referer();
    SetDefaultReferrer(defaultReferrer);
    return FAdvancedPage;
}

QWidget *TADDurlForm::CreateFtpProxyPage()
{
    FFtpProxyPage = new QWidget;
    auto *layout = new QFormLayout(FFtpProxyPage);
    EnableFTPproxy = new QCheckBox(QStringLiteral("Enabled"), FFtpProxyPage);
    EnableFTPproxy->setObjectName(QStringLiteral("EnableFTPproxy"));
    FTPproxySite = NamedEdit("FTPproxySite", FFtpProxyPage);
    FTPproxyPort = PortBox("FTPproxyPort", FFtpProxyPage);
    FTPproxyType = new QComboBox(FFtpProxyPage);
    FTPproxyType->setObjectName(QStringLiteral("FTPproxyType"));
    // The item index is what Params stores as FTPProxyType, so this order is the stored meaning of
    // that number.
    FTPproxyType->addItems({QStringLiteral("HTTP style"), QStringLiteral("Passive"), QStringLiteral("proxyHost"),
                            QStringLiteral("proxyHostUser"), QStringLiteral("proxyOpen"),
                            QStringLiteral("proxySite"), QStringLiteral("proxyUserSite")});
    FTPpuser = NamedEdit("FTPpuser", FFtpProxyPage);
    FTPppassword = NamedEdit("FTPppassword", FFtpProxyPage);
    FTPppassword->setEchoMode(QLineEdit::Password);
    layout->addRow(EnableFTPproxy);
    layout->addRow(QStringLiteral("Server:"), FTPproxySite);
    layout->addRow(QStringLiteral("Port:"), FTPproxyPort);
    layout->addRow(QStringLiteral("FTP proxy type"), FTPproxyType);
    layout->addRow(QStringLiteral("Username:"), FTPpuser);
    layout->addRow(QStringLiteral("Password"), FTPppassword);
    return FFtpProxyPage;
}

QWidget *TADDurlForm::CreateHttpProxyPage()
{
    FHttpProxyPage = new QWidget;
    auto *layout = new QFormLayout(FHttpProxyPage);
    EnableHTTPproxy = new QCheckBox(QStringLiteral("Enabled"), FHttpProxyPage);
    EnableHTTPproxy->setObjectName(QStringLiteral("EnableHTTPproxy"));
    HTTPproxySite = NamedEdit("HTTPproxySite", FHttpProxyPage);
    HTTPproxyPort = PortBox("HTTPproxyPort", FHttpProxyPage);
    HTTPpuser = NamedEdit("HTTPpuser", FHttpProxyPage);
    HTTPppassword = NamedEdit("HTTPppassword", FHttpProxyPage);
    HTTPppassword->setEchoMode(QLineEdit::Password);
    layout->addRow(EnableHTTPproxy);
    layout->addRow(QStringLiteral("Server:"), HTTPproxySite);
    layout->addRow(QStringLiteral("Port:"), HTTPproxyPort);
    layout->addRow(QStringLiteral("Username:"), HTTPpuser);
    layout->addRow(QStringLiteral("Password"), HTTPppassword);
    return FHttpProxyPage;
}

void TADDurlForm::RestoreSettings()
{
    // A null settings file leaves every control as the constructor set it.
    if (!FSettings)
        return;
    const TFormPlacement placement = TFormPlacement::Read(*FSettings, kSection);
    // Only the stored position is used; the dialog keeps its own size.
    if (placement.Valid)
        move(placement.Rect.topLeft());
    FInitialDir = FSettings->ReadString(kSection, StoredKey(QStringLiteral("DestDir"), QStringLiteral("InitialDir")), FInitialDir);
    SetDestDir(FSettings->ReadString(kSection, StoredKey(QStringLiteral("DestDir"), QStringLiteral("Text")), VelPaths::DownloadsDir()));
    FRecentDirs = FSettings->ReadList(kRecentSection).mid(0, kMaxRecentDirs);
    // clear() also empties the edit text, so the current URL is kept and put back after the stored
    // list is loaded.
    const QString url = Url();
    URLtext->clear();
    URLtext->addItems(FSettings->ReadList(QStringLiteral("added urls")));
    SetUrl(url);
    // New items may be wider than the box, so the drop-down is widened again.
    WidenUrlList();
}

void TADDurlForm::SaveSettings()
{
    if (!FSettings)
        return;
    TFormPlacement placement;
    // The whole geometry is written, although RestoreSettings uses only its top-left corner.
    placement.Rect = geometry();
    placement.Valid = true;
    placement.Write(*FSettings, kSection);
    FSettings->WriteString(kSection, StoredKey(QStringLiteral("DestDir"), QStringLiteral("InitialDir")), FInitialDir);
    FSettings->WriteString(kSection, StoredKey(QStringLiteral("DestDir"), QStringLiteral("Text")), DestDirText());
    FSettings->WriteList(kRecentSection, FRecentDirs);
    // Nothing reaches the file until UpdateFile.
    FSettings->UpdateFile();
}

QString TADDurlForm::Url() const { return URLtext->currentText(); }

void TADDurlForm::SetUrl(const QString &url)
{
    // setEditText signals only when the text really changes, so UpdatePages is called directly to
    // cover an unchanged URL.
    URLtext->setEditText(url);
    UpdatePages();
}

QString TADDurlForm::DestDirText() const { return DestDir->text(); }
void TADDurlForm::SetDestDir(const QString &dir) { DestDir->setText(dir); }
QString TADDurlForm::Description() const { return DescText->text(); }
void TADDurlForm::SetDescription(const QString &text) { DescText->setText(text); }

void TADDurlForm::SetReferrer(const QString &referrer)
{
    if (referrer.isEmpty())
        return;
    // After this call FPrefilledUrl equals the current URL, so a later page switch or focus-out
    // will not overwrite the custom referrer set below with the stored one; this is why the URL
    // must be set first.
    PrefillIdentity();   // the stored agent stays; the prefill does not run again for this URL
    ReferrerStr->button(1)->setChecked(true);
    Referrer->setText(referrer);
}

void TADDurlForm::SetDefaultReferrer(const QString &referrer)
{
    // An empty text gives "None"; "x" gives "Default (x)".
    FDefaultReferrerButton->setText(referrer.isEmpty() ? QStringLiteral("None")
                                                       : QStringLiteral("Default (") + referrer + QLatin1Char(')'));
}

TransferParams TADDurlForm::Params() const
{
    TransferParams p;
    // A partially checked box (an HTTP URL) gives false, like an unchecked one.
    p.Recurse = DoRecurse->checkState() == Qt::Checked;
    p.ExtractLinks = extrlinks->checkState() == Qt::Checked;
    p.HTTPProxyEnabled = EnableHTTPproxy->isChecked();
    p.HTTPProxyServer = HTTPproxySite->text();
    p.HTTPProxyPort = quint16(HTTPproxyPort->value());
    p.HTTPProxyUser = HTTPpuser->text();
    p.HTTPProxyPassword = HTTPppassword->text();
    p.FTPProxyEnabled = EnableFTPproxy->isChecked();
    p.FTPProxyServer = FTPproxySite->text();
    p.FTPProxyPort = quint16(FTPproxyPort->value());
    p.FTPProxyUser = FTPpuser->text();
    p.FTPProxyPassword = FTPppassword->text();
    // currentIndex is -1 when nothing is selected; it is stored as 0.
    p.FTPProxyType = quint16(qMax(0, FTPproxyType->currentIndex()));
    return p;
}

void TADDurlForm::SetParams(const TransferParams &p)
{
    DoRecurse->setCheckState(p.Recurse ? Qt::Checked : Qt::Unchecked);
    extrlinks->setChecked(p.ExtractLinks);
    EnableHTTPproxy->setChecked(p.HTTPProxyEnabled);
    HTTPproxySite->setText(p.HTTPProxyServer);
    HTTPproxyPort->setValue(p.HTTPProxyPort);
    HTTPpuser->setText(p.HTTPProxyUser);
    HTTPppassword->setText(p.HTTPProxyPassword);
    EnableFTPproxy->setChecked(p.FTPProxyEnabled);
    FTPproxySite->setText(p.FTPProxyServer);
    FTPproxyPort->setValue(p.FTPProxyPort);
    FTPpuser->setText(p.FTPProxyUser);
    FTPppassword->setText(p.FTPProxyPassword);
    // Out-of-range stored types are clamped to the list: 9 selects the last entry, index 6.
    FTPproxyType->setCurrentIndex(qBound(0, int(p.FTPProxyType), FTPproxyType->count() - 1));
    UpdatePages();   // an http:// job grays "Recurse subdirectories" again
}

std::optional<TUrlIdentity> TADDurlForm::Identity() const
{
    TUrlIdentity identity;
    // checkedId is -1 when no button in the group is checked.
    identity.IdHTTP = IdHTTP->checkedId();
    identity.Referrer = ReferrerStr->checkedId();
    // The first entries are stored only over an earlier choice, which they reset.
    if (identity.IdHTTP <= 0 && identity.Referrer <= 0 && !FVelUrls.Read(Url()))
        return std::nullopt;
    if (identity.IdHTTP == 5)
        identity.CustomId = CustomID->text();
    // Only id 1 can be above 0 here, the custom referrer.
    if (identity.Referrer > 0)
        identity.Custom_Ref = Referrer->text();
    return identity;
}

void TADDurlForm::UpdatePages()
{
    const QString url = Url();
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        FPages->setTabVisible(AdvancedPage, true);
        FPages->setTabVisible(HttpProxyPage, true);
        FPages->setTabVisible(FtpProxyPage, false);
        // HTTP forces the "not applicable" state, which Params reports as no recursion.
        DoRecurse->setCheckState(Qt::PartiallyChecked);
        DoRecurse->setEnabled(false);
    } else if (IsFtpUrl(url)) {
        FPages->setTabVisible(FtpProxyPage, true);
        FPages->setTabVisible(HttpProxyPage, false);
        FPages->setTabVisible(AdvancedPage, false);
        DoRecurse->setEnabled(true);
        // Coming from HTTP, the partial state is turned into a real "off" so FTP starts without
        // recursion.
        if (DoRecurse->checkState() == Qt::PartiallyChecked)
            DoRecurse->setCheckState(Qt::Unchecked);
    }
}

void TADDurlForm::PrefillIdentity()
{
    const QString url = Url();
    // Only a new URL text is read again: the user's unsaved choice for this URL must survive
    // switching pages.
    if (FPrefilledUrl && *FPrefilledUrl == url)
        return;
    FPrefilledUrl = url;
    // A URL with no stored entry gets the defaults, so the previous URL's choice does not carry
    // over.
    const TUrlIdentity identity = FVelUrls.Read(url).value_or(TUrlIdentity());
    QAbstractButton *agent = IdHTTP->button(identity.IdHTTP);
    (agent ? agent : IdHTTP->button(0))->setChecked(true);
    CustomID->setText(identity.CustomId);
    QAbstractButton *referrer = ReferrerStr->button(identity.Referrer);
    (referrer ? referrer : ReferrerStr->button(0))->setChecked(true);
    Referrer->setText(identity.Custom_Ref);
}

void TADDurlForm::DestDirEdited(const QString &text)
{
    // Only user edits arrive here (textEdited), so the setText below does not call this again.
    if (!text.contains(QLatin1Char('\\')))
        return;
    QString local = text;
    // "C:\dl\x" becomes "C:/dl/x"; the cursor goes to the end because setText moves it away from
    // where the user was typing.
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    DestDir->setText(local);
    DestDir->setCursorPosition(local.size());
}

void TADDurlForm::DescTextChanged(const QString &text)
{
    // Setting the text below signals textChanged again, but the new text has no line breaks, so
    // the second call returns here.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return;
    QString line = text;
    // "a\r\nb\rc" becomes "a\nb\nc" here and "a b c" on the next line, so each break of any kind
    // turns into exactly one space.
    line.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    DescText->setText(line);
}

void TADDurlForm::AddRecentDir()
{
    const QString dir = DestDirText();
    if (dir.isEmpty())
        return;
    // The list is kept most-recent-first without duplicates: [A, B] with B added becomes [B, A];
    // exact string match only.
    FRecentDirs.removeAll(dir);
    FRecentDirs.prepend(dir);
    while (FRecentDirs.size() > kMaxRecentDirs)
        FRecentDirs.removeLast();
}

void TADDurlForm::DestDirContextMenu(const QPoint &pos)
{
    // The menu is owned here and deleted when exec returns; each History action copies its folder
    // text into its lambda.
    std::unique_ptr<QMenu> menu(DestDir->createStandardContextMenu());
    menu->addSeparator();
    QMenu *history = menu->addMenu(QStringLiteral("History"));
    // With no recent folders the submenu is shown but disabled.
    history->setEnabled(!FRecentDirs.isEmpty());
    for (const QString &dir : FRecentDirs)
        history->addAction(dir, this, [this, dir] { SetDestDir(dir); });
    menu->exec(DestDir->mapToGlobal(pos));
}

void TADDurlForm::BrowseDestDir()
{
    // The folder dialog starts at the typed folder, or at FInitialDir when the field is empty.
    const QString start = DestDirText().isEmpty() ? FInitialDir : DestDirText();
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for destination directory"), start);
    // Cancel returns an empty text and changes nothing.
    if (dir.isEmpty())
        return;
    FInitialDir = dir;
    SetDestDir(VelPaths::WithSlash(dir));
    // A browsed folder enters the history at once, not only when the field loses focus.
    AddRecentDir();
}

void TADDurlForm::OpenClick()
{
    const QString url = Url();
    // Non-FTP URLs go to OnOpenUrl; with no handler set the click does nothing.
    if (!IsFtpUrl(url)) {
        if (OnOpenUrl)
            OnOpenUrl(QUrl(url));
        return;
    }
    // The queue picks this up on its next control-file check and opens an FTP client window.
    TIniFile control(TControlFile::DefaultPath());
    // The key is the URL and the value a random number in 0..254.
    control.WriteString(QStringLiteral("Open in ftp client"), url,
                        QString::number(QRandomGenerator::global()->bounded(255)));
    control.UpdateFile();
}

QStringList TADDurlForm::Urls() const { return TAddInput::SplitUrls(Url()).Urls; }

QString TADDurlForm::CheckText() const { return FCheck->text(); }

void TADDurlForm::ShowCheck(const QString &error)
{
    // while typing: how many downloads OK would add; after a refused OK: why
    QString text = error;
    // With no error, one URL shows nothing and three URLs show "Adds 3 downloads, one for each
    // URL".
    if (text.isEmpty()) {
        const TUrlsCheck urls = TAddInput::SplitUrls(Url());
        text = urls.Urls.size() > 1 ? QStringLiteral("Adds %1 downloads, one for each URL").arg(urls.Urls.size()) : QString();
    }
    // Red is used only for refusals, so the count message keeps the normal colour.
    FCheck->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("color: #b00000"));
    FCheck->setText(text);
}

void TADDurlForm::accept()
{
    // The checks run in order: the URL split, then the one-URL rule of the editor, then the
    // folder; each refusal switches to the Standard page, shows the reason, focuses the field and
    // returns without closing.
    const TUrlsCheck urls = TAddInput::SplitUrls(Url());
    QString error = urls.Error;
    if (error.isEmpty() && FSingleUrl && urls.Urls.size() > 1)
        error = QStringLiteral("A download has one URL: add the others as new downloads");
    if (!error.isEmpty()) {
        FPages->setCurrentWidget(FStandardPage);
        ShowCheck(error);
        URLtext->setFocus(Qt::OtherFocusReason);
        return;
    }
    const TDirCheck dir = TAddInput::CheckDestDir(DestDirText(), QDir::homePath());
    if (!dir.Error.isEmpty()) {
        FPages->setCurrentWidget(FStandardPage);
        ShowCheck(dir.Error);
        DestDir->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Several URLs stay as typed; Urls() splits them again for the caller.
    if (urls.Urls.size() == 1)
        SetUrl(urls.Urls.first());   // with the scheme it may have needed
    // The folder is rewritten only when TAddInput's result differs from the cleaned typed text.
    if (QDir::cleanPath(DestDirText().trimmed()) != dir.Dir)   // "~" expanded
        SetDestDir(VelPaths::WithSlash(dir.Dir));
    QDialog::accept();
}

void TADDurlForm::WidenUrlList()
{
    // The drop-down list is at least as wide as the box, or the widest item plus 20 pixels when
    // that is wider.
    int widest = 0;
    const QFontMetrics metrics(URLtext->view()->font());
    for (int i = 0; i < URLtext->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(URLtext->itemText(i)));
    URLtext->view()->setMinimumWidth(qMax(URLtext->width(), widest + 20));
}

bool TADDurlForm::eventFilter(QObject *watched, QEvent *event)
{
    // Both focus-outs are only observed; every event is still passed on.
    if (event->type() == QEvent::FocusOut) {
        if (watched == URLtext->lineEdit())
            PrefillIdentity();
        else if (watched == DestDir)
            AddRecentDir();
    }
    return QDialog::eventFilter(watched, event);
}

void TADDurlForm::showEvent(QShowEvent *event)
{
    // Pages and list width are refreshed again at show time, after the caller's SetUrl, SetParams
    // or RestoreSettings and once the box has its real width.
    UpdatePages();
    WidenUrlList();
    QDialog::showEvent(event);
    // the address is what the user came to type (selected, so typing or pasting replaces it)
    URLtext->setFocus(Qt::OtherFocusReason);
}
