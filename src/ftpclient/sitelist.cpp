/*
 * Presents the stored FTP sites as a Qt item model over a tree of TNode objects. FTop is an
 * invisible holder whose only child is the root node; categories below it mirror directories under
 * FRoot, and each category's sites come from its sites.dir. Model indexes carry the node pointer,
 * and a node's row is found by searching its parent's children. Site edits set FModified and reach
 * disk in Save, while category changes touch disk at once; drag and drop addresses nodes by their
 * position in tree order.
 */
#include "ftpclient/sitelist.h"

#include "platform/privatefiles.h"
#include "ftpclient/siteentry.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QStandardPaths>
#include <functional>

// Each node owns its children through unique_ptr; Parent is a plain back-pointer, null only for
// FTop.
struct TSiteList::TNode
{
    TKind Kind = CategoryNode;
    QString Name;          // a category's directory name
    TSiteRecord Record;    // a site's record
    bool Cut = false;
    TNode *Parent = nullptr;
    std::vector<std::unique_ptr<TNode>> Children;

    // A linear search of the siblings; it needs a parent, so it is never reached for FTop, which
    // IndexOf excludes.
    int Row() const
    {
        const auto &siblings = Parent->Children;
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == this)
                return int(i);
        return -1;
    }
    TNode *Add(std::unique_ptr<TNode> child)
    {
        child->Parent = this;
        Children.push_back(std::move(child));
        // The pointer stays valid when the vector grows, since only the unique_ptr moves, not the
        // node.
        return Children.back().get();
    }
    // The root counts as a category, so sites can be added to it or dropped on it.
    bool IsCategory() const { return Kind != SiteNode; }
};

namespace {

// One directory name: nothing that reaches elsewhere in the file system.
bool PlainDirName(const QString &name)
{
    // Example: "a/b" and ".." are refused, "a b" passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar());
}

// Visits node and everything below it in tree order; stops when visit returns false.
template <class TNodeT, class F> bool Walk(TNodeT *node, F &&visit)
{
    // Pre-order; a false at any depth is passed up through every level, so the whole walk ends at
    // once.
    if (!visit(node))
        return false;
    for (const auto &child : node->Children)
        if (!Walk(static_cast<TNodeT *>(child.get()), visit))
            return false;
    return true;
}

} // namespace

TSiteList::TSiteList(const QString &root, const QString &userName, QObject *parent)
    : QAbstractItemModel(parent), FRoot(root), FUserName(userName), FTop(std::make_unique<TNode>())
{
    // The root sits at row 0 under the invalid index, which RootIndex and index(0, 0) rely on.
    auto rootNode = std::make_unique<TNode>();
    rootNode->Kind = RootNode;
    FTop->Add(std::move(rootNode));
}

TSiteList::~TSiteList() = default;

QStringList TSiteList::ListDirs()
{
    // The tree is rebuilt from scratch inside a model reset, so views drop every old index;
    // entries are sorted only after the whole walk.
    beginResetModel();
    TNode *rootNode = FTop->Children.front().get();
    rootNode->Children.clear();
    QStringList entries;
    ListDirs(rootNode, FRoot, entries);
    endResetModel();
    entries.sort();
    return entries;
}

void TSiteList::ListDirs(TNode *node, const QString &dir, QStringList &entries)
{
    // Sites are added before subdirectories, so within each category the sites come first, in file
    // order.
    for (const TSiteRecord &record : TSiteRecord::ReadFile(dir + QLatin1Char('/') + QLatin1String(SitesFile))) {
        if (record.Host.isEmpty())
            continue;
        auto site = std::make_unique<TNode>();
        site->Kind = SiteNode;
        site->Record = record;
        node->Add(std::move(site));
    }
    // links are not followed: a link back up would never end
    const QFileInfoList list = QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden
                                                           | QDir::NoSymLinks,
                                                       QDir::Name);
    for (const QFileInfo &info : list) {
        // Entry files are collected from every category and matched on ".ent" in any case; hidden
        // files and directories are included.
        if (info.isFile() && info.fileName().toUpper().endsWith(QLatin1String(".ENT"))) {
            entries << info.filePath();
        } else if (info.isDir()) {
            auto category = std::make_unique<TNode>();
            category->Name = info.fileName();
            // Add returns the new node, so the recursion fills it; subdirectories arrive in name
            // order.
            ListDirs(node->Add(std::move(category)), info.filePath(), entries);
        }
    }
}

