/*
 * Reads a site entry file into a TSiteEntry: the host comes from the file name, the other fields
 * from [server_entry], with port 21 when none is given.
 */
#include "ftpclient/siteentry.h"

#include "options/inifile.h"

#include <QFileInfo>

namespace {
const QString kSection = QStringLiteral("server_entry");
}

QString TSiteEntry::HostOfFileName(const QString &fileName)
{
    QString host = fileName.left(qMax(0, fileName.size() - 4));
    // a host name never holds "@"; a user name may
    const qsizetype at = host.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        host.remove(0, at + 1);
    return host;
}

TSiteEntry TSiteEntry::Read(const QString &path)
{
    return FromIni(TIniFile(path), QFileInfo(path).fileName());
}

TSiteEntry TSiteEntry::FromIni(const TIniFile &ini, const QString &fileName)
{
    TSiteEntry entry;
    entry.Host = HostOfFileName(fileName);
    entry.UserName = ini.ReadString(kSection, QStringLiteral("username"));
    entry.Password = ini.ReadString(kSection, QStringLiteral("password"));
    entry.InitialFolder = ini.ReadString(kSection, QStringLiteral("initial_folder"));
    entry.RemotePort = ini.ReadInteger(kSection, QStringLiteral("remote_port"), 21);
    return entry;
}
