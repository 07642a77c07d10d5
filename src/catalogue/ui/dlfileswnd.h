#pragma once
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TDlFilesModel;
class TDlPreview;
class TVELdlfiles;
struct TDlScanResult;

// "Files downloaded by VEL": the categories of the catalogue as a folder tree, the files of the
// chosen one with a preview, and what can be done with them (open, show the folder, trash,
// move, move to another category, mark by wildcard). There is one at most: Instance() makes
// it or brings it to the front. It frees itself when closed.
class Tdlfileswnd : public QWidget
{
    Q_OBJECT
public:
    explicit Tdlfileswnd(QWidget *parent = nullptr);
    ~Tdlfileswnd() override;

    // The window, made when none exists, shown restored and in front.
    static Tdlfileswnd *Instance();

    static constexpr int CategoryDelayMs = 700;

    // Questions to the user; tests answer them. Ask: Yes/No; AskText: the text, empty when
    // cancelled; AskDirectory: the folder, empty when cancelled.
    std::function<bool(const QString &question)> Ask;
    std::function<QString(const QString &title, const QString &prompt, const QString &text)> AskText;
    std::function<QString(const QString &prompt, const QString &start)> AskDirectory;
    std::function<void(const QString &text)> Warn;
    // Opens a file or folder with the desktop's default program.
    std::function<void(const QString &path)> OnOpen;

    TVELdlfiles *Catalogue() const { return FCatalogue; }
    TDlFilesModel *Model() const { return FModel; }
    TDlPreview *Preview() const { return FPreview; }
    QTreeView *FileList() const { return FileListView1; }
    QTreeWidget *CategoryTree() const { return Categories; }
    QString CurrentCategory() const { return FCurrent; }
    QString StatusText(int panel) const;
    QString MemoText() const;

    // Shows the category in dir (the root when empty) now.
    void ShowCategory(const QString &dir);
    void SelectCategory(const QString &dir);

    void ExecuteFiles();
    void OpenTargetFolders();
    void DeleteFiles();
    void MoveFiles();
    void ChangeCategory();
    void ChangeCategoryOk();
    void ChangeCategoryCancel();
    void MarkByWildcard(bool mark);
    void InvertSelection();
    void NewCategory();
    void DeleteCategory();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateActions();
    void FillTree();
    QString SelectedFolder() const;
    QList<int> SelectedRows() const;
    void CatalogueBegin();
    void CatalogueProgress(int done, int total, const QList<TDlScanResult> &batch);
    void CatalogueDone();
    void UpdateTotals();
    void SelectionChanged();
    void CurrentChanged();
    void UpdateOk();
    void RenameCategory(QTreeWidgetItem *item);
    void RestoreSettings();
    void SaveSettings();
    // Runs work with the preview off, so no file being changed is held open by it.
    void WithoutPreview(const std::function<void()> &work);

    TVELdlfiles *FCatalogue;
    TDlFilesModel *FModel;
    QString FRoot;
    QString FCurrent;
    bool FChoosing = false;   // a target category is being chosen
    bool FFilling = false;

    QTreeWidget *Categories;
    QWidget *Panel1;
    QPushButton *OkBtn;
    QTreeView *FileListView1;
    QPlainTextEdit *EntryInfo;
    QCheckBox *ShowViewer;
    TDlPreview *FPreview;
    QSplitter *FSplitter, *FRightSplitter;
    QLabel *FPanel0, *FPanel1;
    QProgressBar *FGauge;
    QTimer *FCategoryTimer;
    QAction *NewCategory1, *DeleteCategory1;
};
