#pragma once
#include <QStackedWidget>
#include <functional>
#include <optional>

class QListWidget;
class QTreeWidget;
class TFtpClientSession;

// The lower pane of the FTP client window: the session's log, coloured by reply class, or its
// job list with a menu to change, remove or clear jobs. One of the two is shown at a time.
class TFtpActivityPane : public QStackedWidget
{
public:
    using TAskText = std::function<std::optional<QString>(const QString &caption, const QString &prompt, const QString &def)>;

    TFtpActivityPane(TFtpClientSession &session, TAskText askText, QWidget *parent = nullptr);

    QListWidget *LogView = nullptr;
    QTreeWidget *Queue = nullptr;

    void ShowLog() { setCurrentIndex(0); }
    void ShowQueue() { setCurrentIndex(1); }
    void AddLogRow(const QString &row);
    void FillJobs();

private:
    void QueueMenu(const QPoint &pos);

    TFtpClientSession &FSession;
    TAskText FAskText;
};
