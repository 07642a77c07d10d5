#pragma once
#include "ftpclient/filepermissions.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

// "File properties" of one remote row: a general page filled by the caller and the nine
// permission boxes with their numeric value. Closing without a change counts as Cancel.
class TFilePropWnd : public QDialog
{
public:
    explicit TFilePropWnd(QWidget *parent = nullptr);

    void SetFile(const QIcon &icon, const QString &url, const QString &type, const QString &size, const QString &date,
                 const QString &attributes);
    int NumericValue() const;
    bool Changed() const { return FChanged; }
    // Shows the dialog; true only for "O&K" after a change.
    bool Ask();

    QTabWidget *Pages = nullptr;
    QLineEdit *URL = nullptr;
    QLabel *FIcon = nullptr, *FType = nullptr, *FSize = nullptr, *Fdate = nullptr;
    QCheckBox *Boxes[9] = {};   // OwnRead ... OthExec
    QSpinBox *NumVal = nullptr;

private:
    void BoxClicked();
    bool FChanged = false;
    bool FFilling = false;
};
