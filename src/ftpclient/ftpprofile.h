#pragma once
#include "ftpclient/siteentry.h"

#include <QStringList>
#include <optional>

// The FTP client's server profiles in the site storage root: "<host>.ent" (a site entry file,
// password scrambled) and the remote-folder history "<user>@<host>.dirlist", one folder a line.
// Host and user names become file names, so names that are not one plain path component are
// refused.
namespace TFtpProfile {

QString EntryPath(const QString &host);
QString HistoryPath(const QString &user, const QString &host);

// Writes both files; false when a name is not usable or a file could not be written.
bool Save(const QString &host, const QString &user, const QString &password, const QString &initialFolder,
          int port, const QStringList &history);
// The host's profile (password descrambled), nothing when there is no file.
std::optional<TSiteEntry> Load(const QString &host);
std::optional<QStringList> LoadHistory(const QString &user, const QString &host);
// The folders a history file holds: one a line, blanks around them trimmed, empty lines left out.
QStringList ParseHistory(const QByteArray &bytes);

} // namespace TFtpProfile
