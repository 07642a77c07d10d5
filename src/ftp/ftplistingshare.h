#pragma once
#include "ftp/mftpfileinfolist.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <list>
#include <optional>

// Whole-directory listings that jobs just read, kept a short while in memory so that the jobs
// for the files of that directory take their entry from here instead of listing each name.
// Keyed by the account (the session pool's key) and the directory as the job names it. Only
// plain files are kept: names listed twice or with a link target are left out. Of a listing too
// large to keep only the fact that it was listed is. The oldest listing goes first when there
// are too many.
class TFtpListingShare
{
public:
    static constexpr int LifeMs = 30000;
    static constexpr int MaxDirectories = 16;
    static constexpr qsizetype MaxFiles = 100000;   // over all kept directories

    // Replaces what was kept for that directory.
    void Put(const QString &key, const QString &directory, const QStringList &files, const TMFtpFileInfoList &info);
    // The listed plain file of that name while its listing is younger than its life.
    std::optional<TMFtpFileInfo> Find(const QString &key, const QString &directory, const QString &name);
    // A listing of that directory is kept, young enough to serve (a listing too large to keep
    // counts as well: its files are listed one by one rather than the directory again).
    bool Holds(const QString &key, const QString &directory);
    // The directory's listing goes (it proved out of date).
    void Forget(const QString &key, const QString &directory);
    int Count() const { return int(FListings.size()); }

private:
    struct TListing
    {
        QString Key;
        QHash<QString, TMFtpFileInfo> Files;
        qint64 Since = 0;
    };
    using TListings = std::list<TListing>;

    static QString FullKey(const QString &key, const QString &directory);
    qint64 Now();
    void DropExpired();

    TListings FListings;   // the newest first
    qsizetype FFiles = 0;
    QElapsedTimer FClock;
};
