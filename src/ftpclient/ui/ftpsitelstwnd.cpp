/*
 * A dialog for managing saved FTP sites held by a TSiteList model: categories and sites in a tree,
 * with a form showing the selected site. FMode switches between Browsing, Adding and Editing.
 * Outside Browsing the form and Save/Cancel are enabled, while the tree, Close and the dialog's
 * exit are blocked until Save or Cancel. The tree is filled once, on first show, by BuildTree().
 * done() writes the geometry and the selected node to the ini settings, and the destructor saves
 * the model. Passwords are scrambled with the user name when saved and unscrambled for display.
 * Confirmations, warnings and text prompts go through replaceable callbacks that default to
 * message boxes.
 */
#include "ftpclient/ui/ftpsitelstwnd.h"

#include "ftpclient/ftpuser.h"
#include "ftpclient/passwordscrambler.h"
#include "ftpclient/sitelist.h"
#include "options/inifile.h"
#include "platform/paths.h"
#include "options/formplacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Ini section and key shared by the constructor, BuildTree() and done() for geometry and last
// selection.
const QString kSection = QStringLiteral("sitelist");
const QString kItemIndex = QStringLiteral("itemindex");

// Folders for categories, a computer for sites; a site marked by Cut is drawn grey.
class TSiteDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Replaces the model's decoration by node kind. Cut sites get the disabled text colour.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // With no widget there is no style, so the icon is left as the model gives it.
        const QStyle *style = option->widget ? option->widget->style() : nullptr;
        const bool site = index.data(TSiteList::KindRole).toInt() == TSiteList::SiteNode;
        if (style) {
            option->icon = style->standardIcon(site ? QStyle::SP_DriveNetIcon : QStyle::SP_DirIcon);
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
        if (index.data(TSiteList::CutRole).toBool())
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
    }
};

// Creates a line edit with an object name and a length limit taken from TSiteRecord's limits.
QLineEdit *NamedEdit(const char *name, int maxLength, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    return edit;
}
} // namespace

// Delegates to the main constructor with the default storage root and user name.
TFTPSiteLSTWnd::TFTPSiteLSTWnd(TIniFile *settings, QWidget *parent)
    : TFTPSiteLSTWnd(StorageRoot(), StorageUserName(), settings, parent)
{
}

