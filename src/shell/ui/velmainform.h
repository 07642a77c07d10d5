#pragma once
#include "shell/hourlychime.h"
#include "shell/metergauge.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class TIniFile;
class TLogForm;
class TdropurlWnd;
class TQueuePort;
class TSharedMemory;

// The MDI frame: menus, toolbar with meter and clock, status bar, tray icon, the stored settings
// of [mainwnd], start-up after the window is shown and the close sequence. Windows that live in
// other folders come in through Hooks, so the frame runs before they exist.
class TVELMainForm : public QMainWindow
{
    Q_OBJECT
public:
    struct THooks
    {
        // The download queue's MDI child; without it a placeholder that never writes the session.
        std::function<std::unique_ptr<TQueuePort>(TVELMainForm *)> CreateQueueWindow;
        // A new FTP client window (an MDI child); without it a placeholder.
        std::function<QWidget *(TVELMainForm *)> CreateFtpClient;
        // The first start's welcome dialog, modal; true on OK.
        std::function<bool(TVELMainForm *)> ShowWelcome;
        // The options window, modal; true on OK.
        std::function<bool(TVELMainForm *)> ShowOptions;
        // The connection-speed, scheduler-settings and alternate-directories dialogs, modal.
        std::function<void(TVELMainForm *)> ShowConnectionSpeed;
        std::function<void(TVELMainForm *)> ShowSchedulerSettings;
        // The scheduler's event window, modal; a new traceroute window (an MDI child).
        std::function<void(TVELMainForm *)> ShowSchedulerEvents;
        std::function<QWidget *(TVELMainForm *)> CreateTraceroute;
        std::function<void(TVELMainForm *)> ShowAltDirs;
        // The downloaded-files window, made when missing, shown in front.
        std::function<void(TVELMainForm *)> ShowDownloadedFiles;
        // Start / stop of the plug-ins, and the names of those loaded.
        std::function<void(TVELMainForm *)> StartPlugins;
        std::function<void(TVELMainForm *)> ClosingPlugins;
        std::function<QStringList(TVELMainForm *)> PluginNames;
        // Libraries in the plug-in directories that were not loaded, one "file: reason" each.
        std::function<QStringList(TVELMainForm *)> RefusedPlugins;
        // The traffic graph's widget for the toolbar, and how it is fed: value plotted on a scale
        // of 0..maximum, or -1 to clear the graph.
        std::function<QWidget *(TVELMainForm *)> CreateMeterGraph;
        std::function<void(int value, int maximum)> PlotMeter;
        // The extracted-links window: created when there is none, brought to the front.
        std::function<void(TVELMainForm *)> ShowExtractedLinks;
    };

    explicit TVELMainForm(THooks hooks = {}, QWidget *parent = nullptr);
    ~TVELMainForm() override;

    // Start-up after construction: the queue window, the window shown, its stored settings and
    // the session restored, the plug-ins started from the event loop. hidden: the window goes
    // to the tray once it is up (ignored where there is no tray).
    void CreateQueueWindow();
    void Start(bool hidden = false);

    // Another start of the program asked for this one, or a named message came in.
    void ActivateInstance();
    void HandleMessage(const QString &name, const QStringList &args);
    // A new FTP client window as an MDI child, shown or hidden; null when none could be made.
    QWidget *StartFtpClient(bool visible);

    void ChangeMeter(qint32 value);
    void SetStatusText(int panel, const QString &text);
    QString StatusText(int panel) const;
    QString Sessionname() const;
    TQueuePort *Queue() const { return FQueue.get(); }
    QMdiArea *MdiArea() const { return FMdi; }
    // "Log View", hidden until the queue shows a job's log in it.
    TLogForm *LogForm() const { return FLogForm.get(); }
    // The URL drop window while "Show URL drop window" is checked (after start-up), else null.
    TdropurlWnd *DropWnd() const;
    bool ExtractLinksChoice() const { return FExtractLinksChoice; }
    // Directory chooser with the "Extract links" toggle; true when a folder was chosen.
    bool BrowseDireCtory(QString &path, const QString &caption);
    bool AutomaticDownloading() const;
    void SetAutomaticDownloading(bool on);
    bool SchedulerActivated() const;
    void SetSchedulerActivated(bool on);

