/*
 * Keeps, for the whole process, the walk that each queued URL belongs to and which URL of a walk
 * first listed each server path.
 */
#include "transfer/ftpwalks.h"

TFtpWalks &TFtpWalks::Shared()
{
    static TFtpWalks walks;
    return walks;
}

TFtpWalks::TEntry TFtpWalks::Find(const QString &url)
{
    const auto it = FQueued.constFind(url);
    if (it != FQueued.constEnd())
        return *it;
    // An unknown URL starts a new walk at depth 0 and is stored.
    const TEntry entry{++FLastWalk, 0, TKind::Unknown};
    FQueued.insert(url, entry);   // its next attempts stay in the same walk
    return entry;
}

void TFtpWalks::Queued(const QString &url, const TEntry &entry)
{
    FQueued.insert(url, entry);
}

bool TFtpWalks::FirstListing(int walk, const QString &serverPath, const QString &url)
{
    const QString key = QString::number(walk) + QLatin1Char(' ') + serverPath;
    const auto it = FListed.constFind(key);
    if (it != FListed.constEnd())
        return *it == url;
    FListed.insert(key, url);
    return true;
}
