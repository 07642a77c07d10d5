/*
 * Builds a job's stored transfer settings from the ini file by loading the options table, copying
 * its proxy, timeout, retry, log, no-proxy and trust fields, and mapping the FTP proxy type to a
 * kind.
 */
#include "transfer/transfersettings.h"

#include "options/inifile.h"
#include "options/optionssettings.h"

TTransferSettings TTransferSettings::Load(const TIniFile &ini)
{
    // The keys are those the options window writes: one table serves both.
    const TOptionsSettings o = TOptionsSettings::Load(ini);
    TTransferSettings t;
    t.EnableHTTPproxy = o.EnableHTTPproxy;
    t.HTTPproxySite = o.HTTPproxySite;
    t.HTTPproxyPort = o.HTTPproxyPort;
    t.HTTPpuser = o.HTTPpuser;
    t.HTTPppassword = o.HTTPppassword;
    t.EnableFTPproxy = o.EnableFTPproxy;
    t.FTPproxySite = o.FTPproxySite;
    t.FTPproxyPort = o.FTPproxyPort;
    t.FTPpuser = o.FTPpuser;
    t.FTPppassword = o.FTPppassword;
    // The options side keeps the raw proxy type, while transfers use the kind that FtpProxyKindOf
    // derives from it.
    t.FtpProxyKind = FtpProxyKindOf(o.FTPproxyType);
    t.GetDataTimeout = o.GetDataTimeout;
    t.Conpause = o.Conpause;
    t.ConTimeout = o.ConTimeout;
    t.Loglines = o.Loglines;
    t.GiveUpAfter = o.GiveUpAfter;
    t.HTTPQNoProxy = o.HTTPQNoProxy;
    t.FTPQNoProxy = o.FTPQNoProxy;
    t.TrustFile = o.TrustFile;
    t.AllowHttpsToHttp = o.AllowHttpsToHttp;
    // The anonymous password is read straight from the ini by its own section and key, with its
    // default when the key is absent.
    t.AnonPassword = ini.ReadString(VelSettings::AnonPassword.Section, VelSettings::AnonPassword.Key,
                                    VelSettings::AnonPassword.Default);
    return t;
}