    // The stored settings of [mainwnd], written now.
    void SaveStoredSettings();
    // A stop request (a signal, the session's end): the next close asks nothing.
    void SetStopRequested() { FStopRequested = true; }
    // The question before quitting while downloads run: true for Quit; *dontAsk set from its
    // "Do not ask again" box. Replaceable so tests answer it.
    std::function<bool(const QString &question, bool *dontAsk)> OnAskQuit;

signals:
    // The user switched "Automatic downloading" (either of the two items).
    void OnAutomaticDownloadingChanged(bool on);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateTray();
    void FirstRun(TIniFile &ini);
    void FormStorage1RestorePlacement();
    void RestoreStoredSettings();
    // False when the user chose to keep the program running.
    bool ConfirmQuit();
    QMdiSubWindow *AddChild(QWidget *child);
    void TakeCloseKeys(QMdiSubWindow *sub);
    void DropQueueWindow();
    // Reads a session file into the queue; a stop request that came meanwhile is carried out
    // afterwards.
    bool LoadSession(const QString &fileName);
    void RestoreApplication();
    void ShowDropWindow(bool on);
    void MinimizeApplication();

    void LoadQueue1Click();
    void SaveQueue1Click();
    void SaveQueueAs1Click();
    void Queue1Click();
    void FTPclient1Click();
    void LoadedPlugins1Click();
    void Options1Click();
    void Contents1Click();
    void About1Click();
    void TileHorizontally();
    void TileVertically();
    void Tile(Qt::Orientation direction);
    void UpdateWindowMenu();
    void TrayMenuAboutToShow();
    void Timer1Timer();
    void SetSizeTimer();
    void ClockTimer();
    void StatusBarClick();

    THooks FHooks;
    std::unique_ptr<TSharedMemory> FShared;
    std::unique_ptr<TQueuePort> FQueue;
    std::unique_ptr<TLogForm> FLogForm;
    QPointer<TdropurlWnd> FDropWnd;
    QMdiArea *FMdi = nullptr;
    QSystemTrayIcon *FTray = nullptr;
    QMenu *FTrayMenu = nullptr;
    QMenu *FWindowMenu = nullptr;
    QLabel *FPanels[4] = {};
    QLabel *FClock = nullptr;
    QWidget *FMeterGraph = nullptr;
    QLabel *FMeterRate = nullptr;
    QLineEdit *FSessionname = nullptr;
    QTimer *FTimer1 = nullptr;
    QTimer *FSizeTimer = nullptr;
    QTimer *FClockTimer = nullptr;
    QTimer *FTrayAnimation = nullptr;
    int FTrayFrame = 0;
    TMeterGauge FMeter;
    THourlyChime FChime;
    bool FExtractLinksChoice = false;
    bool FFirstShow = true;
    bool FClosing = false;
    bool FStopRequested = false;
    bool FCloseWhenLoaded = false;   // a stop request came while the session was loading
    int FAdsCounter = 0;

    QString FOpenDialogFileName, FOpenDialogInitialDir, FSaveDialogFileName, FSaveDialogInitialDir;

    QAction *LoadQueue1 = nullptr, *SaveQueue1 = nullptr, *SaveQueueAs1 = nullptr, *Exit1 = nullptr;
    QAction *Queue1 = nullptr, *FTPclient1 = nullptr, *Traceroute1 = nullptr, *Downloadedfiles1 = nullptr,
            *Extractedlinks1 = nullptr, *Loadedplugins1 = nullptr;
    QAction *Options1 = nullptr, *SchedulerEvents = nullptr, *SchedulerSettings = nullptr,
            *SchedulerOn = nullptr, *Alternatedownloadlocations1 = nullptr, *ShowURLdropwindow1 = nullptr,
            *Automaticdownloading1 = nullptr;
    QAction *Cascade1 = nullptr, *TileHorizontally1 = nullptr, *TileVertically1 = nullptr, *MinimizeAll1 = nullptr,
            *Arrange1 = nullptr;
    QAction *Contents1 = nullptr, *Tipoftheday1 = nullptr, *About1 = nullptr;
    QAction *ConnectionSpeed1 = nullptr;
    QAction *PasteUrls1 = nullptr, *CloseWindow1 = nullptr;
    QAction *TrayRestore = nullptr, *TrayMinimize = nullptr, *Monitorclipboard1 = nullptr,
            *Automaticdownloading2 = nullptr, *NewDownload1 = nullptr, *NewUpload1 = nullptr, *TrayExit = nullptr;
    QToolButton *SchedulerButton = nullptr;
};
