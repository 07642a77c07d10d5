/*
 * Keeps recent directory listings, newest first in FListings, so that a file's details can be
 * looked up without listing again. Put replaces any listing for the same key and folder, drops
 * expired listings, and evicts the oldest until the limits on directory count and total files
 * hold. Find, Holds and Forget look up a listing by key and folder. FFiles counts the files held
 * across all listings and is lowered at every removal.
 */
#include "ftp/ftplistingshare.h"

#include "platform/clock.h"

#include <QSet>
#include <algorithm>

QString TFtpListingShare::FullKey(const QString &key, const QString &directory)
{
    // A NUL between the key and the folder keeps the pair "ab" with "c" apart from "a" with "bc".
    return key + QChar(0) + directory;
}

qint64 TFtpListingShare::Now()
{
    // The clock starts on first use, so every Since value counts milliseconds from that moment.
    if (!FClock.isValid())
        FClock.start();
    return FClock.elapsed();
}

void TFtpListingShare::DropExpired()
{
    const qint64 now = Now();
    // Listings are newest at the front, so expiry works from the back and stops at the first one
    // still fresh.
    while (!FListings.empty() && now - FListings.back().Since >= TClock::Ms(LifeMs)) {
        FFiles -= FListings.back().Files.size();
        FListings.pop_back();
    }
}

void TFtpListingShare::Put(const QString &key, const QString &directory, const QStringList &files,
                           const TMFtpFileInfoList &info)
{
    Forget(key, directory);
    DropExpired();
    TListing listing;
    listing.Key = FullKey(key, directory);
    const bool keep = files.size() <= MaxFiles;   // else only the fact that it was listed
    QSet<QString> seen, twice;
    for (qsizetype i = 0; keep && i < files.size(); ++i)
        (seen.contains(files[i]) ? twice : seen).insert(files[i]);
    for (qsizetype i = 0; keep && i < files.size(); ++i) {
        TMFtpFileInfo entry;
        entry.Attributes = info.Get(i, TMFtpFileInfoList::colAttributes);
        entry.Date = info.Get(i, TMFtpFileInfoList::colDate);
        entry.Size = info.Get(i, TMFtpFileInfoList::colSize);
        entry.Link = info.Get(i, TMFtpFileInfoList::colLink);
        bool number = false;
        const qint64 size = entry.Size.trimmed().toLongLong(&number);
        // Only entries with a whole, non-negative size and no link are kept.
        if (number && size >= 0 && entry.Link.isEmpty() && !twice.contains(files[i]))
            listing.Files.insert(files[i], entry);
    }
    // Evicts the oldest until one more directory fits and the new files fit: were MaxFiles 10000,
    // with 9000 held and 2000 new, listings go until 8000 or fewer remain.
    while (!FListings.empty() && (int(FListings.size()) >= MaxDirectories || FFiles + listing.Files.size() > MaxFiles)) {
        FFiles -= FListings.back().Files.size();
        FListings.pop_back();
    }
    listing.Since = Now();
    FFiles += listing.Files.size();
    FListings.push_front(std::move(listing));
}

std::optional<TMFtpFileInfo> TFtpListingShare::Find(const QString &key, const QString &directory, const QString &name)
{
    DropExpired();
    const QString full = FullKey(key, directory);
    for (const TListing &listing : FListings) {
        if (listing.Key != full)
            continue;
        const auto found = listing.Files.constFind(name);
        // The first listing with the full key decides: a name missing from it gives no result.
        if (found == listing.Files.constEnd())
            return std::nullopt;
        return *found;
    }
    return std::nullopt;
}

bool TFtpListingShare::Holds(const QString &key, const QString &directory)
{
    DropExpired();
    const QString full = FullKey(key, directory);
    return std::any_of(FListings.begin(), FListings.end(), [&](const TListing &listing) { return listing.Key == full; });
}

void TFtpListingShare::Forget(const QString &key, const QString &directory)
{
    const QString full = FullKey(key, directory);
    for (auto listing = FListings.begin(); listing != FListings.end(); ++listing) {
        if (listing->Key == full) {
            FFiles -= listing->Files.size();
            // Put forgets the old listing before adding, so each key appears once and the first
            // match is the only one.
            FListings.erase(listing);
            return;
        }
    }
}
