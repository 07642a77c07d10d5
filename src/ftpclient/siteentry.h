#pragma once
#include <QString>

class TIniFile;

// A site entry file: "<host>.ent" (or "<user>@<host>.ent") in the storage root, an ini file
// with the section [server_entry] that the FTP client writes as a server profile and the site
// list imports.
struct TSiteEntry
{
    QString Host;
    QString UserName;
    QString Password;   // scrambled, as the file holds it
    QString InitialFolder;
    int RemotePort = 21;

    static TSiteEntry Read(const QString &path);
    // The entry an entry file of this name holds.
    static TSiteEntry FromIni(const TIniFile &ini, const QString &fileName);
    // The file name less ".ent" and less everything up to the "@" before the host.
    static QString HostOfFileName(const QString &fileName);
};