TFTPSiteLSTWnd::TFTPSiteLSTWnd(const QString &root, const QString &userName, TIniFile *settings, QWidget *parent)
    : QDialog(parent), FSettings(settings), FUserName(userName), FSites(new TSiteList(root, userName, this))
{
    setObjectName(QStringLiteral("FTPSiteLSTWnd"));
    setWindowTitle(QStringLiteral("FTP sites list"));
    // Only Yes counts as confirmation; No or closing the box returns false.
    OnConfirm = [this](const QString &text) {
        return QMessageBox::question(this, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
    OnWarning = [this](const QString &text) { QMessageBox::warning(this, QStringLiteral("Warning"), text); };
    // Cancel gives nullopt. OK on an empty field gives an empty string, which AddCategoryClick
    // also rejects.
    OnAskText = [this](const QString &caption, const QString &prompt) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };

    SiteTree = new QTreeView(this);
    SiteTree->setObjectName(QStringLiteral("SiteTree"));
    SiteTree->setModel(FSites);
    SiteTree->setItemDelegate(new TSiteDelegate(SiteTree));
    SiteTree->header()->hide();
    // In-place editing starts from the edit key or from clicking an already selected item.
    // EditSiteClick starts it for categories.
    SiteTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    SiteTree->setSelectionMode(QAbstractItemView::SingleSelection);
    SiteTree->setDragEnabled(true);
    SiteTree->setAcceptDrops(true);
    SiteTree->setDropIndicatorShown(true);
    // Drags move nodes inside the model. rowsMoved below keeps the buttons in step.
    SiteTree->setDragDropMode(QAbstractItemView::InternalMove);
    SiteTree->setDefaultDropAction(Qt::MoveAction);
    SiteTree->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);   // dragging scrolls node by node
    SiteTree->setContextMenuPolicy(Qt::CustomContextMenu);
    SiteTree->setMinimumWidth(260);
    // A child of the viewport, so it can be laid over the tree while BuildTree() adds sites.
    FUpdating = new QLabel(QStringLiteral("Updating sites, please wait"), SiteTree->viewport());
    FUpdating->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold;"));
    FUpdating->setAlignment(Qt::AlignCenter);
    FUpdating->hide();
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));

    // The actions must exist before the toolbar and context menu take their pointers.
    CreateActions();
    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("SitesToolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolbar->addActions({AddSiteAct, EditSiteAct, DeleteSiteAct});
    toolbar->addSeparator();
    toolbar->addActions({AddCategoryAct, DeleteCategoryAct});
    toolbar->addSeparator();
    toolbar->addActions({CutAct, PasteAct, UndoCutAct});

    auto *treeColumn = new QVBoxLayout;
    treeColumn->addWidget(SiteTree);
    treeColumn->addWidget(CountLabel);
    auto *body = new QHBoxLayout;
    body->addLayout(treeColumn, 1);
    body->addWidget(CreateFields());

    ConnectBtn = new QPushButton(QStringLiteral("C&onnect"), this);
    ConnectBtn->setObjectName(QStringLiteral("ConnectBtn"));
    CloseBtn = new QPushButton(QStringLiteral("&Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    connect(ConnectBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ConnectBtn);
    buttons->addWidget(CloseBtn);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addLayout(body);
    layout->addLayout(buttons);

    connect(SiteTree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFTPSiteLSTWnd::ShowSelection);
    // Clicking the current item emits no currentChanged, so clicked reloads the form as well.
    connect(SiteTree, &QTreeView::clicked, this, &TFTPSiteLSTWnd::ShowSelection);
    // The menu uses the same actions as the toolbar, so their enabled state is shared.
    connect(SiteTree, &QTreeView::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        menu.addActions({AddSiteAct, EditSiteAct, DeleteSiteAct});
        menu.addSeparator();
        menu.addActions({AddCategoryAct, DeleteCategoryAct});
        menu.addSeparator();
        menu.addActions({CutAct, PasteAct, UndoCutAct});
        menu.exec(SiteTree->viewport()->mapToGlobal(pos));
    });
    // Every insert, removal or reset refreshes the item count.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(FSites, signal, this, &TFTPSiteLSTWnd::UpdateCount);
    connect(FSites, &QAbstractItemModel::modelReset, this, &TFTPSiteLSTWnd::UpdateCount);
    connect(FSites, &QAbstractItemModel::dataChanged, this, &TFTPSiteLSTWnd::UpdateButtons);
    // a site dragged to another category stays the selected one; its buttons follow
    connect(FSites, &QAbstractItemModel::rowsMoved, this, &TFTPSiteLSTWnd::UpdateButtons);

    // Starts with empty, disabled fields. The tree stays empty until the first show.
    ClearControls();
    SetEnabledState(false);
    UpdateCount();
    if (FSettings) {
        const TFormPlacement placement = TFormPlacement::Read(*FSettings, kSection);
        // A stored placement is used only when it was read as valid.
        if (placement.Valid)
            setGeometry(placement.Rect);
    }
}

TFTPSiteLSTWnd::~TFTPSiteLSTWnd()
{
    // Saves the model however the dialog was left, Connect or Close.
    FSites->Save();
}

void TFTPSiteLSTWnd::CreateActions()
{
    // Each action is added to the dialog with a WidgetWithChildrenShortcut context, so its
    // shortcut works wherever focus is inside the dialog.
    const auto action = [this](const QString &text, const char *name, QKeySequence key, void (TFTPSiteLSTWnd::*slot)()) {
        auto *act = new QAction(text, this);
        act->setObjectName(QLatin1String(name));
        act->setShortcut(key);
        act->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(act, &QAction::triggered, this, slot);
        addAction(act);
        return act;
    };
    // The site and category actions get an empty key sequence, so they have no shortcut.
    AddSiteAct = action(QStringLiteral("Add site"), "AddSiteAct", QKeySequence(), &TFTPSiteLSTWnd::AddSiteClick);
    EditSiteAct = action(QStringLiteral("Edit site"), "EditSiteAct", QKeySequence(), &TFTPSiteLSTWnd::EditSiteClick);
    DeleteSiteAct = action(QStringLiteral("Delete site"), "DeleteSiteAct", QKeySequence(), &TFTPSiteLSTWnd::DeleteSiteClick);
    AddCategoryAct = action(QStringLiteral("Add category"), "AddCategoryAct", QKeySequence(), &TFTPSiteLSTWnd::AddCategoryClick);
    DeleteCategoryAct = action(QStringLiteral("Delete category"), "DeleteCategoryAct", QKeySequence(),
                               &TFTPSiteLSTWnd::DeleteCategoryClick);
    CutAct = action(QStringLiteral("Cut"), "CutAct", QKeySequence::Cut, &TFTPSiteLSTWnd::CutClick);
    PasteAct = action(QStringLiteral("Paste"), "PasteAct", QKeySequence::Paste, &TFTPSiteLSTWnd::PasteClick);
    UndoCutAct = action(QStringLiteral("Undo cut"), "UndoCutAct", Qt::CTRL | Qt::Key_Z, &TFTPSiteLSTWnd::UndoCutClick);
}

QWidget *TFTPSiteLSTWnd::CreateFields()
{
    auto *box = new QGroupBox(QStringLiteral("Site"), this);
    SiteDesc = NamedEdit("SiteDesc", TSiteRecord::ShortStringMax, box);
    SiteHost = NamedEdit("SiteHost", TSiteRecord::ShortStringMax, box);
    SitePort = new QSpinBox(box);
    SitePort->setObjectName(QStringLiteral("SitePort"));
    // The full range of TCP port numbers; 0 cannot be entered.
    SitePort->setRange(1, 65535);
    SiteUser = NamedEdit("SiteUser", TSiteRecord::ShortStringMax, box);
    SitePass = NamedEdit("SitePass", TSiteRecord::ShortStringMax, box);
    SitePass->setEchoMode(QLineEdit::Password);
    SiteRemoteDir = NamedEdit("SiteRemoteDir", TSiteRecord::DirectoryMax, box);
    SiteLocalDir = NamedEdit("SiteLocalDir", TSiteRecord::DirectoryMax, box);
    LocalDirBrowse = new QToolButton(box);
    LocalDirBrowse->setObjectName(QStringLiteral("LocalDirBrowse"));
    LocalDirBrowse->setText(QStringLiteral("..."));
    connect(LocalDirBrowse, &QToolButton::clicked, this, &TFTPSiteLSTWnd::BrowseLocalDir);
    auto *localRow = new QHBoxLayout;
    localRow->addWidget(SiteLocalDir);
    localRow->addWidget(LocalDirBrowse);

    SaveBtn = new QPushButton(QStringLiteral("&Save"), box);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    CancelBtn = new QPushButton(QStringLiteral("C&ancel"), box);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // With auto-default off, focusing these buttons never makes them the dialog's default button.
    for (QPushButton *b : {SaveBtn, CancelBtn})
        b->setAutoDefault(false);
    connect(SaveBtn, &QPushButton::clicked, this, &TFTPSiteLSTWnd::SaveClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFTPSiteLSTWnd::CancelClick);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(SaveBtn);
    saveRow->addWidget(CancelBtn);

    // Enter in a field saves the site, not the dialog's default "Connect"
    for (QWidget *field : std::initializer_list<QWidget *>{SiteDesc, SiteHost, SitePort, SiteUser, SitePass, SiteRemoteDir, SiteLocalDir})
        field->installEventFilter(this);

    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Description:"), SiteDesc);
    form->addRow(QStringLiteral("Host:"), SiteHost);
    form->addRow(QStringLiteral("Port:"), SitePort);
    form->addRow(QStringLiteral("Username:"), SiteUser);
    form->addRow(QStringLiteral("Password:"), SitePass);
    form->addRow(QStringLiteral("Remote directory:"), SiteRemoteDir);
    form->addRow(QStringLiteral("Local directory:"), localRow);
    form->addRow(saveRow);
    box->setMinimumWidth(340);
    return box;
}

void TFTPSiteLSTWnd::BuildTree()
{
    // Runs once. Later shows return here and keep the tree as it is.
    if (FBuilt)
        return;
    FBuilt = true;
    const QStringList entries = FSites->ListDirs();
    if (!entries.isEmpty()) {
        // The label is sized to cover the viewport, and repaint() draws it before the loop blocks
        // the event loop.
        FUpdating->setGeometry(SiteTree->viewport()->rect());
        FUpdating->show();
        FUpdating->repaint();
        // Each added site is selected as it arrives; the root selection below replaces that.
        for (const QString &entry : entries)
            AddSite(entry);
        FUpdating->hide();
    }
    SiteTree->expandAll();
    Select(FSites->RootIndex());
    SiteTree->scrollTo(FSites->RootIndex());
    // Switches to Browsing, which enables the tree and sets the action states.
    EnterMode(Browsing);
    ClearControls();
    // the node chosen last time; -1 (or a node that is gone) chooses nothing
    if (FSettings) {
        // Defaults to 0 when no value is stored. When the stored number is 0 or more but NodeAt
        // gives an invalid index, the root selected above stays selected.
        const int stored = FSettings->ReadInteger(kSection, kItemIndex, 0);
        const QModelIndex node = FSites->NodeAt(stored);
        if (stored < 0) {
            Select(QModelIndex());
        } else if (node.isValid()) {
            Select(node);
            SiteTree->scrollTo(node, QAbstractItemView::PositionAtTop);
        }
    }
    // Called directly, because Select() may not change the current index and then emits no signal.
    ShowSelection();
}

void TFTPSiteLSTWnd::AddSite(const QString &entryFile)
{
    // An invalid index from the model leaves the selection unchanged.
    const QModelIndex site = FSites->AddSite(entryFile);
    if (site.isValid())
        Select(site);
}

void TFTPSiteLSTWnd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placed after the base handler, so the tree fills on the first real show.
    BuildTree();
}

