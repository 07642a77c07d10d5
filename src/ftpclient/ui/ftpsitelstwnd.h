#pragma once
#include <QDialog>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeView;
class TIniFile;
class TSiteList;
struct TSiteRecord;

// "FTP sites list": the user's FTP sites in categories. Opened modally by the windows that
// need a site; Connect (the dialog's Accepted result) hands the selected site back through
// Host() ... LocalDir(), the password in clear text. The window edits the site list and saves
// it when it is destroyed.
class TFTPSiteLSTWnd : public QDialog
{
    Q_OBJECT
public:
    // root: the storage root; userName: its user (the root's caption and the scrambler's key).
    // settings: velmdi.ini ([sitelist]); may be null.
    TFTPSiteLSTWnd(const QString &root, const QString &userName, TIniFile *settings, QWidget *parent = nullptr);
    // The storage root of the current user.
    explicit TFTPSiteLSTWnd(TIniFile *settings, QWidget *parent = nullptr);
    ~TFTPSiteLSTWnd() override;

    // Builds the tree, imports the entry files and restores the selection; the first show
    // does it when nobody did before.
    void BuildTree();
    // Imports one entry file (see TSiteList::AddSite).
    void AddSite(const QString &entryFile);
    void ClearControls();
    // editing: the site fields, Save and Cancel are usable and the tree and the rest are not.
    void SetEnabledState(bool editing);

    // The selected site as the fields show it.
    QString Host() const;
    int Port() const;
    QString UserName() const;
    QString Password() const;
    QString RemoteDir() const;
    QString LocalDir() const;

    TSiteList *Sites() const { return FSites; }
    QTreeView *Tree() const { return SiteTree; }

    // The commands of the toolbar, the pop-up menu and the buttons.
    void AddSiteClick();
    void EditSiteClick();
    void DeleteSiteClick();
    void AddCategoryClick();
    void DeleteCategoryClick();
    void CutClick();
    void PasteClick();
    void UndoCutClick();
    void SaveClick();
    void CancelClick();

    // Seams for the questions, so tests answer them.
    std::function<bool(const QString &text)> OnConfirm;
    std::function<void(const QString &text)> OnWarning;
    std::function<std::optional<QString>(const QString &caption, const QString &prompt)> OnAskText;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum TMode { Browsing, Adding, Editing };
    void CreateActions();
    QWidget *CreateFields();
    QModelIndex Selected() const;
    void Select(const QModelIndex &index);
    void ShowSelection();
    void UpdateButtons();
    void UpdateCount();
    void EnterMode(TMode mode);
    void BrowseLocalDir();
    TSiteRecord FieldsRecord() const;

    TIniFile *FSettings;
    QString FUserName;
    TSiteList *FSites;
    TMode FMode = Browsing;
    bool FBuilt = false;

    QTreeView *SiteTree = nullptr;
    QLabel *FUpdating = nullptr;
    QLabel *CountLabel = nullptr;
    QLineEdit *SiteDesc = nullptr;
    QLineEdit *SiteHost = nullptr;
    QSpinBox *SitePort = nullptr;
    QLineEdit *SiteUser = nullptr;
    QLineEdit *SitePass = nullptr;
    QLineEdit *SiteRemoteDir = nullptr;
    QLineEdit *SiteLocalDir = nullptr;
    QToolButton *LocalDirBrowse = nullptr;
    QPushButton *SaveBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *ConnectBtn = nullptr;
    QPushButton *CloseBtn = nullptr;
    QAction *AddSiteAct = nullptr;
    QAction *EditSiteAct = nullptr;
    QAction *DeleteSiteAct = nullptr;
    QAction *AddCategoryAct = nullptr;
    QAction *DeleteCategoryAct = nullptr;
    QAction *CutAct = nullptr;
    QAction *PasteAct = nullptr;
    QAction *UndoCutAct = nullptr;
};
