/*
 * Previews one file in one of four ways: a hex dump, text, a picture scaled to fit, or its file
 * type with icon, name and size. A radio group picks the way and a stacked widget holds the three
 * pages; the hex dump and the text share one read-only viewer. Show() resets everything, remembers
 * the path and chooses the first way from what the file holds, and ShowAs() then fills the chosen
 * page. File contents are read only up to ReadLimit bytes, and a right click on a picture offers
 * fixed zoom levels.
 */
#include "catalogue/ui/dlpreview.h"

#include "platform/formatinteger.h"
#include "options/ui/radiogroup.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Page indexes in the stacked widget; the pages are inserted in this order, so each value equals
// its page's index.
enum TPage { PageViewer, PagePicture, PageType };
}

TDlPreview::TDlPreview(QWidget *parent) : QWidget(parent)
{
    // The buttons' position is cast straight to TShowAs, so their order must match that enum.
    ViewAs = new TRadioGroup(QStringLiteral("Show as"),
                             {QStringLiteral("Binary file"), QStringLiteral("Text file"), QStringLiteral("Graphics"),
                              QStringLiteral("File type")},
                             this, Qt::Horizontal);
    ViewAs->setObjectName(QStringLiteral("ViewAs"));
    HexFileViewer = new QPlainTextEdit(this);
    HexFileViewer->setObjectName(QStringLiteral("HexFileViewer"));
    HexFileViewer->setReadOnly(true);
    HexFileViewer->setLineWrapMode(QPlainTextEdit::NoWrap);
    HexFileViewer->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ImageView = new QLabel;
    ImageView->setObjectName(QStringLiteral("ImageView"));
    ImageView->setAlignment(Qt::AlignCenter);
    ImageView->setContextMenuPolicy(Qt::CustomContextMenu);
    FScroll = new QScrollArea(this);
    // The label sits in a resizable scroll area, so it fills the page and keeps the picture
    // centred; a zoom larger than the page gets scroll bars.
    FScroll->setWidget(ImageView);
    FScroll->setWidgetResizable(true);
    FScroll->setAlignment(Qt::AlignCenter);
    auto *typePage = new QWidget(this);
    FTypeIcon = new QLabel(typePage);
    FTypeText = new QLabel(typePage);
    FTypeText->setObjectName(QStringLiteral("TypeText"));
    FTypeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *typeLayout = new QHBoxLayout(typePage);
    typeLayout->addWidget(FTypeIcon, 0, Qt::AlignTop);
    typeLayout->addWidget(FTypeText, 1, Qt::AlignTop);
    FPages = new QStackedWidget(this);
    FPages->insertWidget(PageViewer, HexFileViewer);
    FPages->insertWidget(PagePicture, FScroll);
    FPages->insertWidget(PageType, typePage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ViewAs);
    layout->addWidget(FPages, 1);
    connect(ViewAs, &TRadioGroup::OnClick, this, [this](int index) { ShowAs(TShowAs(index)); });
    connect(ImageView, &QLabel::customContextMenuRequested, this, &TDlPreview::ZoomMenu);
    // Starts empty, with no button checked.
    Clear();
}

// Tries divisors 0.4 to 7.0 in steps of 0.2 and takes the first size that fits the room, so small
// pictures are enlarged up to 2.5 times. For example, 1000x500 in 400x300 first fits at factor
// 2.6, giving 385x192. If nothing fits, natural / 7 is returned anyway.
QSize TDlPreview::FitSize(QSize natural, QSize room)
{
    QSize size = natural;
    for (int step = 2; step <= 35; ++step) {   // factor = step / 5: 0.4, 0.6, ... 7.0
        const double factor = step / 5.0;
        size = QSize(int(std::lround(natural.width() / factor)), int(std::lround(natural.height() / factor)));
        if (size.width() <= room.width() && size.height() <= room.height())
            break;
    }
    return size;
}

// Each line is an 8-digit hex offset, 16 hex bytes (padded with blanks on a short last line) and
// the printable ASCII, with other bytes shown as dots.
QString TDlPreview::HexDump(const QByteArray &data)
{
    QString out;
    out.reserve(data.size() / 16 * 80 + 80);
    for (qsizetype at = 0; at < data.size(); at += 16) {
        const QByteArray line = data.mid(at, 16);
        out += QStringLiteral("%1  ").arg(at, 8, 16, QLatin1Char('0'));
        for (int i = 0; i < 16; ++i)
            out += i < line.size() ? QStringLiteral("%1 ").arg(uchar(line[i]), 2, 16, QLatin1Char('0')) : QStringLiteral("   ");
        out += QLatin1Char(' ');
        for (char c : line)
            out += c >= 0x20 && c < 0x7f ? QLatin1Char(c) : QLatin1Char('.');
        out += QLatin1Char('\n');
    }
    return out;
}

