#pragma once
#include "options/optionssettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TRadioGroup;

// "VEL Options": the queue-wide connection settings, the FTP client proxy, misc choices and
// the text-mode file endings. Opens with what velmdi.ini, ASCII.LST and the autostart entry
// hold; OK writes all three back, Cancel writes nothing.
class ToptionsWnd : public QDialog
{
    Q_OBJECT
public:
    explicit ToptionsWnd(QWidget *parent = nullptr);

    TOptionsSettings Settings() const;
    void SetSettings(const TOptionsSettings &s);
    bool Autoload() const;
    QStringList AsciiFiles() const;
    // Adds a file ending unless it is blank.
    void AddExtension(const QString &text);
    // Removes the selected ending (after the question, when asked through the button).
    void DeleteSelectedExtension();

    void accept() override;

signals:
    // Every change of "Save Queue", at once: the new autosave interval in seconds (0 = never).
    void OnAutosaveChange(int seconds);

private:
    QWidget *CreateHttpProxyPage();
    QWidget *CreateFtpProxyPage();
    QWidget *CreateTimeoutsPage();
    QWidget *CreateFtpClientPage();
    QWidget *CreateMiscPage();
    QWidget *CreateAsciiPage();
    QLineEdit *NewEdit(const char *name);
    QSpinBox *NewSpin(const char *name, int min, int max);
    QPlainTextEdit *NewMemo(const char *name);
    void SetAsciiFiles(QStringList entries);
    void AddBtnClick();
    void DelBtnClick();
    void ViewerBtnClick();
    void UpdateDelBtn();
    void SaveSettings();

    QTabWidget *FPages;
    QCheckBox *EnableHTTPproxy;
    QLineEdit *HTTPproxySite, *HTTPpuser, *HTTPppassword;
    QSpinBox *HTTPproxyPort;
    QPlainTextEdit *HTTPQNoProxy;
    QCheckBox *EnableFTPproxy;
    QLineEdit *FTPproxySite, *FTPpuser, *FTPppassword;
    QSpinBox *FTPproxyPort;
    TRadioGroup *FTPproxyType;
    QPlainTextEdit *FTPQNoProxy;
    QSpinBox *GetDataTimeout, *Conpause, *ConTimeout, *Loglines, *GiveUpAfter;
    QListWidget *LogChecks;
    QCheckBox *SFTP;
    QLineEdit *SFTPserver, *SFTPuser, *SFTPpassword;
    QSpinBox *SFTPport;
    TRadioGroup *SFTPtype;
    QPlainTextEdit *FTPcliNoProxy;
    TRadioGroup *Autoloadgroup;
    QCheckBox *StartHidden;
    QSpinBox *Autosave;
    QLineEdit *viewer;
    QString FViewerInitialDir;
    QLineEdit *descname;
    QLineEdit *TrustFile;
    QCheckBox *AllowHttpsToHttp;
    TRadioGroup *hchime, *Autosizing;
    QListWidget *Asciifiles;
    QPushButton *DelBtn;
};
