/*
 * Runs queued page files through ExtractLinks one at a time. Start queues a URL and its file, the
 * one-second timer starts the next parse when none runs, a worker thread does the parse, and the
 * watcher's finished signal brings the result back to ParseDone on the GUI thread. Each parsed
 * page is cached through TLinkListCache and listed in ListBox1 with its lines as item data. The
 * link and e-mail panes show the union of the selected pages, and the cached pages of the last
 * KeepDays days are listed again when the window is built.
 */
#include "links/ui/htmllinkswnd.h"

#include "links/extractlinks.h"
#include "links/linkscanner.h"
#include "links/pagelinks.h"
#include "options/inifile.h"
#include "options/settingsstore.h"
#include "platform/clock.h"
#include "queue/queue.h"
#include "options/formplacement.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString Section = QStringLiteral("HTMLlinks");
// where "Add to queue" put the links last
constexpr TSetting<QString> QueueDir{QLatin1StringView("add_url"), QLatin1StringView("DestDir_Text")};
const QString WaitingText = QStringLiteral("Waiting for new html file");
// Each page item carries its lines, the URL first, as a QStringList under this role.
constexpr int PageRole = Qt::UserRole;

QListWidget *NewList(const QString &name, bool sorted, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the link and e-mail lists sort; the page list keeps the order in which the pages
    // arrived.
    list->setSortingEnabled(sorted);
    // The custom policy routes right clicks to the lambdas that open LinksMenu and EmailsMenu.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

QWidget *Pane(QLabel *label, QListWidget *list, const QList<QPushButton *> &buttons, QWidget *parent)
{
    auto *pane = new QWidget(parent);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(label);
    // The list takes all the spare height, and the buttons sit right-aligned under it.
    layout->addWidget(list, 1);
    if (!buttons.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        for (QPushButton *b : buttons)
            row->addWidget(b);
        layout->addLayout(row);
    }
    return pane;
}

// Every entry of a list, one per line.
bool WriteLines(const QString &fileName, const QStringList &lines)
{
    // QSaveFile replaces an existing file only on commit, so a failed write leaves the old file as
    // it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &line : lines)
        file.write(line.toUtf8() + '\n');
    return file.commit();
}

} // namespace

THTMLlinksWnd::THTMLlinksWnd(const QString &cacheDir, QWidget *parent)
    : QWidget(parent), FCache(cacheDir), FTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("HTMLlinksWnd"));
    setWindowTitle(QStringLiteral("links / email extractor"));

    urlsLabel = new QLabel(QStringLiteral("0 urls"), this);
    linksLabel = new QLabel(QStringLiteral("0 links"), this);
    emailsLabel = new QLabel(QStringLiteral("0 e-mails"), this);
    urlsLabel->setObjectName(QStringLiteral("urlsLabel"));
    linksLabel->setObjectName(QStringLiteral("linksLabel"));
    emailsLabel->setObjectName(QStringLiteral("emailsLabel"));
    ListBox1 = NewList(QStringLiteral("ListBox1"), false, this);
    linksview = NewList(QStringLiteral("linksview"), true, this);
    emails = NewList(QStringLiteral("emails"), true, this);
    AddButton = new QPushButton(QStringLiteral("A&dd to Queue"), this);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    CopyLinksButton = new QPushButton(QStringLiteral("C&opy"), this);
    CopyLinksButton->setObjectName(QStringLiteral("CopyLinksButton"));
    CopyEmailsButton = new QPushButton(QStringLiteral("C&opy"), this);
    CopyEmailsButton->setObjectName(QStringLiteral("CopyEmailsButton"));
    connect(AddButton, &QPushButton::clicked, this, &THTMLlinksWnd::AddToQueueClick);
    connect(CopyLinksButton, &QPushButton::clicked, this, &THTMLlinksWnd::CopyLinksClick);
    connect(CopyEmailsButton, &QPushButton::clicked, this, &THTMLlinksWnd::CopyEmailsClick);

    LinksMenu = new QMenu(this);
    LinksMenu->addAction(QStringLiteral("A&dd to queue ..."), this, &THTMLlinksWnd::AddToQueueClick);
    LinksMenu->addAction(QStringLiteral("Copy to clipboard"), this, &THTMLlinksWnd::CopyLinksClick);
    LinksMenu->addAction(QStringLiteral("&Save to file"), this, &THTMLlinksWnd::SaveLinksClick);
    EmailsMenu = new QMenu(this);
    EmailsMenu->addAction(QStringLiteral("Save to file ..."), this, &THTMLlinksWnd::SaveEmailsClick);
    connect(linksview, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { LinksMenu->exec(linksview->viewport()->mapToGlobal(pos)); });
    connect(emails, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { EmailsMenu->exec(emails->viewport()->mapToGlobal(pos)); });
    // a click, the arrow keys and Ctrl+Space all change the selection
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &THTMLlinksWnd::ShowSelected);

    linkspannel = Pane(linksLabel, linksview, {AddButton, CopyLinksButton}, this);
    linkspannel->setObjectName(QStringLiteral("linkspannel"));
    FRightSplitter = new QSplitter(Qt::Vertical, this);
    FRightSplitter->addWidget(linkspannel);
    FRightSplitter->addWidget(Pane(emailsLabel, emails, {CopyEmailsButton}, this));
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->addWidget(Pane(urlsLabel, ListBox1, {}, this));
    FSplitter->addWidget(FRightSplitter);
    FSplitter->setStretchFactor(1, 2);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        status->addWidget(StatusPanels[i], i);
    }
    StatusPanels[0]->setText(QStringLiteral("0 job(s) left"));
    StatusPanels[1]->setText(WaitingText);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximumWidth(160);
    ProgressBar1->setTextVisible(false);
    status->addPermanentWidget(ProgressBar1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FSplitter, 1);
    layout->addWidget(status);

    const TSettingsStore store = TSettingsStore::Program();
    const TIniFile &ini = store.Ini();
    FSaveFileName = ini.ReadString(Section, QStringLiteral("SaveDialog_FileName"));
    FSaveInitialDir = ini.ReadString(Section, QStringLiteral("SaveDialog_InitialDir"));
    // A stored height h gives the links pane h and the e-mail pane h / 2, for example 300 and 150;
    // a missing value or 0 keeps the splitter's default sizes.
    if (const int height = ini.ReadInteger(Section, QStringLiteral("linkspannel_Height"), 0); height > 0)
        FRightSplitter->setSizes({height, height / 2});

    // The finished signal arrives in this thread, so ParseDone may touch widgets; FParseUrl still
    // names the parsed page because only one parse runs at a time.
    connect(&FParse, &QFutureWatcher<std::optional<QStringList>>::finished, this,
            [this] { ParseDone(FParseUrl, FParse.result()); });

    // Each cached page is added selected, so at first the panes show all of them together.
    for (const TLinkListCache::TEntry &entry : FCache.Load(TClock::Now().date()))
        AddPage(entry.Lines.first(), entry.Lines);
    ShowSelected();

    connect(FTimer, &QTimer::timeout, this, &THTMLlinksWnd::TimerTimer);
    FTimer->start(TClock::Ms(1000));
}

