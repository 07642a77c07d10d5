#pragma once
#include "transfer/transferparams.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class TFTPSiteLSTWnd;
class TIniFile;
class TRadioGroup;
struct QueueItem;

// "Upload file/directory": one local file, or the files of one local directory, to an FTP
// server; also the editor of such a job. Controls carry their form names as object names.
// Its stored settings ([ulopts]) are restored by the caller and saved whenever it closes,
// unless storage was switched off (the editor).
class TAddUlWnd : public QDialog
{
    Q_OBJECT
public:
    // settings: velmdi.ini; may be null.
    explicit TAddUlWnd(TIniFile *settings, QWidget *parent = nullptr);

    void RestoreSettings();
    void SaveSettings();
    void SetStorage(bool on) { FStorage = on; }

    // "Upload": false "Single file", true "Directory contents"; shows the page that goes with it.
    bool IsDirectory() const;
    void SetDirectory(bool directory);
    bool Resume() const;
    // The fields of the page that "Upload" chooses.
    QString Server() const;
    QString User() const;
    QString Password() const;
    int Port() const;
    QString LocalPath() const;
    QString RemoteDir() const;

    // The FTP proxy page.
    TransferParams Params() const;
    void SetParams(const TransferParams &params);
    // Fills both pages from an upload job: its URL, local path and resume mark.
    void LoadJob(const QueueItem &job);
    // What "FTP sites" copies from the chosen site into the single-file page.
    void SetSite(const QString &host, int port, const QString &remoteDir, const QString &user, const QString &password);
    void FTPSitesClick();

    // Seams so tests answer the site list and the message box.
    std::function<int(TFTPSiteLSTWnd &)> OnExecSites;
    std::function<void(const QString &title, const QString &text)> OnError;

public slots:
    void done(int result) override;

private:
    QWidget *CreateFilePage();
    QWidget *CreateDirPage();
    QWidget *CreateProxyPage();
    void ShowPage();
    void RemoteDirEdited(QLineEdit *edit);
    void LocalPathEdited(QLineEdit *edit);

    TIniFile *FSettings;
    bool FStorage = true;

    QTabWidget *FPages = nullptr;
    QLineEdit *UlServer = nullptr;
    QSpinBox *UlPort = nullptr;
    QLineEdit *UlUser = nullptr;
    QLineEdit *UlPass = nullptr;
    QLineEdit *UlDirName = nullptr;
    QLineEdit *UlFilename = nullptr;
    QLineEdit *DirServer = nullptr;
    QSpinBox *DirPort = nullptr;
    QLineEdit *DirUser = nullptr;
    QLineEdit *DirPassword = nullptr;
    QLineEdit *DirRemoteDir = nullptr;
    QLineEdit *UlDirEdit = nullptr;
    QCheckBox *EnableFTPProxy = nullptr;
    QLineEdit *FTPproxySite = nullptr;
    QSpinBox *FTPproxyPort = nullptr;
    QComboBox *FTPproxyType = nullptr;
    QLineEdit *FTPpuser = nullptr;
    QLineEdit *FTPppassword = nullptr;
    TRadioGroup *DoResume = nullptr;
    TRadioGroup *WhatUl = nullptr;
};
