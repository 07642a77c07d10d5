/*
 * Fills and empties the log window of one transfer, identified by its tag. ShowLog replaces the
 * contents and shows the window, and AddLine appends while that same tag is shown. A hide not
 * caused by the window system clears everything and resets the tag to 0, which turns AddLine off
 * until the next ShowLog. Each appended line also goes to FUrls, and the strings it collects feed
 * the list below the log.
 */
#include "shell/ui/logform.h"

#include "options/inifile.h"
#include "options/settingsstore.h"
#include "options/formplacement.h"

#include <QKeyEvent>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString Section = QStringLiteral("logview");
}

TLogForm::TLogForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("LogForm"));
    setWindowTitle(QStringLiteral("Log View"));
    LogView = new QPlainTextEdit(this);
    LogView->setObjectName(QStringLiteral("LogView"));
    LogView->setReadOnly(true);
    LogView->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *group = new QGroupBox(QStringLiteral("Strings that looks like URLs"), this);
    ListBox1 = new QListWidget(group);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(ListBox1);
    ListMenu = new QMenu(this);
    // This menu action is the only way CopyClick is reached from the list.
    QAction *copy = ListMenu->addAction(QStringLiteral("&Copy to clipboard"), this, &TLogForm::CopyClick);
    copy->setObjectName(QStringLiteral("Copytoclipboard1"));
    connect(ListBox1, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ListMenu->exec(ListBox1->viewport()->mapToGlobal(pos)); });

    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::hide);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LogView, 3);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(640, 420);
}

TLogForm::~TLogForm() = default;

void TLogForm::ShowLog(int tag, const QStringList &lines)
{
    LogView->clear();
    FUrls.Clear();
    ListBox1->clear();
    FTag = tag;
    for (const QString &line : lines)
        Append(line);
    // The stored placement is applied only on the first ShowLog of this object; later shows keep
    // wherever the window was left.
    if (!FPlaced) {
        FPlaced = true;
        const TFormPlacement placement = TFormPlacement::Read(TSettingsStore::Program().Ini(), Section);
        if (placement.Valid)
            setGeometry(placement.Rect);
    }
    show();
    raise();
    activateWindow();
    CloseButton->setFocus();
    LogView->verticalScrollBar()->setValue(LogView->verticalScrollBar()->maximum());
}

void TLogForm::AddLine(int tag, const QString &line)
{
    // A tag of 0 never matches, and FTag is 0 whenever the window was hidden by the program, so
    // lines for a closed view are dropped.
    if (tag != 0 && tag == FTag && isVisible())
        Append(line);
}

void TLogForm::Append(const QString &text)
{
    // an entry may hold several lines (a request as sent); each is a line of the view
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    // Empty pieces are skipped, so blank lines never reach the view. For example, "GET
    // /\r\n\r\nHost" gives two lines.
    for (const QString &line : text.split(lineEnd, Qt::SkipEmptyParts)) {
        LogView->appendPlainText(line);
        // When FUrls reports a new string, the last of its strings is taken to be that string and
        // is listed.
        if (FUrls.Add(line))
            ListBox1->addItem(FUrls.Strings().last());
    }
}

QStringList TLogForm::Lines() const
{
    // Blank lines are dropped here as well, matching Append.
    return LogView->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TLogForm::CopyClick()
{
    const QList<QListWidgetItem *> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    // With several items selected, only the last one in the selection list is copied.
    const QString entry = selected.last()->text();
    // the clipboard monitor takes the copy as new, so it offers the address for download
    if (OnLastClipboardText)
        OnLastClipboardText((entry.startsWith(QLatin1String("FTP"), Qt::CaseInsensitive) ? QStringLiteral("ftp://")
                                                                                         : QStringLiteral("http://"))
                            + entry);
    QApplication::clipboard()->setText(entry);
}

void TLogForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;   // minimised: it still shows the job
    FTag = 0;
    LogView->clear();
    FUrls.Clear();
    ListBox1->clear();
    // Only a hide by the program saves the placement; this is the geometry a new form reads on its
    // first ShowLog.
    SavePlacement();
}

void TLogForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only a loss of activation while the window is visible is handled.
    if (event->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible())
        return;
    // it stays in front of the program's other windows, but never over a dialog
    QTimer::singleShot(0, this, [this] {
        const QWidget *active = QApplication::activeWindow();
        if (isVisible() && active && active != this && !QApplication::activeModalWidget())
            raise();
    });
}

void TLogForm::SavePlacement()
{
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    TFormPlacement placement;
    placement.Rect = geometry();
    placement.Write(ini, Section);
    ini.UpdateFile();
}

// Escape closes it as it closes a dialog: only when no field took the key for itself.
void TLogForm::keyPressEvent(QKeyEvent *event)
{
    // Keys a child widget accepted never arrive here; every key other than Cancel goes on to the
    // base class.
    if (event->matches(QKeySequence::Cancel))
        hide();
    else
        QWidget::keyPressEvent(event);
}