THTMLlinksWnd::~THTMLlinksWnd()
{
    FTimer->stop();
    // the parse holds no reference to the window, but its result must not arrive afterwards
    FParse.disconnect(this);
    // Blocks until a running parse ends; its result is then discarded.
    FParse.waitForFinished();
}

void THTMLlinksWnd::Start(const QString &url, const QString &fileName)
{
    // FJobUrls and FJobFiles are parallel lists, and they are always added to, taken from and
    // cleared together.
    FJobUrls << url;
    FJobFiles << fileName;
}

void THTMLlinksWnd::TimerTimer()
{
    // The timer is stopped while the handler works and restarted at its end, so the next tick
    // comes a full second after this one finishes.
    FTimer->stop();
    urlsLabel->setText(QString::number(ListBox1->count()) + QStringLiteral(" urls"));
    linksLabel->setText(QString::number(linksview->count()) + QStringLiteral(" links"));
    emailsLabel->setText(QString::number(emails->count()) + QStringLiteral(" e-mails"));
    const qint64 total = TLinkParseProgress::Total, position = TLinkParseProgress::Position;
    ProgressBar1->setMaximum(100);
    // Example: 32768 of 131072 bytes read shows 25; with no parse running Total is 0 and the bar
    // stays empty.
    ProgressBar1->setValue(total > 0 ? int(position * 100 / total) : 0);
    StatusPanels[0]->setText(QString::number(FJobUrls.size()) + QStringLiteral(" job(s) left"));
    // FBusy allows only one parse at a time, so the next job waits until ParseDone clears it.
    if (!FJobUrls.isEmpty() && !FBusy)
        beginparse(FJobUrls.takeFirst(), FJobFiles.takeFirst());
    FTimer->start(TClock::Ms(1000));
}

void THTMLlinksWnd::beginparse(const QString &url, const QString &fileName)
{
    StatusPanels[1]->setText(QStringLiteral(" Searching for links in ") + url);
    FBusy = true;
    FParseUrl = url;
    // setFuture replaces the watched future; no earlier parse is still running, because FBusy was
    // false.
    FParse.setFuture(QtConcurrent::run([fileName, base = TLinkScanner::BaseUrl(url)] { return ExtractLinks(fileName, base); }));
}

void THTMLlinksWnd::ParseDone(const QString &url, const std::optional<QStringList> &links)
{
    FBusy = false;
    StatusPanels[1]->setText(WaitingText);
    if (!links)
        return;   // the page could not be read: nothing to show
    // A page without links still yields a line: its cache file holds only the URL, and the next
    // Load deletes it.
    QStringList lines = *links;
    lines.prepend(url);
    // A failed cache write is ignored, and the page is still shown.
    FCache.Save(lines);
    AddPage(url, lines);
}

void THTMLlinksWnd::AddPage(const QString &url, const QStringList &lines)
{
    auto *item = new QListWidgetItem(url, ListBox1);
    item->setData(PageRole, lines);
    // Selecting the new item adds it to the current selection and fires itemSelectionChanged,
    // which refreshes the panes.
    item->setSelected(true);
}