QModelIndex TSiteList::AddSite(const QString &entryFile)
{
    const TSiteEntry entry = TSiteEntry::Read(entryFile);
    QModelIndex site;
    if (!entry.Host.isEmpty()) {
        site = FindHost(entry.Host);
        // A matched site keeps its other fields, such as its description, and takes only the
        // entry's host, port, user, password and remote directory.
        TSiteRecord record = site.isValid() ? Record(site) : TSiteRecord();
        record.Host = entry.Host;
        record.Port = entry.RemotePort;
        record.UserName = entry.UserName;
        record.Password = entry.Password;
        record.RemoteDir = entry.InitialFolder;
        record.LocalDir.clear();
        if (site.isValid())
            SetRecord(site, record);
        else
            site = NewSite(RootIndex(), record);
    }
    // Removed in every case, including when no host was named.
    QFile::remove(entryFile);
    return site;
}

QModelIndex TSiteList::RootIndex() const
{
    return index(0, 0);
}

TSiteList::TNode *TSiteList::Node(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TNode *>(index.internalPointer()) : nullptr;
}

QModelIndex TSiteList::IndexOf(const TNode *node) const
{
    // FTop and null both map to the invalid index, the one that index() and rowCount() read as
    // FTop.
    if (!node || node == FTop.get())
        return {};
    return createIndex(node->Row(), 0, const_cast<TNode *>(node));
}

TSiteList::TKind TSiteList::Kind(const QModelIndex &index) const
{
    const TNode *node = Node(index);
    return node ? node->Kind : RootNode;
}

QModelIndex TSiteList::CategoryOf(const QModelIndex &index) const
{
    const TNode *node = Node(index);
    if (!node)
        return {};
    return node->IsCategory() ? index : IndexOf(node->Parent);
}

QModelIndex TSiteList::FindHost(const QString &host) const
{
    const QString wanted = host.toUpper();
    const TNode *found = nullptr;
    // The walk starts at FTop and stops on the first match, so among sites with the same host the
    // one earliest in tree order wins.
    Walk(static_cast<const TNode *>(FTop.get()), [&](const TNode *node) {
        if (node->Kind == SiteNode && node->Record.Host.toUpper() == wanted)
            found = node;
        return !found;
    });
    return IndexOf(found);
}

TSiteRecord TSiteList::Record(const QModelIndex &site) const
{
    const TNode *node = Node(site);
    return node && node->Kind == SiteNode ? node->Record : TSiteRecord();
}

void TSiteList::SetRecord(const QModelIndex &site, const TSiteRecord &record)
{
    TNode *node = Node(site);
    if (!node || node->Kind != SiteNode)
        return;
    node->Record = record;
    // Any record change marks the list for Save; the view repaints that one row.
    FModified = true;
    emit dataChanged(IndexOf(node), IndexOf(node));
}

QModelIndex TSiteList::NewSite(const QModelIndex &at, const TSiteRecord &record)
{
    // at may be a category or a site; for a site, its own category takes the new site, after all
    // existing children.
    TNode *category = Node(CategoryOf(at));
    if (!category)
        return {};
    const QModelIndex parent = IndexOf(category);
    const int row = int(category->Children.size());
    beginInsertRows(parent, row, row);
    auto site = std::make_unique<TNode>();
    site->Kind = SiteNode;
    site->Record = record;
    category->Add(std::move(site));
    endInsertRows();
    FModified = true;
    return index(row, 0, parent);
}

