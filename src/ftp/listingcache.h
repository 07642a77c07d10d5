#pragma once
#include "ftp/mftpfileinfolist.h"

#include <QStringList>

// Listings already fetched, kept as a file pair per server, user and directory in the home
// directory's "ftpcache" folder so that a directory is shown again without a round trip.
// Every operation is a plain file operation; the purge may run on any thread.
class TListingCache
{
public:
    // At program start: creates the folder and takes the start date that freshness is judged by.
    static void Start();
    static QString Dir();

    // The file names of a directory's two lists: subdirectories and files. The name is a single
    // path component whatever the server, user or directory hold.
    static QString DirectoriesFile(const QString &server, const QString &user, const QString &directory);
    static QString FilesFile(const QString &server, const QString &user, const QString &directory);

    // Fails when the file is missing, stale or unreadable; the lists change only on success.
    // An expiry of 0 or less never expires.
    static bool LoadCachedListing(const QString &fileName, QStringList &names, TMFtpFileInfoList &info, int expiry);
    static bool SaveCachedListing(const QString &fileName, const QStringList &names, const TMFtpFileInfoList &info);

    // Deletes cache files dated 6 or more days before today, or after today; returns the count.
    static int Purge();
    // Purge on a thread of idle priority.
    static void StartPurge();
};
