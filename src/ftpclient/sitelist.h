#pragma once
#include "ftpclient/siterecord.h"

#include <QAbstractItemModel>
#include <memory>
#include <vector>

// The user's FTP sites as a tree: the root (the storage root, the top category), categories
// (the directories below it, to any depth) and sites (the records of each category's
// sites.dir). The site list window shows and edits it; every change of the tree or the disk
// happens here. Changes of sites stay in memory until Save(); categories are made, renamed
// and moved to the trash on disk at once.
class TSiteList : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum TKind { RootNode, CategoryNode, SiteNode };
    enum TRole { KindRole = Qt::UserRole + 1, CutRole };
    static constexpr char SitesFile[] = "sites.dir";
    static constexpr char MimeType[] = "application/x-velmora-site-nodes";

    // root: the storage root; userName: shown in the root's caption.
    TSiteList(const QString &root, const QString &userName, QObject *parent = nullptr);
    ~TSiteList() override;

    // Builds the tree from the disk (records with an empty host are left out) and returns the
    // entry files (".ent") found on the way, full paths, sorted.
    QStringList ListDirs();
    // Imports one entry file and deletes it: a site with the same host (compared without
    // case) takes the entry's port, user name, password and remote directory and loses its
    // local directory; another host becomes a new site of the root without description. An
    // entry that names no host adds nothing. The site's index, or an invalid one.
    QModelIndex AddSite(const QString &entryFile);

    QModelIndex RootIndex() const;
    // An invalid index reads as the root: callers that act on a node check it is valid.
    TKind Kind(const QModelIndex &index) const;
    // The category itself, or the category a site belongs to.
    QModelIndex CategoryOf(const QModelIndex &index) const;
    // The first site whose host equals host without regard to case.
    QModelIndex FindHost(const QString &host) const;

    TSiteRecord Record(const QModelIndex &site) const;
    void SetRecord(const QModelIndex &site, const TSiteRecord &record);
    // Appends a site as the last child of the category of at; its index.
    QModelIndex NewSite(const QModelIndex &at, const TSiteRecord &record);
    void DeleteSite(const QModelIndex &site);

    // Makes the directory of a new category under the category of at; an invalid index when
    // the name is not one plain directory name or the directory cannot be made.
    QModelIndex AddCategory(const QModelIndex &at, const QString &name);
    enum TDeleteResult { Deleted, NotDeleted, RootRefused };
    // Moves the category's directory to the desktop's trash and drops its branch.
    TDeleteResult DeleteCategory(const QModelIndex &category);
    // Renames the category's directory; false (the old name stays) when the move fails.
    bool RenameCategory(const QModelIndex &category, const QString &name);

    // Cut marks sites; Paste moves every marked site to the end of a category.
    void SetCut(const QModelIndex &site, bool cut);
    bool IsCut(const QModelIndex &index) const;
    bool Paste(const QModelIndex &category);
    // Moves a site to the end of a category; false when nothing moved.
    bool MoveSite(const QModelIndex &site, const QModelIndex &category);

    // The directory of the category (of a site: of its category), ending in "/".
    QString ReturnFullPath(const QModelIndex &index) const;

    // Position in tree order (every parent before its children), the root being 0; -1 for none.
    int AbsoluteIndex(const QModelIndex &index) const;
    QModelIndex NodeAt(int absoluteIndex) const;
    int NodeCount() const;

    bool Modified() const { return FModified; }
    // Writes every category's sites.dir when anything changed; files that cannot be written
    // are skipped.
    void Save();

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct TNode;
    TNode *Node(const QModelIndex &index) const;
    QModelIndex IndexOf(const TNode *node) const;
    void ListDirs(TNode *node, const QString &dir, QStringList &entries);
    QString DirOf(const TNode *category) const;
    QList<TNode *> DraggedSites(const QMimeData *data) const;

    QString FRoot;
    QString FUserName;
    std::unique_ptr<TNode> FTop;   // holds the root node as its only child
    bool FModified = false;
};