void TSiteList::DeleteSite(const QModelIndex &site)
{
    TNode *node = Node(site);
    if (!node || node->Kind != SiteNode)
        return;
    const int row = node->Row();
    beginRemoveRows(IndexOf(node->Parent), row, row);
    // Erasing the unique_ptr destroys the node, so site and node are stale afterwards; the
    // bracketing lets views drop the row.
    node->Parent->Children.erase(node->Parent->Children.begin() + row);
    endRemoveRows();
    FModified = true;
}

QString TSiteList::DirOf(const TNode *category) const
{
    QStringList names;
    // Collects category names up to the root node, where the loop stops; the root itself gives
    // FRoot. Example: root, then "a", then "b" gives FRoot + "/a/b".
    for (const TNode *node = category; node && node->Kind == CategoryNode; node = node->Parent)
        names.prepend(node->Name);
    QString dir = FRoot;
    for (const QString &name : names)
        dir += QLatin1Char('/') + name;
    return dir;
}

QString TSiteList::ReturnFullPath(const QModelIndex &index) const
{
    const TNode *category = Node(CategoryOf(index));
    return category ? DirOf(category) + QLatin1Char('/') : QString();
}

QModelIndex TSiteList::AddCategory(const QModelIndex &at, const QString &name)
{
    TNode *target = Node(CategoryOf(at));
    if (!target || !PlainDirName(name))
        return {};
    const QString dir = DirOf(target) + QLatin1Char('/') + name;
    // MakePath first ensures the parent directory exists, for instance a storage root not yet on
    // disk; a path already taken by any file or directory is refused.
    if (QFileInfo::exists(dir) || !PrivateFiles::MakePath(DirOf(target)) || !QDir().mkdir(dir, PrivateFiles::DirMode))
        return {};
    const QModelIndex parent = IndexOf(target);
    const int row = int(target->Children.size());
    beginInsertRows(parent, row, row);
    auto category = std::make_unique<TNode>();
    category->Name = name;
    target->Add(std::move(category));
    endInsertRows();
    return index(row, 0, parent);
}

TSiteList::TDeleteResult TSiteList::DeleteCategory(const QModelIndex &category)
{
    TNode *node = Node(category);
    // An invalid index also gives RootRefused; a site gives NotDeleted.
    if (!node || node->Kind == RootNode)
        return RootRefused;
    if (node->Kind != CategoryNode)
        return NotDeleted;
    const QString dir = DirOf(node);
    // Without the data directory the trash cannot be set up there, and the move would land
    // relative to the working directory instead.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // The move's own result is not used; whether the directory is still there decides. The
    // sites.dir files inside leave with the directory.
    QFile::moveToTrash(dir);
    if (QFileInfo::exists(dir))
        return NotDeleted;
    const int row = node->Row();
    beginRemoveRows(IndexOf(node->Parent), row, row);
    node->Parent->Children.erase(node->Parent->Children.begin() + row);
    endRemoveRows();
    return Deleted;
}

bool TSiteList::RenameCategory(const QModelIndex &category, const QString &name)
{
    TNode *node = Node(category);
    if (!node || node->Kind != CategoryNode || !PlainDirName(name))
        return false;
    if (name == node->Name)
        return true;
    const QString from = DirOf(node);
    // The sibling in the same parent directory: FRoot/a renamed to "b" goes to FRoot/b.
    const QString to = QFileInfo(from).path() + QLatin1Char('/') + name;
    // rename() would replace an empty directory of that name
    if (QFileInfo::exists(to) || !QDir().rename(from, to))
        return false;
    node->Name = name;
    emit dataChanged(IndexOf(node), IndexOf(node));
    return true;
}

void TSiteList::SetCut(const QModelIndex &site, bool cut)
{
    TNode *node = Node(site);
    // Nothing is emitted when the flag is unchanged, and a change signals only CutRole.
    if (!node || node->Kind != SiteNode || node->Cut == cut)
        return;
    node->Cut = cut;
    emit dataChanged(IndexOf(node), IndexOf(node), {CutRole});
}

bool TSiteList::IsCut(const QModelIndex &index) const
{
    const TNode *node = Node(index);
    return node && node->Cut;
}

