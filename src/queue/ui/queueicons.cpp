/*
 * Paints the queue window's small pictures with QPainter at run time on transparent 16-pixel
 * pixmaps. Shared helpers draw arrows, play triangles, pause bars and dots. State and Kind paint
 * one picture each, and Row joins the two side by side and caches the icon. The remaining
 * functions paint the go button and toolbar pictures. All shapes use fixed pixel coordinates
 * inside a 16 × 16 square.
 */
#include "queue/ui/queueicons.h"

#include "queue/queueitem.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {
// Side of each square picture in pixels; every drawing coordinate below assumes it.
constexpr int kSize = 16;

// Filled transparent because a new QPixmap's contents are undefined; a larger width serves Row's
// double picture.
QPixmap Blank(int width = kSize)
{
    QPixmap pixmap(width, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// With down set the tip sits at the bottom (y 14), otherwise at the top (y 2); the outline is the
// fill colour darkened.
void Arrow(QPainter &p, QColor colour, bool down)
{
    QPainterPath path;
    if (down) {
        path.moveTo(6, 2); path.lineTo(10, 2); path.lineTo(10, 8); path.lineTo(13, 8);
        path.lineTo(8, 14); path.lineTo(3, 8); path.lineTo(6, 8);
    } else {
        path.moveTo(6, 14); path.lineTo(10, 14); path.lineTo(10, 8); path.lineTo(13, 8);
        path.lineTo(8, 2); path.lineTo(3, 8); path.lineTo(6, 8);
    }
    path.closeSubpath();
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawPath(path);
}

void Play(QPainter &p, QColor colour)
{
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
}

// Unlike the other helpers, the pause bars always use their own fixed greys.
void Pause(QPainter &p)
{
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(3, 3, 3, 10);
    p.drawRect(9, 3, 3, 10);
}

void Dot(QPainter &p, QColor colour)
{
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawEllipse(3, 3, 10, 10);
}
} // namespace

// Each listed state gets its own shape or colour; a state not listed in the switch leaves the
// pixmap transparent.
QPixmap TQueueIcons::State(QueueItem::TState state)
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (state) {
    case QueueItem::Waiting:   // an empty clock face
        p.setPen(QColor(90, 90, 90));
        p.setBrush(Qt::white);
        p.drawEllipse(2, 2, 12, 12);
        p.drawLine(8, 8, 8, 4);
        p.drawLine(8, 8, 11, 8);
        break;
    case QueueItem::Connecting: Dot(p, QColor(240, 200, 40)); break;
    case QueueItem::Resuming: Play(p, QColor(40, 170, 60)); break;
    case QueueItem::Transferring: Play(p, QColor(40, 120, 200)); break;
    case QueueItem::Connected: Dot(p, QColor(40, 120, 200)); break;
    case QueueItem::ConnectedResumable: Dot(p, QColor(40, 170, 60)); break;
    case QueueItem::Error:
        p.setPen(QPen(QColor(210, 30, 30), 3));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    case QueueItem::Paused: Pause(p); break;
    case QueueItem::DialupWait:
        p.setPen(QPen(QColor(230, 130, 20), 2));
        // Qt counts these angles in sixteenths of a degree: the arc starts at 30° and spans 300°,
        // leaving a 60° gap in the circle.
        p.drawArc(2, 2, 12, 12, 30 * 16, 300 * 16);
        break;
    case QueueItem::Activity1:
    case QueueItem::Activity2:
    case QueueItem::Activity3:
    case QueueItem::Activity4:   // a green arrow whose tail moves along
        Play(p, QColor(40, 170, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Each step past Activity1 moves the white dot 2 px to the right: Activity1 centres it at
        // x 5, a state three past it at x 11.
        p.drawEllipse(QPointF(5 + 2 * (int(state) - int(QueueItem::Activity1)), 8), 1.5, 1.5);
        break;
    }
    return pixmap;
}

// Kind 0 gets a blue downward arrow and any other kind an orange upward one; kind 2 also gets a
// folder, drawn first so the arrow covers it.
QPixmap TQueueIcons::Kind(int kind)
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == 2) {   // a directory's files: a folder behind the upload arrow
        p.setPen(QColor(150, 110, 30));
        p.setBrush(QColor(240, 200, 100));
        p.drawRect(1, 5, 14, 10);
    }
    Arrow(p, kind == 0 ? QColor(50, 110, 210) : QColor(200, 90, 40), kind == 0);
    return pixmap;
}

