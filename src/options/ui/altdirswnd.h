#pragma once
#include "options/altdirs.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// "Alternate download directories": edits the ordered list of spare download directories.
// The list file is read when the window is built and written when it closes.
class TAltDirsWnd : public QDialog
{
    Q_OBJECT
public:
    explicit TAltDirsWnd(QWidget *parent = nullptr);

    const TAltDirs &Dirs() const { return FDirs; }
    void SetDirText(const QString &text);
    void SelectRow(int row);

    void AddBtnClick();
    void DelBtnClick();
    void ReplaceBtnClick();
    void UpBtnClick();
    void DownBtnClick();

    void done(int result) override;

private:
    void BrowseBtnClick();
    void DirListClick();
    void Fill(int current);
    void UpdateButtons();

    TAltDirs FDirs;
    QListWidget *DirList;
    QLineEdit *DirText;
    QPushButton *AddBtn, *DelBtn, *ReplaceBtn;
    QToolButton *UpBtn, *DownBtn;
};
