#pragma once
#include "transfer/transferparams.h"
#include "transfer/velurls.h"

#include <QDialog>
#include <QUrl>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class TIniFile;

// The add-download dialog and download editor. Controls carry their form names as object
// names (URLtext, DestDir, DescText, extrlinks, DoRecurse, IdHTTP, ...). Its stored settings
// are restored and saved by the caller: restore before showing, save only after OK.
class TADDurlForm : public QDialog
{
    Q_OBJECT
public:
    // settings: velmdi.ini ([addURL], [added urls]); may be null.
    explicit TADDurlForm(TIniFile *settings, QWidget *parent = nullptr);

    void RestoreSettings();
    void SaveSettings();

    QString Url() const;
    void SetUrl(const QString &url);
    // The URLs of the URL box: one per line or word, "http://" added to a host; none while any
    // of them is refused.
    QStringList Urls() const;
    // The download editor takes one URL only.
    void SetSingleUrl(bool single) { FSingleUrl = single; }
    // What OK would do, or why it refuses: shown under the URL box.
    QString CheckText() const;
    // OK closes the dialog only when the URLs and the folder can be used.
    void accept() override;
    QString DestDirText() const;
    void SetDestDir(const QString &dir);
    QString Description() const;
    void SetDescription(const QString &text);
    QStringList RecentDirs() const { return FRecentDirs; }
    // Chooses the custom referrer with this text over what is stored for the URL (set the URL
    // first); an empty text leaves the choice alone.
    void SetReferrer(const QString &referrer);
    // The text after "Default (" in the referrer choice.
    void SetDefaultReferrer(const QString &referrer);

    // The job options as Addurl takes them; the editor fills the dialog from a job's block.
    TransferParams Params() const;
    void SetParams(const TransferParams &params);

    // The identity to store for the URL; nothing while both choices are at their first entry
    // and the URL has no stored entry (an entry is not made for the defaults alone).
    std::optional<TUrlIdentity> Identity() const;

    // Opens a non-FTP URL on the desktop; replaceable so tests open nothing.
    std::function<void(const QUrl &)> OnOpenUrl;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *CreateStandardPage();
    QWidget *CreateAdvancedPage();
    QWidget *CreateFtpProxyPage();
    QWidget *CreateHttpProxyPage();
    void UpdatePages();
    void PrefillIdentity();
    void DestDirEdited(const QString &text);
    void DescTextChanged(const QString &text);
    void AddRecentDir();
    void DestDirContextMenu(const QPoint &pos);
    void BrowseDestDir();
    void OpenClick();
    void WidenUrlList();
    void ShowCheck(const QString &error);

    TIniFile *FSettings;
    TVelUrls FVelUrls;
    QStringList FRecentDirs;
    QString FInitialDir;
    std::optional<QString> FPrefilledUrl;   // the URL whose stored identity the controls show
    bool FSingleUrl = false;
    QLabel *FCheck = nullptr;

    QTabWidget *FPages = nullptr;
    QWidget *FStandardPage = nullptr;
    QWidget *FAdvancedPage = nullptr;
    QWidget *FFtpProxyPage = nullptr;
    QWidget *FHttpProxyPage = nullptr;
    QComboBox *URLtext = nullptr;
    QLineEdit *DestDir = nullptr;
    QLineEdit *DescText = nullptr;
    QCheckBox *extrlinks = nullptr;
    QCheckBox *DoRecurse = nullptr;
    QButtonGroup *IdHTTP = nullptr;
    QLineEdit *CustomID = nullptr;
    QButtonGroup *ReferrerStr = nullptr;
    QAbstractButton *FDefaultReferrerButton = nullptr;
    QLineEdit *Referrer = nullptr;
    QCheckBox *EnableFTPproxy = nullptr;
    QLineEdit *FTPproxySite = nullptr;
    QSpinBox *FTPproxyPort = nullptr;
    QComboBox *FTPproxyType = nullptr;
    QLineEdit *FTPpuser = nullptr;
    QLineEdit *FTPppassword = nullptr;
    QCheckBox *EnableHTTPproxy = nullptr;
    QLineEdit *HTTPproxySite = nullptr;
    QSpinBox *HTTPproxyPort = nullptr;
    QLineEdit *HTTPpuser = nullptr;
    QLineEdit *HTTPppassword = nullptr;
};
