/*
 * A dialog over a TAltDirs list. Each button hands its edit to FDirs and then rebuilds the list
 * widget from FDirs.Dirs() through Fill, so the widget never holds rows of its own. DirText is
 * both the input for Add and Replace and a mirror of the selected row. UpdateButtons enables each
 * button from whether rows are selected and whether the text is non-blank. Geometry is read from
 * velmdi.ini on construction and written back with the list in done.
 */
#include "options/ui/altdirswnd.h"

#include "options/inifile.h"
#include "options/settingsstore.h"
#include "options/formplacement.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString PlacementSection = QStringLiteral("AltDirs");
}

TAltDirsWnd::TAltDirsWnd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AltDirs"));
    setWindowTitle(QStringLiteral("Alternate download directories"));

    DirList = new QListWidget(this);
    DirList->setObjectName(QStringLiteral("DirList"));
    DirList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DirList->setToolTip(QStringLiteral("This directories used by queue in case of write errors "
                                       "(e.g. out of disk space) file will be stored to another directory"));
    DirText = new QLineEdit(this);
    DirText->setObjectName(QStringLiteral("DirText"));
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));

    auto button = [this](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // No button becomes the dialog's default, so pressing Enter while typing a directory
        // clicks none of them.
        b->setAutoDefault(false);
        return b;
    };
    AddBtn = button(QStringLiteral("&Add"), "AddBtn");
    DelBtn = button(QStringLiteral("&Delete"), "DelBtn");
    ReplaceBtn = button(QStringLiteral("R&eplace"), "ReplaceBtn");
    QPushButton *closeBtn = button(QStringLiteral("Close"), "CloseBtn");
    UpBtn = new QToolButton(this);
    UpBtn->setArrowType(Qt::UpArrow);
    DownBtn = new QToolButton(this);
    DownBtn->setArrowType(Qt::DownArrow);

    auto *arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(UpBtn);
    arrows->addWidget(DownBtn);
    arrows->addStretch();
    auto *grid = new QGridLayout(this);
    grid->addWidget(DirList, 0, 0, 1, 5);
    grid->addLayout(arrows, 0, 5);
    grid->addWidget(DirText, 1, 0, 1, 4);
    grid->addWidget(browse, 1, 4);
    grid->addWidget(AddBtn, 2, 0);
    grid->addWidget(DelBtn, 2, 1);
    grid->addWidget(ReplaceBtn, 2, 2);
    grid->addWidget(closeBtn, 2, 4, 1, 2);

    connect(browse, &QToolButton::clicked, this, &TAltDirsWnd::BrowseBtnClick);
    connect(AddBtn, &QPushButton::clicked, this, &TAltDirsWnd::AddBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &TAltDirsWnd::DelBtnClick);
    connect(ReplaceBtn, &QPushButton::clicked, this, &TAltDirsWnd::ReplaceBtnClick);
    connect(UpBtn, &QToolButton::clicked, this, &TAltDirsWnd::UpBtnClick);
    connect(DownBtn, &QToolButton::clicked, this, &TAltDirsWnd::DownBtnClick);
    connect(closeBtn, &QPushButton::clicked, this, &TAltDirsWnd::accept);
    connect(DirList, &QListWidget::itemSelectionChanged, this, &TAltDirsWnd::DirListClick);
    connect(DirText, &QLineEdit::textChanged, this, &TAltDirsWnd::UpdateButtons);

    resize(460, 300);
    // The default size set just above is kept when no valid placement was stored.
    const TFormPlacement placement = TFormPlacement::Read(TSettingsStore::Program().Ini(), PlacementSection);
    if (placement.Valid)
        setGeometry(placement.Rect);

    FDirs.Load();
    Fill(-1);
}

void TAltDirsWnd::Fill(int current)
{
    // Clearing and refilling would emit itemSelectionChanged, and DirListClick would then
    // overwrite DirText with a row's text. Blocking the signals keeps what the user typed, which
    // is why UpdateButtons is called by hand.
    const QSignalBlocker block(DirList);
    DirList->clear();
    DirList->addItems(FDirs.Dirs());
    // An index out of range, such as -1, leaves no row selected, so Up, Down, Delete and Replace
    // start disabled.
    if (current >= 0 && current < DirList->count())
        DirList->setCurrentRow(current);
    UpdateButtons();
}

void TAltDirsWnd::SetDirText(const QString &text)
{
    DirText->setText(text);
}

void TAltDirsWnd::SelectRow(int row)
{
    DirList->setCurrentRow(row);
}

void TAltDirsWnd::UpdateButtons()
{
    const bool selected = !DirList->selectedItems().isEmpty();
    // Blank text counts as none: text of only spaces enables neither Add nor Replace.
    const bool text = !DirText->text().trimmed().isEmpty();
    AddBtn->setEnabled(text);
    DelBtn->setEnabled(selected);
    ReplaceBtn->setEnabled(selected && text);
    UpBtn->setEnabled(selected);
    DownBtn->setEnabled(selected);
}

void TAltDirsWnd::DirListClick()
{
    // With extended selection the current row can be deselected with Ctrl, so its text is copied
    // only while it is selected.
    if (QListWidgetItem *item = DirList->currentItem(); item && item->isSelected())
        DirText->setText(item->text());
    UpdateButtons();
}

void TAltDirsWnd::BrowseBtnClick()
{
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for destination folder"),
                                                          DirText->text());
    if (!dir.isEmpty())
        DirText->setText(dir);
}

void TAltDirsWnd::AddBtnClick()
{
    if (FDirs.Add(DirText->text()) == TAltDirs::TAddResult::NotCreated)
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Unable to create directory ") + DirText->text());
    // The row that was current stays current by index, whatever entry now sits there.
    Fill(DirList->currentRow());
}

void TAltDirsWnd::DelBtnClick()
{
    const auto selected = DirList->selectedItems();
    if (selected.isEmpty())
        return;
    // The search starts past the last row so the minimum finds the topmost selected row; with rows
    // 4 and 2 selected, Delete receives 2.
    int first = DirList->count();
    for (QListWidgetItem *item : selected)
        first = std::min(first, DirList->row(item));
    FDirs.Delete(first);
    Fill(-1);
}

void TAltDirsWnd::ReplaceBtnClick()
{
    QList<int> rows;
    for (QListWidgetItem *item : DirList->selectedItems())
        rows << DirList->row(item);
    // Every selected row index is passed along with the one text.
    FDirs.Replace(rows, DirText->text());
    Fill(DirList->currentRow());
}

void TAltDirsWnd::UpBtnClick()
{
    // Fill refills the list in its new order and selects the row index that MoveUp returns.
    if (DirList->currentItem() && DirList->currentItem()->isSelected())
        Fill(FDirs.MoveUp(DirList->currentRow()));
}

void TAltDirsWnd::DownBtnClick()
{
    if (DirList->currentItem() && DirList->currentItem()->isSelected())
        Fill(FDirs.MoveDown(DirList->currentRow()));
}

// Both accept and reject end here, so Close and Esc alike save the list and the geometry.
void TAltDirsWnd::done(int result)
{
    // errors are ignored: a list that cannot be written is simply not kept
    FDirs.Save();
    // A store of its own, opened now, so the placement goes onto the file as it stands at closing.
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    TFormPlacement placement;
    placement.Rect = geometry();
    placement.Valid = true;
    placement.Write(ini, PlacementSection);
    ini.UpdateFile();
    QDialog::done(result);
}
