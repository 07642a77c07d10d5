#pragma once
#include "links/linklistcache.h"

#include <QFutureWatcher>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class TQueue;

// The extracted-links window: the pages handed to it are parsed one at a time (on a worker
// thread, so the window stays responsive), each page's links are kept as a list file in the
// per-user cache for a few days, and the user queues, copies or saves the links of the selected
// pages. An MDI child; at most one exists.
class THTMLlinksWnd : public QWidget
{
    Q_OBJECT
public:
    // cacheDir: where the list files are kept (created when missing); recent ones are shown.
    explicit THTMLlinksWnd(const QString &cacheDir, QWidget *parent = nullptr);
    ~THTMLlinksWnd() override;

    // Appends one page (its URL and the local file it was saved to) to the job list.
    void Start(const QString &url, const QString &fileName);
    int PendingJobs() const { return int(FJobUrls.size()); }
    bool Busy() const { return FBusy; }

    // The queue that "Add to Queue" fills; null while there is none.
    std::function<TQueue *()> QueueOf;
    // The directory chooser: dir in and out; true on OK; *extractLinks = the chooser's
    // "Extract links" choice.
    std::function<bool(QString &dir, const QString &caption, bool *extractLinks)> OnBrowseDirectory;
    // The save dialog: the chosen file, empty on cancel.
    std::function<QString(const QString &initialPath)> OnSaveFileName;

    void AddToQueueClick();
    void CopyLinksClick();
    void CopyEmailsClick();
    void SaveLinksClick();
    void SaveEmailsClick();
    // One tick of the timer: counts, progress, and the next page when none is being parsed.
    void TimerTimer();

protected:
    // keeps the frame's place in [HTMLlinks]; whoever shows the window restores it
    void closeEvent(QCloseEvent *event) override;

private:
    void beginparse(const QString &url, const QString &fileName);
    void ParseDone(const QString &url, const std::optional<QStringList> &links);
    void AddPage(const QString &url, const QStringList &lines);
    void ShowSelected();
    void SaveList(const QStringList &lines);
    void SaveSettings();
    QStringList SelectedTexts(const QListWidget *list) const;

    TLinkListCache FCache;
    QStringList FJobUrls, FJobFiles;
    bool FBusy = false;
    QFutureWatcher<std::optional<QStringList>> FParse;
    QString FParseUrl;
    QString FSaveFileName, FSaveInitialDir;

    QTimer *FTimer;
    QSplitter *FSplitter = nullptr;
    QSplitter *FRightSplitter = nullptr;
    QListWidget *ListBox1 = nullptr;
    QListWidget *linksview = nullptr;
    QListWidget *emails = nullptr;
    QWidget *linkspannel = nullptr;
    QLabel *urlsLabel = nullptr;
    QLabel *linksLabel = nullptr;
    QLabel *emailsLabel = nullptr;
    QLabel *StatusPanels[2] = {};
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *AddButton = nullptr;
    QPushButton *CopyLinksButton = nullptr;
    QPushButton *CopyEmailsButton = nullptr;
    QMenu *LinksMenu = nullptr;
    QMenu *EmailsMenu = nullptr;
};
