#pragma once
#include "queue/clipboardmonitor.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QModelIndex;
class QSpinBox;
class QSplitter;
class QToolBar;
class QToolButton;
class QTimer;
class QTreeView;
class QUrl;
class TADDurlForm;
class TColumnWidths;
class TAddUlWnd;
class TIniFile;
class TQueue;
class TQueueEngine;
class TQueueLogModel;
class TQueueModel;

// The download queue window: the job list, the queue log, the toolbar and the queue menu over
// the queue and its engine. It decides nothing itself; every command goes to TQueueEngine.
class TQueueWnd : public QWidget
{
    Q_OBJECT
public:
    // The window makes the log model the queue's log. settings: velmdi.ini; may be null.
    TQueueWnd(TQueue *queue, TQueueEngine *engine, TIniFile *settings, QWidget *parent = nullptr);
    ~TQueueWnd() override;

    static constexpr int SizeColumnsDelayMs = 250;

    // [Queue] and [log]: restores the monitor, the limits, column widths and the list height,
    // lets the engine read its settings and starts it.
    void RestorePlacement();
    // A further toolbar under the main one (the empty-queue controls).
    void AddToolbar(QWidget *bar);
    void SavePlacement();

    TQueueLogModel *LogModel() const { return FLogModel; }

    // "New action" > "&Download" (url: filled in, from the URL drop window), and the editor for
    // one download job.
    void NewDownload(const QString &url = QString());
    // The new-download dialog for what another program offers (the browser): its URLs, the
    // page as referrer and a description filled in.
    void OfferDownload(const QStringList &urls, const QString &referrer, const QString &description);
    void EditDownload(int row);
    // The steps after OK in the add-download dialog (also for the URL drop window).
    void AddFromForm(TADDurlForm &form);
    void ModifyURLSettings(const TADDurlForm &form);
    // "New action" > "&Upload", and the editor for one upload job.
    void NewUpload();
    void EditUpload(int row);

    bool ClipboardMonitor() const { return FClipMonitor.Enabled(); }
    void SetClipboardMonitor(bool on);
    // What the clipboard monitor takes as already seen (the log viewer's copy).
    void SetLastClipboardText(const QString &text) { FClipMonitor.SetLastClipboardText(text); }
    void clipmonbuttonClick();
    // The daily time window: the dialog, and on OK the engine's window and the button's state.
    void ToolButton7Click();
    // text: the clipboard's text, nothing when it holds none.
    void ClipViewChange(const std::optional<QString> &text);

    void gobuttonClick(Qt::KeyboardModifiers modifiers);
    void UpbtnClick();
    void DownBtnClick();
    void DeleteClick();
    // Selections are told in the queue's rows (the list may lag behind the queue for a frame).
    QList<int> SelectedRows() const;
    // The first selected rows in order, at most limit of them.
    QList<int> FirstSelectedRows(int limit) const;
    void SelectRow(int queueRow);
    // The tray hint: the selected file and its progress, empty when nothing is selected.
    QString SelectedItemHint() const;

    // Seams for the dialogs, so tests answer them: runs a dialog modally, asks a yes/no question.
    std::function<int(TADDurlForm &)> OnExecForm;
    std::function<int(TAddUlWnd &)> OnExecUpload;
    std::function<bool(const QString &text)> OnConfirm;
    // Commands carried out by other windows; their menu items stay disabled while unset.
    std::function<void(int tag, const QStringList &lines)> OnViewLog;
    // Opens a file or folder with the desktop's handler.
    std::function<void(const QUrl &url)> OnOpenUrl;

signals:
    // Main status panels 0 ("<n> item(s) in queue") and 1 ("<n> active download(s)").
    void OnStatusText(int panel, const QString &text);
    // The main window's "Monitor clibpoard" check mark follows this.
    void OnClipboardMonitorChanged(bool on);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateActions();
    void CreateToolbar();
    void UpdateButtons();
    void UpdateGoButton(Qt::KeyboardModifiers modifiers);
    void QueueMenuPopup(const QPoint &pos);
    void QueueClicked(const QModelIndex &index);
    void LogActivated(const QModelIndex &index);
    void ViewLogClick();
    // The local file of the one selected download; empty for none, several or an upload.
    QString SelectedLocalFile() const;
    void OpenSelected(bool folder);
    void CopyUrlClick();
    void FindClick();
    void EditClick();
    void ImportClick();
    void SizeColumns();
    void SizeColumnsLater();
    void UpdateButtonsLater();
    bool Autosizing() const;
    bool StoredWidths() const;
    std::unique_ptr<TADDurlForm> NewForm();
    int ExecForm(TADDurlForm &form);

    TQueue *FQueue;
    TQueueEngine *FEngine;
    TIniFile *FSettings;
    TQueueModel *FModel;
    TQueueLogModel *FLogModel;
    TClipboardMonitor FClipMonitor;

    QToolBar *MainToolbar = nullptr;
    QToolButton *gobutton = nullptr;
    QToolButton *Upbtn = nullptr;
    QToolButton *DownBtn = nullptr;
    QToolButton *clipmonbutton = nullptr;
    QToolButton *ToolButton7 = nullptr;
    QSpinBox *DlActive = nullptr;
    QSpinBox *MaxCon = nullptr;
    QSplitter *FSplitter = nullptr;
    QTimer *FSizeTimer = nullptr;
    bool FButtonsPending = false;
    bool FShrinkColumns = false;   // rows came or went since the columns were last sized
    bool FLogAtEnd = true;         // the log was scrolled to its end before new lines came
    int FTopJob = -1;              // while rows go: the queue row of the first job in sight that stays
    QTreeView *Queue = nullptr;
    QTreeView *Log = nullptr;
    std::unique_ptr<TColumnWidths> FQueueWidths, FLogWidths;
    QMenu *QueueMenu = nullptr;
    QMenu *LogMenu = nullptr;
    QAction *DeleteAct = nullptr;
    QAction *StartPauseAct = nullptr;
    QAction *OpenFileAct = nullptr;
    QAction *OpenFolderAct = nullptr;
    QAction *CopyUrlAct = nullptr;
    QAction *MoveUpAct = nullptr;
    QAction *MoveDownAct = nullptr;
    QAction *NewDownloadAct = nullptr;
    QAction *NewUploadAct = nullptr;
    QAction *ImportAct = nullptr;
    QAction *EditAct = nullptr;
    QAction *ViewLogAct = nullptr;
    QAction *MoveActiveAct = nullptr;
    QAction *FindAct = nullptr;
    QString FFindText;
};
