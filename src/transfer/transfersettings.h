#pragma once
#include <QString>
#include <QStringList>

#include "options/settingkeys.h"
#include "transfer/ftpproxykind.h"

class TIniFile;

// The queue-wide connection settings a transfer runner starts from: the [proxies] section of
// velmdi.ini as the options window writes it. The runner only reads them.
struct TTransferSettings
{
    bool EnableHTTPproxy = false;
    QString HTTPproxySite;
    int HTTPproxyPort = 3128;
    QString HTTPpuser;
    QString HTTPppassword;
    bool EnableFTPproxy = false;
    QString FTPproxySite;
    int FTPproxyPort = 3128;
    QString FTPpuser;
    QString FTPppassword;
    TFtpProxyKind FtpProxyKind = TFtpProxyKind::HttpStyle;
    int GetDataTimeout = 60;     // seconds of silence before a data time-out
    int Conpause = 5;            // seconds between attempts
    int ConTimeout = 60;         // connect time-out, 0 = none
    int Loglines = 150;          // most lines of the job's log, 0 = the last 10,000
    int GiveUpAfter = 5;         // refused attempts (HTTP 4xx, FTP 550) before the job fails; 0 = never
    QStringList HTTPQNoProxy;
    QStringList FTPQNoProxy;
    QString AnonPassword = VelSettings::AnonPassword.Default;
    QString UserAgent;           // empty: the HTTP client's own; a stored per-URL identity wins
    QString TrustFile;           // PEM certificates trusted besides the system's; empty: none
    bool AllowHttpsToHttp = false;   // a redirect may lead from https to plain http

    static TTransferSettings Load(const TIniFile &ini);
};
