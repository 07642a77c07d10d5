#include "queue/controlfile.h"

#include "options/inifile.h"
#include "platform/paths.h"
#include <QFileInfo>

QString TControlFile::DefaultPath()
{
    return VelPaths::HomeDir() + QStringLiteral("/velcontrol.ini");
}

QList<TControlFile::TEntry> TControlFile::Take(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    TIniFile ini(path);
    const QList<TEntry> entries = Take(ini);
    if (entries.isEmpty() || ini.UpdateFile())
        return entries;
    return {};
}

QList<TControlFile::TEntry> TControlFile::Take(TIniFile &ini)
{
    static const std::pair<TSection, QString> sections[] = {
        {Uploads, QStringLiteral("Uploads")},
        {NotResumedUploads, QStringLiteral("Not Resumed Uploads")},
        {Downloads, QStringLiteral("Downloads")},
        {OpenInFtpClient, QStringLiteral("Open in ftp client")}};
    QList<TEntry> entries;
    for (const auto &[section, name] : sections) {
        for (const QString &key : ini.ReadSection(name)) {
            entries.append({section, key, ini.ReadString(name, key)});
            ini.DeleteKey(name, key);
        }
    }
    return entries;
}
