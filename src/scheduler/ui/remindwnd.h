#pragma once
#include <QWidget>

class QPlainTextEdit;
class QTimer;

// A reminder on top of the other windows: its text and OK. It asks for attention once a second
// until it is closed, and frees itself then. With the alarm it beeps three rounds of four tones.
class TRemindWnd : public QWidget
{
    Q_OBJECT
public:
    TRemindWnd(const QString &text, bool alarm, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPlainTextEdit *FText;
    QTimer *FFlash;
};