void THTMLlinksWnd::ShowSelected()
{
    QList<QStringList> pages;
    // The panes come out the same whatever order the pages were selected in, since TPageLinks
    // sorts.
    for (const QListWidgetItem *item : ListBox1->selectedItems())
        pages << item->data(PageRole).toStringList();
    const TPageLinks shown = TPageLinks::Of(pages);
    linksview->clear();
    linksview->addItems(shown.Links);
    emails->clear();
    emails->addItems(shown.Emails);
}

QStringList THTMLlinksWnd::SelectedTexts(const QListWidget *list) const
{
    QStringList texts;
    // Walks the list by row, so the texts come in the list's sorted order.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            texts << list->item(i)->text();
    return texts;
}

void THTMLlinksWnd::AddToQueueClick()
{
    const QStringList links = SelectedTexts(linksview);
    TQueue *queue = QueueOf ? QueueOf() : nullptr;
    // Nothing happens without selected links, a queue from QueueOf and the directory chooser seam.
    if (links.isEmpty() || !queue || !OnBrowseDirectory)
        return;
    TSettingsStore store = TSettingsStore::Program();
    QString dir = store.Read(QueueDir);
    // A remembered directory that no longer exists is not offered.
    if (!QFileInfo(dir).isDir())
        dir.clear();
    bool extract = false;
    // Cancelling the chooser adds nothing and keeps the stored directory.
    if (!OnBrowseDirectory(dir, QStringLiteral("Download selected URLs to ..."), &extract))
        return;
    for (const QString &link : links) {
        const int row = queue->AddDownload(nullptr, link, dir, QString());
        // "Extract links:Yes" in the chooser: these pages come back here when they are done
        if (row >= 0 && extract)
            queue->Modify(row, [](QueueItem &item) { item.Params.ExtractLinks = true; });
    }
    // The directory is written even when some links were not added.
    store.Write(QueueDir, dir);
    store.Save();
}

void THTMLlinksWnd::CopyLinksClick()
{
    const QStringList links = SelectedTexts(linksview);
    if (!links.isEmpty())
        QApplication::clipboard()->setText(QStringLiteral("Extracted links:\n") + links.join(QLatin1Char('\n')));
}

void THTMLlinksWnd::CopyEmailsClick()
{
    const QStringList addresses = SelectedTexts(emails);
    if (!addresses.isEmpty())
        QApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')));
}

void THTMLlinksWnd::SaveList(const QStringList &lines)
{
    // With no remembered directory the bare file name is offered, such as "links.txt"; otherwise
    // "dir/links.txt".
    const QString initial = FSaveInitialDir.isEmpty() ? FSaveFileName : FSaveInitialDir + QLatin1Char('/') + FSaveFileName;
    // When OnSaveFileName is set it replaces the dialog.
    const QString fileName = OnSaveFileName
                                 ? OnSaveFileName(initial)
                                 : QFileDialog::getSaveFileName(this, QStringLiteral("Save as ..."), initial,
                                                                QStringLiteral("Text files (*.txt);;All files (*)"));
    if (fileName.isEmpty())
        return;
    // The name and directory are remembered before the write, so even a failed write changes the
    // next suggestion.
    FSaveFileName = QFileInfo(fileName).fileName();
    FSaveInitialDir = QFileInfo(fileName).absolutePath();
    if (!WriteLines(fileName, lines))
        StatusPanels[1]->setText(QStringLiteral("Unable to write ") + fileName);
}

void THTMLlinksWnd::SaveLinksClick()
{
    QStringList lines;
    // All listed links are saved, selected or not.
    for (int i = 0; i < linksview->count(); ++i)
        lines << linksview->item(i)->text();
    SaveList(lines);
}

void THTMLlinksWnd::SaveEmailsClick()
{
    QStringList lines;
    for (int i = 0; i < emails->count(); ++i)
        lines << emails->item(i)->text();
    SaveList(lines);
}

void THTMLlinksWnd::SaveSettings()
{
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    // When the window sits in a parent frame, it is the frame's rectangle that is stored.
    const QWidget *frame = parentWidget() ? parentWidget() : this;
    TFormPlacement placement;
    placement.Rect = frame->geometry();
    // A rectangle under 50 pixels either way leaves the stored placement unchanged.
    if (placement.Rect.width() >= 50 && placement.Rect.height() >= 50)
        placement.Write(ini, Section);
    ini.WriteString(Section, QStringLiteral("SaveDialog_FileName"), FSaveFileName);
    ini.WriteString(Section, QStringLiteral("SaveDialog_InitialDir"), FSaveInitialDir);
    // The constructor reads this back as the height of the links pane.
    ini.WriteInteger(Section, QStringLiteral("linkspannel_Height"), linkspannel->height());
    ini.UpdateFile();
}

void THTMLlinksWnd::closeEvent(QCloseEvent *event)
{
    // Queued jobs are dropped and the timer is stopped, so no new parse starts; a parse already
    // running is not stopped here.
    FJobUrls.clear();
    FJobFiles.clear();
    FTimer->stop();
    SaveSettings();
    QWidget::closeEvent(event);
}
