#pragma once
#include <QTreeWidget>
#include <functional>

// The remote pane's list: local files dropped on it become upload jobs.
class TFtpRemoteTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

    std::function<void(const QStringList &paths)> OnDropFiles;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
