#pragma once
#include <QDialog>

class QLineEdit;

// "Options" of the scheduler: the media player and the sound-control program it runs.
// OK writes both to [Scheduler] of velmdi.ini; Cancel writes nothing.
class TOptForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOptForm(QWidget *parent = nullptr);

    void accept() override;

private:
    QLineEdit *NewFileField(const QString &caption, const char *name, const QString &filter);

    QLineEdit *WinAmpEdit;
    QLineEdit *KorbEdit;
};
