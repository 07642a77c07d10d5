#pragma once
#include "ftpclient/ftpclientsession.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCollapsibleBand;
class TFtpActivityPane;
class TFtpClientStatusBar;
class TFtpLocalPane;
class QPushButton;

// "FTP client": an MDI child for one FTP server by hand. The connection, listing, job list and
// log live in TFtpClientSession; this window shows them and forwards the user's commands.
class Tftpcli : public QWidget
{
    Q_OBJECT
public:
    explicit Tftpcli(QWidget *parent = nullptr);
    ~Tftpcli() override;

    TFtpClientSession &Session() { return *FSession; }
    // The id by which plug-ins and messages name this window.
    quintptr WindowId();

    // The fields of the connection bar and the folders, as the registered parameter message sets them.
    void SetParams(const QString &server, const QString &user, const QString &password, int tryCount, int pause,
                   const QString &localFolder, const QString &remoteFolder);
    // Fills the bar from an ftp:// URL (port 80, the parser's default, becomes 21).
    void parseurl(const QString &url);
    void ConnectClick();
    void DisconnectClick();
    // Closes the window (its MDI frame too); while connected it disconnects first.
    void CloseWindow();
    void SetLocalFolder(const QString &folder);
    // Adds an upload job for each local path (files dropped on the remote pane).
    void UploadPaths(const QStringList &paths);

    // Hands a URL to the download queue: url, destination folder, the file name for the
    // description (empty for a directory), and whether its links are to be extracted.
    std::function<void(const QString &url, const QString &folder, const QString &fileName, bool extractLinks)> OnQueueDownload;
    // A plug-in notice of this window (its creation is announced by whoever creates it).
    std::function<void(int code, const TFtpClientNoticeText &text)> OnNotice;
    // A new FTP client window, for "Open in new window".
    std::function<Tftpcli *()> OnNewWindow;
    // Seams for the questions, so tests answer them.
    std::function<std::optional<QString>(const QString &caption, const QString &prompt, const QString &def)> OnAskText;
    // A yes/no question whose default answer is No (deleting on the server).
    std::function<bool(const QString &caption, const QString &question)> OnConfirm;
    // The folder for Download via Queue, and the chooser's extract-links choice.
    std::function<std::optional<QString>(const QString &caption, const QString &start, bool *extractLinks)> OnAskFolder;

    // Controls the tests reach.
    QLineEdit *RemoteServer = nullptr, *Username = nullptr, *Password = nullptr;
    QSpinBox *RemotePort = nullptr, *TryCount = nullptr, *ReconPause = nullptr;
    QPushButton *ConnectBtn = nullptr, *DisconnectBtn = nullptr;
    QComboBox *remotefolder = nullptr, *localfolder = nullptr;
    QTreeWidget *filepanel = nullptr, *LocalView = nullptr, *Queue = nullptr;
    QListWidget *LogView = nullptr;
    QLabel *LocalCount = nullptr, *RemoteCount = nullptr;
    // The connection bar and the command toolbar, folded and unfolded on login and logout.
    TCollapsibleBand *ConnectionBand = nullptr, *CommandBand = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *CreateConnectionBar();
    QToolBar *CreateCommandBar();
    QWidget *CreateRemotePane();
    QWidget *CreateLocalPane();
    QWidget *CreateLowerPane();
    void BindSession();
    void LoadSettings();
    void SaveSettings();
    void ReadFields();
    void UpdateState();
    void FillRemote();
    QList<int> SelectedRemoteRows() const;
    int CurrentRemoteRow() const;
    std::optional<QString> AskText(const QString &caption, const QString &prompt, const QString &def);
    void ReadProfile();

    // Remote commands.
    void DownloadClick();
    void DeleteClick();
    void RenameClick();
    void MakeDirClick();
    void CustomClick();
    void ViewClick(bool execute);
    void PropertiesClick();
    void CopyUrlClick();
    void QueueClick();
    void NewWindowClick();
    void EnterUrlClick();
    void SaveProfileClick();
    void SitesClick();
    void MarkClick(QTreeWidget *pane, int how);
    void FindClick(QTreeWidget *pane);
    void RemoteItemChanged(QTreeWidgetItem *item, int column);
    void ViewReady(const QString &file, bool execute);

    void UploadClick();
    void CountLabels();

    TFtpClientSession *FSession;
    bool FFilling = false;
    bool FCloseWhenIdle = false;
    QString FDefFolder;
    QString FFindText;
    std::optional<QPoint> FStoredPos;   // where the window was last time, until it is shown
    std::optional<QPoint> FNormalPos;   // the frame's place when neither maximised nor minimised

    QToolBar *FCommands = nullptr;
    TFtpActivityPane *FActivity = nullptr;
    QAction *FAsciiMode = nullptr, *FBinaryMode = nullptr, *FAutoMode = nullptr;
    QAction *FShowLog = nullptr, *FShowQueue = nullptr;
    TFtpClientStatusBar *FStatus = nullptr;
    TFtpLocalPane *FLocal = nullptr;
};