// Hands out one cached icon per kind and state pair and draws it only on first use; the cache is
// static, shared by every caller and never emptied.
QIcon TQueueIcons::Row(int kind, QueueItem::TState state)
{
    static QHash<int, QIcon> cache;
    // Distinct for each pair while state values stay below 100: kind 2 with state 5 gives 205.
    const int key = kind * 100 + int(state);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // 2 × 16 + 2 = 34 px wide: the state picture at x 0, the kind picture at x 18, a 2 px gap
    // between them.
    QPixmap pixmap = Blank(2 * kSize + 2);
    QPainter p(&pixmap);
    p.drawPixmap(0, 0, State(state));
    p.drawPixmap(kSize + 2, 0, Kind(kind));
    // The painter is ended before the pixmap becomes an icon, so the icon gets the finished
    // drawing.
    p.end();
    return *cache.insert(key, QIcon(pixmap));
}

// Drawn afresh on every call, not cached; any action outside 1 to 3 gets the plain play triangle.
QIcon TQueueIcons::GoAction(int action)
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (action) {
    case 1:   // Alt: start even a paused job, shown as play with a restart mark
        Play(p, QColor(40, 170, 60));
        p.setPen(QPen(QColor(20, 90, 30), 2));
        p.drawLine(1, 2, 1, 14);
        break;
    case 2: Pause(p); break;                          // Shift: pause
    case 3:                                           // Ctrl: stop and reset
        p.setPen(QColor(120, 20, 20));
        p.setBrush(QColor(210, 40, 40));
        p.drawRect(3, 3, 10, 10);
        break;
    default:                                          // start / stop
        Play(p, QColor(40, 170, 60));
        break;
    }
    return QIcon(pixmap);
}

QIcon TQueueIcons::NewDownload()
{
    // Starts from the downward kind picture and adds a small green cross in its upper right
    // corner.
    QPixmap pixmap = Kind(0);
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(30, 140, 50), 2));
    p.drawLine(11, 1, 11, 7);
    p.drawLine(8, 4, 14, 4);
    return QIcon(pixmap);
}

QIcon TQueueIcons::Clipboard()
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(110, 80, 40));
    p.setBrush(QColor(200, 160, 100));
    p.drawRoundedRect(2, 2, 12, 13, 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(4, 4, 8, 9);
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(5, 1, 6, 3);
    p.setPen(QColor(50, 110, 210));
    for (int y : {7, 9, 11})
        p.drawLine(5, y, 10, y);
    return QIcon(pixmap);
}

QIcon TQueueIcons::Clock()
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 120), 1.2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(QColor(40, 40, 40), 1.4));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    return QIcon(pixmap);
}

QIcon TQueueIcons::Menu()
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setPen(QColor(70, 70, 70));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.setPen(QColor(50, 110, 210));
    for (int y : {5, 8, 11})
        p.drawLine(3, y, 12, y);
    return QIcon(pixmap);
}

QIcon TQueueIcons::Trash()
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(70, 70, 70));
    p.setBrush(QColor(190, 190, 190));
    p.drawPolygon(QPolygonF({QPointF(3.5, 4.5), QPointF(12.5, 4.5), QPointF(11.5, 14.5), QPointF(4.5, 14.5)}));
    p.drawRect(QRectF(2.5, 2.5, 11, 2));
    p.drawRect(QRectF(6.5, 1, 3, 1.5));
    for (qreal x : {6.5, 9.5})
        p.drawLine(QPointF(x, 6.5), QPointF(x, 12.5));
    return QIcon(pixmap);
}

// The same arrow the kinds use, in green; down chooses the direction.
QIcon TQueueIcons::Move(bool down)
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Arrow(p, QColor(90, 140, 90), down);
    return QIcon(pixmap);
}