QByteArray TDlPreview::Head() const
{
    QFile file(FPath);
    // An unreadable file gives an empty array, so the page is shown empty.
    return file.open(QIODevice::ReadOnly) ? file.read(ReadLimit) : QByteArray();
}

void TDlPreview::Clear()
{
    FPath.clear();
    FNatural = {};
    HexFileViewer->clear();
    ImageView->clear();
    FTypeIcon->clear();
    FTypeText->clear();
    ViewAs->SetItemIndex(-1);
    FPages->setCurrentIndex(PageViewer);
}

void TDlPreview::Show(const QString &path)
{
    // Clears first, so nothing from the previous file stays on any page.
    Clear();
    FPath = path;
    QImageReader reader(path);
    // A folder, or a file the image reader cannot size, is not treated as a picture.
    if (QFileInfo(path).isFile() && reader.canRead() && reader.size().isValid()) {
        FNatural = reader.size();
        ShowAs(Graphics);
        return;
    }
    // Anything neither a picture nor plain text falls back to the file type page.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    ShowAs(type.inherits(QStringLiteral("text/plain")) ? Text : FileType);
}

void TDlPreview::ShowAs(TShowAs kind)
{
    // The button is set even with no file, so the choice is kept for the next Show().
    ViewAs->SetItemIndex(kind);
    if (FPath.isEmpty())
        return;
    switch (kind) {
    case Binary:
        HexFileViewer->setPlainText(HexDump(Head()));
        FPages->setCurrentIndex(PageViewer);
        break;
    case Text: {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // Bytes that are not valid UTF-8 are decoded to replacement characters, not dropped.
        QString text = decoder.decode(Head());
        // a binary file shown as text: no control characters that upset the viewer
        for (QChar &c : text)
            if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
                c = QLatin1Char('.');
        HexFileViewer->setPlainText(text);
        FPages->setCurrentIndex(PageViewer);
        break;
    }
    case Graphics: {
        // The small margin keeps the fitted picture from bringing up scroll bars.
        const QSize room = FPages->size() - QSize(3, 5);
        // When the file was not detected as a picture, the invalid size leaves the page empty.
        ShowPicture(FNatural.isValid() ? FitSize(FNatural, room) : QSize());
        FPages->setCurrentIndex(PagePicture);
        break;
    }
    case FileType: {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(FPath);
        QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull())
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        FTypeIcon->setPixmap(icon.pixmap(64, 64));
        const QFileInfo info(FPath);
        FTypeText->setText(QStringLiteral("%1\n%2\n%3 bytes")
                               .arg(type.comment(), type.name(), FormatIntegerStr(info.size())));
        FPages->setCurrentIndex(PageType);
        break;
    }
    }
}

TDlPreview::TShowAs TDlPreview::Kind() const
{
    return TShowAs(ViewAs->ItemIndex());
}

// The reader decodes straight to the requested size; an invalid or empty size leaves the label
// blank.
void TDlPreview::ShowPicture(QSize size)
{
    ImageView->clear();
    if (!size.isValid() || size.isEmpty())
        return;
    QImageReader reader(FPath);
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (!image.isNull())
        ImageView->setPixmap(QPixmap::fromImage(image));
}

void TDlPreview::ZoomMenu(const QPoint &at)
{
    // The menu is offered only when Show() found a readable picture size.
    if (!FNatural.isValid())
        return;
    QMenu menu(this);
    // "1:2" doubles the natural size; each "n:1" divides it by n, so "1:1" shows it unscaled.
    menu.addAction(QStringLiteral("1:2"), this, [this] { ShowPicture(FNatural * 2); });
    for (int divisor = 1; divisor <= 5; ++divisor)
        menu.addAction(QStringLiteral("%1:1").arg(divisor), this, [this, divisor] { ShowPicture(FNatural / divisor); });
    menu.exec(ImageView->mapToGlobal(at));
}

QString TDlPreview::ShownText() const
{
    // On the picture page this gives the viewer's text, not anything about the picture.
    return FPages->currentIndex() == PageType ? FTypeText->text() : HexFileViewer->toPlainText();
}

QSize TDlPreview::PictureSize() const
{
    return ImageView->pixmap().size();
}
