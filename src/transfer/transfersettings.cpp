#include "transfer/transfersettings.h"

#include "ftpclient/ftpuser.h"
#include "options/inifile.h"

TTransferSettings TTransferSettings::Load(const TIniFile &ini)
{
    const QString s = QStringLiteral("proxies");
    TTransferSettings t;
    t.EnableHTTPproxy = ini.ReadBool(s, QStringLiteral("EnableHTTPproxy_Checked"), t.EnableHTTPproxy);
    t.HTTPproxySite = ini.ReadString(s, QStringLiteral("HTTPproxySite_Text"));
    t.HTTPproxyPort = ini.ReadInteger(s, QStringLiteral("HTTPproxyPort_Value"), t.HTTPproxyPort);
    t.HTTPpuser = ini.ReadString(s, QStringLiteral("HTTPpuser_Text"));
    t.HTTPppassword = ini.ReadProtected(s, QStringLiteral("HTTPppassword_Text"));
    t.EnableFTPproxy = ini.ReadBool(s, QStringLiteral("EnableFTPproxy_Checked"), t.EnableFTPproxy);
    t.FTPproxySite = ini.ReadString(s, QStringLiteral("FTPproxySite_Text"));
    t.FTPproxyPort = ini.ReadInteger(s, QStringLiteral("FTPproxyPort_Value"), t.FTPproxyPort);
    t.FTPpuser = ini.ReadString(s, QStringLiteral("FTPpuser_Text"));
    t.FTPppassword = ini.ReadProtected(s, QStringLiteral("FTPppassword_Text"));
    t.FTPproxyType = ini.ReadInteger(s, QStringLiteral("FTPproxyType_ItemIndex"), t.FTPproxyType);
    t.GetDataTimeout = ini.ReadInteger(s, QStringLiteral("GetDataTimeout_Value"), t.GetDataTimeout);
    t.Conpause = ini.ReadInteger(s, QStringLiteral("Conpause_Value"), t.Conpause);
    t.ConTimeout = ini.ReadInteger(s, QStringLiteral("ConTimeout_Value"), t.ConTimeout);
    t.Loglines = ini.ReadInteger(s, QStringLiteral("Loglines_Value"), t.Loglines);
    t.HTTPQNoProxy = ini.ReadList(QStringLiteral("proxies.HTTPQNoProxy_Lines"));
    t.FTPQNoProxy = ini.ReadList(QStringLiteral("proxies.FTPQNoProxy_Lines"));
    t.AnonPassword = ini.ReadString(QLatin1String(AnonPasswordSection), QLatin1String(AnonPasswordKey),
                                    QLatin1String(AnonPasswordDefault));
    return t;
}
