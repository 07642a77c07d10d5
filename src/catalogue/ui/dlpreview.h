#pragma once
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class TRadioGroup;

// The preview pane of the downloaded-files window: a picture fitted to the pane, the start of
// a text file, a hex dump, or the file's type and icon. "Show as" switches between them.
class TDlPreview : public QWidget
{
    Q_OBJECT
public:
    enum TShowAs { Binary, Text, Graphics, FileType };
    static constexpr qint64 ReadLimit = 64 * 1024;

    explicit TDlPreview(QWidget *parent = nullptr);

    // Previews path as what it is: a picture Qt can read, text, or else its type.
    void Show(const QString &path);
    void Clear();
    void ShowAs(TShowAs kind);
    TShowAs Kind() const;
    QString Path() const { return FPath; }
    // What the pane shows now: the text of the viewer or type page, the picture's size.
    QString ShownText() const;
    QSize PictureSize() const;

    // The size a picture of natural size is shown at: natural divided by the first factor of
    // 0.4, 0.6, ... 7.0 that makes it fit in room; the last one when none does.
    static QSize FitSize(QSize natural, QSize room);
    // Lines of 16 bytes: offset, bytes in hex, the printable ones as characters.
    static QString HexDump(const QByteArray &data);

private:
    void ShowPicture(QSize size);
    void ZoomMenu(const QPoint &at);
    QByteArray Head() const;

    QString FPath;
    QSize FNatural;
    TRadioGroup *ViewAs;
    QStackedWidget *FPages;
    QPlainTextEdit *HexFileViewer;
    QScrollArea *FScroll;
    QLabel *ImageView;
    QLabel *FTypeIcon;
    QLabel *FTypeText;
};
