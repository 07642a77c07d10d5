/*
 * Stores a server profile as two files under the storage root: an entry with user, scrambled
 * password, initial folder and port, and a history of remote folders as UTF-8 lines. Save and both
 * loaders refuse host or user names that IsPlainName rejects before they reach a file path.
 */
#include "ftpclient/ftpprofile.h"

#include "ftp/ftpname.h"
#include "ftpclient/ftpuser.h"
#include "ftpclient/passwordscrambler.h"
#include "platform/privatefiles.h"
#include "options/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace TFtpProfile {

namespace {
const QString kSection = QStringLiteral("server_entry");
}

QString EntryPath(const QString &host)
{
    return StorageRoot() + QLatin1Char('/') + host + QStringLiteral(".ent");
}

QString HistoryPath(const QString &user, const QString &host)
{
    return StorageRoot() + QLatin1Char('/') + user + QLatin1Char('@') + host + QStringLiteral(".dirlist");
}

bool Save(const QString &host, const QString &user, const QString &password, const QString &initialFolder,
          int port, const QStringList &history)
{
    // Checked here because EntryPath and HistoryPath put the names into paths unchecked.
    if (!TFtpName::IsPlainName(host) || !TFtpName::IsPlainName(user))
        return false;
    const QString entry = EntryPath(host);
    {
        TIniFile ini(entry);
        ini.WriteString(kSection, QStringLiteral("username"), user);
        ini.WriteString(kSection, QStringLiteral("password"), ScramblePassword(password));
        ini.WriteString(kSection, QStringLiteral("initial_folder"), initialFolder);
        ini.WriteInteger(kSection, QStringLiteral("remote_port"), port);
        // When the entry cannot be written, the history file is not touched.
        if (!ini.UpdateFile())
            return false;
    }
    QFile::setPermissions(entry, PrivateFiles::FileMode);
    // QSaveFile replaces the history only on commit, so a failed write leaves the earlier file in
    // place.
    QSaveFile f(HistoryPath(user, host));
    if (!PrivateFiles::Open(f))
        return false;
    for (const QString &dir : history)
        f.write(dir.toUtf8() + '\n');
    return f.commit();
}

std::optional<TSiteEntry> Load(const QString &host)
{
    // A missing file gives nothing rather than an entry of defaults.
    if (!TFtpName::IsPlainName(host) || !QFile::exists(EntryPath(host)))
        return std::nullopt;
    TSiteEntry entry = TSiteEntry::Read(EntryPath(host));
    entry.Password = UnscramblePassword(entry.Password);
    return entry;
}

std::optional<QStringList> LoadHistory(const QString &user, const QString &host)
{
    if (!TFtpName::IsPlainName(host) || !TFtpName::IsPlainName(user))
        return std::nullopt;
    QFile f(HistoryPath(user, host));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ParseHistory(f.readAll());
}

QStringList ParseHistory(const QByteArray &bytes)
{
    QStringList dirs;
    // Trimming each line also drops a "\r" before "\n", so "/pub\r\n\n" gives just "/pub".
    for (const QByteArray &line : bytes.split('\n'))
        if (!line.trimmed().isEmpty())
            dirs.append(QString::fromUtf8(line.trimmed()));
    return dirs;
}

} // namespace TFtpProfile