QModelIndex TFTPSiteLSTWnd::Selected() const
{
    const QModelIndexList rows = SiteTree->selectionModel()->selectedRows();
    // Single selection, so there is at most one row.
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

void TFTPSiteLSTWnd::Select(const QModelIndex &index)
{
    if (!index.isValid()) {
        SiteTree->selectionModel()->clear();
        return;
    }
    // Makes the index current and the only selection. When it differs from the current one,
    // currentChanged runs ShowSelection().
    SiteTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void TFTPSiteLSTWnd::ClearControls()
{
    for (QLineEdit *edit : {SiteDesc, SiteHost, SiteUser, SitePass, SiteRemoteDir, SiteLocalDir})
        edit->clear();
    // The line edits are emptied, but the port falls back to the record's default rather than to a
    // blank value.
    SitePort->setValue(TSiteRecord::DefaultPort);
}

void TFTPSiteLSTWnd::ShowSelection()
{
    // Ignored while adding or editing, so a selection signal cannot overwrite what is being typed.
    if (FMode != Browsing)
        return;
    ClearControls();
    const QModelIndex selected = Selected();
    if (FSites->Kind(selected) == TSiteList::SiteNode && selected.isValid()) {
        const TSiteRecord r = FSites->Record(selected);
        SiteDesc->setText(r.Description);
        SiteHost->setText(r.Host);
        SitePort->setValue(r.Port);
        SiteUser->setText(r.UserName);
        // Unscrambled with the same user name FieldsRecord() scrambles with.
        SitePass->setText(UnscramblePassword(r.Password, FUserName));
        SiteRemoteDir->setText(r.RemoteDir);
        SiteLocalDir->setText(r.LocalDir);
    }
    UpdateButtons();
}

void TFTPSiteLSTWnd::UpdateButtons()
{
    const QModelIndex selected = Selected();
    const bool browsing = FMode == Browsing;
    // Outside Browsing, or with nothing selected, every action below is disabled.
    const bool any = browsing && selected.isValid();
    const TSiteList::TKind kind = FSites->Kind(selected);
    const bool site = any && kind == TSiteList::SiteNode;
    // Any non-site node counts as a category here, the root included. With the root selected, Add
    // site, Add category, Delete category and Paste are on, but Edit is off, because Edit needs
    // CategoryNode.
    const bool category = any && kind != TSiteList::SiteNode;
    AddSiteAct->setEnabled(any);
    AddCategoryAct->setEnabled(any);
    EditSiteAct->setEnabled(site || (category && kind == TSiteList::CategoryNode));
    DeleteSiteAct->setEnabled(site);
    DeleteCategoryAct->setEnabled(category);
    ConnectBtn->setEnabled(site);
    CutAct->setEnabled(site);
    // Cut and undo cut fire dataChanged, which reruns this method, so Undo cut follows the grey
    // mark.
    UndoCutAct->setEnabled(site && FSites->IsCut(selected));
    PasteAct->setEnabled(category);
}

void TFTPSiteLSTWnd::UpdateCount()
{
    // One is taken from the model's node count. For example, 4 nodes show "3 items".
    CountLabel->setText(QString::number(FSites->NodeCount() - 1) + QStringLiteral(" items"));
}

void TFTPSiteLSTWnd::SetEnabledState(bool editing)
{
    for (QWidget *w : std::initializer_list<QWidget *>{SiteDesc, SiteHost, SitePort, SiteUser, SitePass, SiteRemoteDir,
                                                       SiteLocalDir, LocalDirBrowse, SaveBtn, CancelBtn})
        w->setEnabled(editing);
    // The tree and Close are off while editing, so neither the selection nor the dialog can change
    // before Save or Cancel.
    SiteTree->setEnabled(!editing);
    CloseBtn->setEnabled(!editing);
}

void TFTPSiteLSTWnd::EnterMode(TMode mode)
{
    FMode = mode;
    SetEnabledState(mode != Browsing);
    UpdateButtons();
}

void TFTPSiteLSTWnd::AddSiteClick()
{
    // The new site goes under the node selected now; SaveClick passes it to NewSite.
    if (FMode != Browsing || !Selected().isValid())
        return;
    EnterMode(Adding);
    ClearControls();
    // A new site starts with the downloads folder as its local directory.
    SiteLocalDir->setText(VelPaths::DownloadsDir());
    SiteDesc->setFocus();
}

void TFTPSiteLSTWnd::EditSiteClick()
{
    const QModelIndex selected = Selected();
    if (FMode != Browsing || !selected.isValid())
        return;
    // Categories are renamed in the tree itself instead of through the form.
    if (FSites->Kind(selected) == TSiteList::CategoryNode) {
        SiteTree->edit(selected);
        return;
    }
    // Root nodes are neither renamed nor edited.
    if (FSites->Kind(selected) != TSiteList::SiteNode)
        return;
    // The form keeps the values ShowSelection loaded; only the enabled state changes.
    EnterMode(Editing);
    SiteDesc->setFocus();
}

TSiteRecord TFTPSiteLSTWnd::FieldsRecord() const
{
    TSiteRecord r;
    r.Description = SiteDesc->text();
    // The host is trimmed here and in Host(), so stored and returned hosts match.
    r.Host = SiteHost->text().trimmed();
    r.Port = SitePort->value();
    r.UserName = SiteUser->text();
    // Stored scrambled; the form shows the plain text.
    r.Password = ScramblePassword(SitePass->text(), FUserName);
    r.RemoteDir = SiteRemoteDir->text();
    r.LocalDir = SiteLocalDir->text();
    return r;
}

bool TFTPSiteLSTWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {   // only the site fields are watched
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return and Enter are swallowed after saving; every other key passes through.
            SaveClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFTPSiteLSTWnd::SaveClick()
{
    if (FMode == Browsing)
        return;
    // Checks run in order, empty host then password length, and each one focuses its field and
    // stays in the current mode.
    const TSiteRecord r = FieldsRecord();
    if (r.Host.isEmpty()) {
        OnWarning(QStringLiteral("Host adress cannot be empty !"));
        SiteHost->setFocus();
        return;
    }
    // a cut scrambled password would read back as another password
    if (TSiteRecord::Cut(r.Password, TSiteRecord::ShortStringMax).size() < r.Password.toUtf8().size()) {
        OnWarning(QStringLiteral("The password is too long to be stored !"));
        SitePass->setFocus();
        return;
    }
    // When adding, this is the node the new site goes under; when editing, it is the site that is
    // replaced.
    QModelIndex site = Selected();
    if (FMode == Editing)
        FSites->SetRecord(site, r);
    else
        site = FSites->NewSite(site, r);
    // Browsing is set first so that ShowSelection() below reloads the form from the stored record.
    EnterMode(Browsing);
    // The parent is expanded so the saved site is visible.
    SiteTree->expand(site.parent());
    Select(site);
    ShowSelection();
}

void TFTPSiteLSTWnd::CancelClick()
{
    // Drops whatever was typed by reloading the form from the current selection.
    EnterMode(Browsing);
    ShowSelection();
}

void TFTPSiteLSTWnd::DeleteSiteClick()
{
    const QModelIndex site = Selected();
    if (FMode != Browsing || FSites->Kind(site) != TSiteList::SiteNode || !site.isValid())
        return;
    if (OnConfirm(QStringLiteral("Are you sure you want to delete selected site ?")))
        FSites->DeleteSite(site);
    // Runs whether or not the deletion was confirmed, so the form and buttons match the new
    // selection.
    ShowSelection();
}

void TFTPSiteLSTWnd::AddCategoryClick()
{
    // The target is whatever CategoryOf gives for the selection; an invalid result stops here.
    const QModelIndex target = FSites->CategoryOf(Selected());
    if (FMode != Browsing || !target.isValid())
        return;
    const std::optional<QString> name = OnAskText(QStringLiteral("New category"), QStringLiteral("Enter category name"));
    // A whitespace-only name is rejected, and the name is stored trimmed.
    if (!name || name->trimmed().isEmpty())
        return;
    const QModelIndex category = FSites->AddCategory(target, name->trimmed());
    if (!category.isValid()) {
        OnWarning(QStringLiteral("Unable to create category"));
        return;
    }
    SiteTree->expand(target);
    Select(category);
}

void TFTPSiteLSTWnd::DeleteCategoryClick()
{
    const QModelIndex category = Selected();
    if (FMode != Browsing || !category.isValid() || FSites->Kind(category) == TSiteList::SiteNode)
        return;
    // The root is refused with a warning, although UpdateButtons leaves this action enabled for
    // it.
    if (FSites->Kind(category) == TSiteList::RootNode) {
        OnWarning(QStringLiteral("You cannot delete root category !"));
        return;
    }
    if (!OnConfirm(QStringLiteral("Are you sure you want to move the category \"") + category.data().toString()
                   + QStringLiteral("\" and everything in it to the trash ?")))
        return;
    // Any result other than Deleted is reported as a warning.
    if (FSites->DeleteCategory(category) != TSiteList::Deleted)
        OnWarning(QStringLiteral("Unable to move the category to the trash"));
    ShowSelection();
}

void TFTPSiteLSTWnd::CutClick()
{
    // Only marks the site. The delegate greys it, and PasteClick moves marked sites.
    if (FMode == Browsing)
        FSites->SetCut(Selected(), true);
}

void TFTPSiteLSTWnd::UndoCutClick()
{
    if (FMode == Browsing)
        FSites->SetCut(Selected(), false);
}

void TFTPSiteLSTWnd::PasteClick()
{
    // the category's own row may change while sites above it leave
    const QPersistentModelIndex category = Selected();
    if (FMode != Browsing || FSites->Kind(category) == TSiteList::SiteNode)
        return;
    if (FSites->Paste(category))
        SiteTree->expand(category);
}

void TFTPSiteLSTWnd::BrowseLocalDir()
{
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Local directory"), SiteLocalDir->text());
    if (!dir.isEmpty())
        SiteLocalDir->setText(VelPaths::WithSlash(dir));
}

// These read the form fields, so the caller reads them after the dialog is accepted. Password()
// returns the plain text.
QString TFTPSiteLSTWnd::Host() const { return SiteHost->text().trimmed(); }
int TFTPSiteLSTWnd::Port() const { return SitePort->value(); }
QString TFTPSiteLSTWnd::UserName() const { return SiteUser->text(); }
QString TFTPSiteLSTWnd::Password() const { return SitePass->text(); }
QString TFTPSiteLSTWnd::RemoteDir() const { return SiteRemoteDir->text(); }
QString TFTPSiteLSTWnd::LocalDir() const { return SiteLocalDir->text(); }

void TFTPSiteLSTWnd::done(int result)
{
    // nothing leaves while a site is being added or edited
    if (FMode != Browsing)
        return;
    // Connect is refused unless a site is selected, so the dialog stays open.
    if (result == Accepted && FSites->Kind(Selected()) != TSiteList::SiteNode)
        return;
    if (FSettings) {
        TFormPlacement placement;
        placement.Rect = geometry();
        placement.Valid = true;
        placement.Write(*FSettings, kSection);
        // Paired with BuildTree's read of the same key, to select this node on the next open.
        FSettings->WriteInteger(kSection, kItemIndex, FSites->AbsoluteIndex(Selected()));
        // Writes the settings out immediately rather than leaving them in memory.
        FSettings->UpdateFile();
    }
    QDialog::done(result);
}

void TFTPSiteLSTWnd::closeEvent(QCloseEvent *event)
{
    if (FMode != Browsing) {
        // Closing the window is ignored while adding or editing; done() refuses the same way for
        // Escape and the buttons.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
