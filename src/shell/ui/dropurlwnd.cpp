/*
 * Turns a drag onto the small always-on-top square into one address and hands it on through
 * OnUrlDropped. DroppedUrl is the single test: drag enter, drag move and drop all call it, so a
 * drag is accepted exactly when a drop would yield an address. The square's place is read from the
 * program settings in the constructor and checked against the screens. It is written back after
 * each move this code performs and when the window is destroyed.
 */
#include "shell/ui/dropurlwnd.h"

#include "options/inifile.h"
#include "options/settingsstore.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

namespace {

const QString Section = QStringLiteral("drop target");
// Shortcut files larger than this many bytes (64 KiB) are not read at all.
constexpr qint64 MaxShortcutFile = 64 * 1024;

// Returns the first line that is neither blank nor starts with '#', trimmed. Lines are split on
// '\n' only, so a trailing '\r' goes with the trim. Returns empty when no line qualifies, which is
// how uri-list comment lines are passed over.
QString FirstLine(const QString &text)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
            return trimmed;
    }
    return QString();
}

// The address in an Internet shortcut ("[InternetShortcut] URL=") or a desktop link file
// ("Type=Link", "URL=").
QString ShortcutUrl(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("url") && suffix != QLatin1String("desktop"))
        return QString();
    QFile file(path);
    // QFile::size works on a closed file, so an oversized file is refused before anything is read.
    if (file.size() > MaxShortcutFile || !file.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // The first URL= line wins, whatever section it stands in, and the key is matched without
        // regard to case.
        if (line.startsWith(QLatin1String("URL="), Qt::CaseInsensitive))
            return line.mid(4).trimmed();
    }
    return QString();
}

// True for any C0 control character or DEL. DroppedUrl refuses an address that contains one, tabs
// included.
bool HasControl(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace

TdropurlWnd::TdropurlWnd(QMenu *menu, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      MenuButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("dropurlWnd"));
    setWindowTitle(QStringLiteral("VEL URL drop target"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Side, Side);
    setAcceptDrops(true);
    setToolTip(QStringLiteral("Drop a link here to download it"));
    MenuButton->setObjectName(QStringLiteral("MenuButton"));
    MenuButton->setGeometry(Side - 15, Side - 16, 15, 16);
    MenuButton->setArrowType(Qt::DownArrow);
    MenuButton->setAutoRaise(true);
    // The menu is captured as a pointer; when it is null the button does nothing.
    connect(MenuButton, &QToolButton::clicked, this, [menu] {
        if (menu)
            menu->popup(QCursor::pos());
    });

    const TSettingsStore store = TSettingsStore::Program();
    const TIniFile &ini = store.Ini();
    QPoint place;
    if (ini.ValueExists(Section, QStringLiteral("Left")) && ini.ValueExists(Section, QStringLiteral("Top"))) {
        place = QPoint(ini.ReadInteger(Section, QStringLiteral("Left")), ini.ReadInteger(Section, QStringLiteral("Top")));
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Default spot is 40 pixels in from the top right of the primary screen's free area. For
        // example, with the free area's right edge at x 1919, the square's left edge lands at 1919
        // - 36 - 40 = 1843.
        place = screen->availableGeometry().topRight() + QPoint(-Side - 40, 40);
    }
    // a place from another screen layout must not leave it out of reach
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        if (!screen->availableVirtualGeometry().intersects(QRect(place, size())))
            place = screen->availableGeometry().topRight() + QPoint(-Side - 40, 40);
    move(place);
}

TdropurlWnd::~TdropurlWnd()
{
    SavePlace();
}

void TdropurlWnd::SavePlace()
{
    TSettingsStore store = TSettingsStore::Program();
    TIniFile &ini = store.Ini();
    ini.WriteInteger(Section, QStringLiteral("Left"), x());
    ini.WriteInteger(Section, QStringLiteral("Top"), y());
    // Width and Height are written to the settings, but they always hold Side.
    ini.WriteInteger(Section, QStringLiteral("Width"), Side);
    ini.WriteInteger(Section, QStringLiteral("Height"), Side);
    ini.UpdateFile();
}

QString TdropurlWnd::DroppedUrl(const QMimeData *data)
{
    if (!data)
        return QString();
    QString url;
    if (data->hasFormat(QStringLiteral("text/x-moz-url"))) {
        // UTF-16 "address\ntitle" from the browsers that offer it
        const QByteArray raw = data->data(QStringLiteral("text/x-moz-url"));
        // The data is read as UTF-16 only when the byte count is even and some byte is zero, as in
        // two-byte text of ASCII characters; otherwise it is read as UTF-8.
        const bool wide = raw.size() % 2 == 0 && raw.contains('\0');
        url = FirstLine(wide ? QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2)
                             : QString::fromUtf8(raw));
    }
    // Sources are tried in the order moz-url, uri-list, plain text, and a later one is used only
    // when the earlier ones gave nothing.
    if (url.isEmpty() && data->hasFormat(QStringLiteral("text/uri-list")))
        url = FirstLine(QString::fromUtf8(data->data(QStringLiteral("text/uri-list"))));
    if (url.isEmpty() && data->hasText())
        url = FirstLine(data->text());
    // Removes leftover NULs, such as a terminator carried in the UTF-16 data.
    url.remove(QChar(0));
    // a file from a file manager: only a shortcut to an address is something to download
    if (url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        url = ShortcutUrl(QUrl(url).toLocalFile());
    if (HasControl(url))
        return QString();
    return url;
}

void TdropurlWnd::dragEnterEvent(QDragEnterEvent *event)
{
    if (DroppedUrl(event->mimeData()).isEmpty())
        return;
    // Accepted only when the source offers copy, move or link; any other proposal leaves the drag
    // refused.
    if (event->possibleActions() & (Qt::CopyAction | Qt::MoveAction | Qt::LinkAction))
        event->acceptProposedAction();
}

void TdropurlWnd::dragMoveEvent(QDragMoveEvent *event)
{
    // Accepting again on each move keeps the drag accepted while it travels over the square.
    if (!DroppedUrl(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TdropurlWnd::dropEvent(QDropEvent *event)
{
    const QString url = DroppedUrl(event->mimeData());
    if (url.isEmpty())
        return;
    event->acceptProposedAction();
    // Queued, so OnUrlDropped runs after dropEvent has returned and the drag is over. The address
    // is captured by value.
    QMetaObject::invokeMethod(this, [this, url] { emit OnUrlDropped(url); }, Qt::QueuedConnection);
}

void TdropurlWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // the window manager moves it where it can (Wayland allows nothing else); else we do
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    FMoving = true;
    // The press point is kept in widget coordinates; mouseMoveEvent keeps that point under the
    // cursor.
    FPressPos = event->position().toPoint();
}

void TdropurlWnd::mouseMoveEvent(QMouseEvent *event)
{
    if (FMoving)
        move(pos() + event->position().toPoint() - FPressPos);
}

void TdropurlWnd::mouseReleaseEvent(QMouseEvent *event)
{
    if (FMoving) {
        FMoving = false;
        // Only a move this code carried out is saved here.
        SavePlace();
    }
    QWidget::mouseReleaseEvent(event);
}

void TdropurlWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The icon is inset 2 pixels at top and left and 8 at right and bottom, which leaves room
    // toward the corner button at (Side-15, Side-16).
    QIcon(QStringLiteral(":/velmdi/velmdi.svg")).paint(&painter, rect().adjusted(2, 2, -8, -8));
    painter.setPen(palette().color(QPalette::Dark));
    // The rectangle is shrunk by one pixel so the border's right and bottom lines fall inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
