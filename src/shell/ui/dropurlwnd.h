#pragma once
#include <QWidget>

class QMenu;
class QMimeData;
class QToolButton;

// The URL drop target: a small square above the other windows of the desktop, without frame
// or task bar button, that takes links and addresses dragged from browsers and file managers.
// Its place is kept in velmdi.ini [drop target].
class TdropurlWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Side = 36;

    // menu: what the small button in the corner opens (the tray menu).
    explicit TdropurlWnd(QMenu *menu, QWidget *parent = nullptr);
    ~TdropurlWnd() override;

    // The address a drag carries (a browser's link or address, a file manager's link or
    // Internet shortcut file), empty when it carries none.
    static QString DroppedUrl(const QMimeData *data);

signals:
    // Delivered once the drop has ended, so the dialog it opens never holds up the drag source.
    void OnUrlDropped(const QString &url);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void SavePlace();

    QToolButton *MenuButton;
    QPoint FPressPos;
    bool FMoving = false;
};