bool TSiteList::Paste(const QModelIndex &category)
{
    if (!Node(category) || !Node(category)->IsCategory())
        return false;
    QList<TNode *> marked;
    // Marked nodes are collected first, since moving while walking would change the child vectors
    // being iterated; their tree order also fixes their order at the target's end.
    Walk(FTop.get(), [&](TNode *node) {
        if (node->Cut)
            marked << node;
        return true;
    });
    for (TNode *node : marked) {
        MoveSite(IndexOf(node), category);
        // IndexOf gives the row the node has after the move; the index built before it is no
        // longer current.
        SetCut(IndexOf(node), false);
    }
    if (!marked.isEmpty())
        FModified = true;
    return !marked.isEmpty();
}

bool TSiteList::MoveSite(const QModelIndex &site, const QModelIndex &category)
{
    TNode *node = Node(site);
    TNode *target = Node(category);
    if (!node || node->Kind != SiteNode || !target || !target->IsCategory())
        return false;
    const int from = node->Row();
    const int to = int(target->Children.size());
    // Qt refuses a move onto the same place, so a site that is already last reports success here
    // instead of failing.
    if (node->Parent == target && from == to - 1)
        return true;   // already the last child
    // indexes held by callers may be stale after earlier moves: the nodes say where things are
    if (!beginMoveRows(IndexOf(node->Parent), from, from, IndexOf(target), to))
        return false;
    // Taken out before the erase so the node survives; the erase then removes only the empty slot.
    std::unique_ptr<TNode> moving = std::move(node->Parent->Children[size_t(from)]);
    node->Parent->Children.erase(node->Parent->Children.begin() + from);
    target->Add(std::move(moving));
    endMoveRows();
    FModified = true;
    return true;
}

int TSiteList::AbsoluteIndex(const QModelIndex &index) const
{
    const TNode *wanted = Node(index);
    if (!wanted)
        return -1;
    int position = -1, found = -1;
    // Counting starts at the root node, not FTop, so the root is 0. Example: a root holding site
    // s1, then category c with site s2, gives s1 1, c 2, s2 3.
    Walk(static_cast<const TNode *>(FTop->Children.front().get()), [&](const TNode *node) {
        ++position;
        if (node == wanted)
            found = position;
        return found < 0;
    });
    return found;
}

QModelIndex TSiteList::NodeAt(int absoluteIndex) const
{
    if (absoluteIndex < 0)
        return {};
    int position = -1;
    const TNode *found = nullptr;
    Walk(static_cast<const TNode *>(FTop->Children.front().get()), [&](const TNode *node) {
        // Uses the same numbering as AbsoluteIndex; a number past the last node gives the invalid
        // index.
        if (++position == absoluteIndex)
            found = node;
        return !found;
    });
    return IndexOf(found);
}

int TSiteList::NodeCount() const
{
    int count = 0;
    // The lambda always returns true, so the walk counts the root and every node below it.
    Walk(static_cast<const TNode *>(FTop->Children.front().get()), [&](const TNode *) { return ++count > 0; });
    return count;
}

void TSiteList::Save()
{
    if (!FModified)
        return;
    // Every category's file is rewritten whole: one that lost all its sites ends up empty.
    std::vector<std::pair<QString, QList<TSiteRecord>>> files;
    // Each category, including the root and empty ones, gets an entry with its directory and its
    // sites in child order; subcategories are recursed into.
    std::function<void(const TNode *)> collect = [&](const TNode *category) {
        files.emplace_back(DirOf(category), QList<TSiteRecord>());
        const size_t mine = files.size() - 1;
        for (const auto &child : category->Children) {
            if (child->Kind == SiteNode)
                files[mine].second << child->Record;
            else
                collect(child.get());
        }
    };
    collect(FTop->Children.front().get());
    for (const auto &[dir, records] : files)
        if (PrivateFiles::MakePath(dir))
            TSiteRecord::WriteFile(dir + QLatin1Char('/') + QLatin1String(SitesFile), records);
    FModified = false;
}

