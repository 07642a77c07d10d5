#pragma once
#include <QDialog>

class QLineEdit;
class TSpeedEdit;

// The first start's one question page: where downloads go (the add-download dialog's
// destination, [addURL] DestDir_Text) and how fast the line is ([itm] speed), with a pointer to
// the options window for the rest. OK stores both; Cancel stores nothing.
class TWelcomeWnd : public QDialog
{
    Q_OBJECT
public:
    explicit TWelcomeWnd(QWidget *parent = nullptr);

    QString DownloadDir() const;
    // Bits per second.
    int Speed() const;
    void accept() override;

private:
    QLineEdit *FolderEdit;
    TSpeedEdit *SpeedEdit;
};
