#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class TCountdownBox;

// The confirmation box that answers OK by itself after 30 seconds unless the user touches it.
class TCountdownForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ResultOk = 1;
    static constexpr int ResultCancel = 2;

    explicit TCountdownForm(QWidget *parent = nullptr);

    void SetMessage(const QString &text);
    TCountdownBox *Countdown() const { return FCountdown; }
    QPushButton *OkButton() const { return FOk; }
    QPushButton *CancelButton() const { return FCancel; }

    // Shows the box modally; 1 = OK (pressed or timed out), 2 = Cancel.
    static int CountdownBox(const QString &text, const QString &caption, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QLabel *FLabel;
    QPushButton *FOk;
    QPushButton *FCancel;
    TCountdownBox *FCountdown;
};