QModelIndex TSiteList::index(int row, int column, const QModelIndex &parent) const
{
    // The invalid parent stands for FTop, so the top level holds only the root node.
    const TNode *node = parent.isValid() ? Node(parent) : FTop.get();
    if (column != 0 || row < 0 || size_t(row) >= node->Children.size())
        return {};
    return createIndex(row, 0, node->Children[size_t(row)].get());
}

QModelIndex TSiteList::parent(const QModelIndex &child) const
{
    const TNode *node = Node(child);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TSiteList::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children; an index in any other column counts none.
    if (parent.column() > 0)
        return 0;
    const TNode *node = parent.isValid() ? Node(parent) : FTop.get();
    return int(node->Children.size());
}

int TSiteList::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TSiteList::data(const QModelIndex &index, int role) const
{
    const TNode *node = Node(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The root's caption names the user; a site shows its description, or its host when the
        // description is empty.
        if (node->Kind == RootNode)
            return QStringLiteral("FTP sites for ") + FUserName;
        if (node->Kind == CategoryNode)
            return node->Name;
        return node->Record.Description.isEmpty() ? node->Record.Host : node->Record.Description;
    case KindRole:
        return int(node->Kind);
    case CutRole:
        return node->Cut;
    default:
        return {};
    }
}

bool TSiteList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the edit role renames; RenameCategory refuses sites and the root, which flags also
    // leaves non-editable.
    return role == Qt::EditRole && RenameCategory(index, value.toString());
}

Qt::ItemFlags TSiteList::flags(const QModelIndex &index) const
{
    const TNode *node = Node(index);
    if (!node)
        return Qt::NoItemFlags;
    // The root and categories accept drops, only sites can be dragged, and only categories can be
    // renamed in place.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->Kind == CategoryNode)
        f |= Qt::ItemIsEditable;
    if (node->IsCategory())
        f |= Qt::ItemIsDropEnabled;
    else
        f |= Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    return f;
}

QStringList TSiteList::mimeTypes() const
{
    return {QLatin1String(MimeType)};
}

QMimeData *TSiteList::mimeData(const QModelIndexList &indexes) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Only sites are written, each as a qint32 tree-order position; these stay meaningful only
    // while the tree does not change between drag and drop.
    for (const QModelIndex &index : indexes)
        if (Kind(index) == SiteNode)
            out << qint32(AbsoluteIndex(index));
    auto *data = new QMimeData;
    data->setData(QLatin1String(MimeType), bytes);
    return data;
}

QList<TSiteList::TNode *> TSiteList::DraggedSites(const QMimeData *data) const
{
    QList<TNode *> sites;
    if (!data)
        return sites;
    QDataStream in(data->data(QLatin1String(MimeType)));
    qint32 position = 0;
    // positions are looked up before anything moves
    while (!in.atEnd()) {
        in >> position;
        // The status is checked after the lookup, so a failed read ends the loop before its node
        // is used.
        TNode *node = Node(NodeAt(position));
        if (in.status() != QDataStream::Ok)
            break;
        if (node && node->Kind == SiteNode && !sites.contains(node))
            sites << node;
    }
    return sites;
}

bool TSiteList::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &parent) const
{
    const TNode *target = Node(parent);
    // row and column are ignored: a drop on any category appends there, and it is accepted only
    // when at least one site is carried.
    return action == Qt::MoveAction && target && target->IsCategory() && !DraggedSites(data).isEmpty();
}

bool TSiteList::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // The node list is fixed before any move, and IndexOf gives each node's row as earlier moves
    // have left it.
    for (TNode *node : DraggedSites(data))
        MoveSite(IndexOf(node), parent);
    FModified = true;
    // After a move the view asks the model to remove the dragged rows: they have moved
    // already, so removeRows stays the base class's refusal.
    return true;
}

Qt::DropActions TSiteList::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions TSiteList::supportedDragActions() const
{
    return Qt::MoveAction;
}
