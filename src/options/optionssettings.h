#pragma once
#include <QString>
#include <QStringList>
#include <array>

class TIniFile;

// What the options window edits: the queue-wide connection settings of [proxies], the FTP
// client proxy and the "Misc" choices of [Options], and the log filters. Passwords are stored
// protected; lists in sections of their own (Count, Item0, ...).
struct TOptionsSettings
{
    // [proxies]: queue HTTP proxy
    bool EnableHTTPproxy = false;
    QString HTTPproxySite;
    int HTTPproxyPort = 3128;
    QString HTTPpuser;
    QString HTTPppassword;
    QStringList HTTPQNoProxy;
    // [proxies]: queue FTP proxy
    bool EnableFTPproxy = false;
    QString FTPproxySite;
    int FTPproxyPort = 3128;
    int FTPproxyType = 0;   // "HTTP style", "Passive", "proxyHost", ... "proxyUserSite"
    QString FTPpuser;
    QString FTPppassword;
    QStringList FTPQNoProxy;
    // [proxies]: time-outs and log
    int GetDataTimeout = 60;
    int Conpause = 5;
    int ConTimeout = 60;
    int Loglines = 150;
    int GiveUpAfter = 5;   // refused attempts (4xx, FTP 550) before a job gives up; 0 = never
    // [Options\ToptionsWndLogChecks]: which of the eight log kinds are shown
    std::array<bool, 8> LogChecks{true, true, true, true, true, true, true, true};
    // [Options]: FTP client proxy
    bool SFTP = false;
    QString SFTPserver;
    int SFTPport = 3128;
    int SFTPtype = 0;   // "Passive", "proxyHost", ... "proxyUserSite"
    QString SFTPuser;
    QString SFTPpassword;
    QStringList FTPcliNoProxy;
    // [Options]: misc
    int Autosave = 0;   // minutes, 0 = never
    QString ViewerFileName = QStringLiteral("xdg-open");
    QString ViewerInitialDir;
    QString Descname = QStringLiteral("files.bbs");
    int Hchime = 0;       // "Never", "Every hour", "Every 15 min", "Every 30 min"
    int Autosizing = 0;   // 0 "Enabled", 1 "Disabled"
    QString TrustFile;    // "Also trust the certificates in this file (PEM)"
    bool StartHidden = false;   // "Start hidden in the tray" (where there is a tray)
    bool AllowHttpsToHttp = false;   // "Allow redirects from HTTPS to HTTP"

    static TOptionsSettings Load(const TIniFile &ini);
    bool operator==(const TOptionsSettings &) const = default;
    void Save(TIniFile &ini) const;

    static const QStringList &FTPproxyTypes();
    static const QStringList &SFTPtypes();
    static const QStringList &LogCheckCaptions();
};
