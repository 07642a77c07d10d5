#pragma once
#include <QHash>
#include <QString>

// What a folder's listing said of the jobs it queued: the kind of each entry, how many folder
// levels below the first listed folder it lies, and which server folders that download has
// listed. The entries run later as jobs of their own (in the queue or in velget), so this is
// kept for the process, keyed by the jobs' URLs.
class TFtpWalks
{
public:
    enum class TKind { Unknown, File, Folder };
    struct TEntry
    {
        int Walk = 0;    // the download the job belongs to
        int Depth = 0;   // folder levels below the download's first folder
        TKind Kind = TKind::Unknown;
    };
    // A walk goes at most this many folder levels below its first folder.
    static constexpr int MaxDepth = 32;

    static TFtpWalks &Shared();
    // The entry a listing queued as url; a URL no listing queued starts a walk of its own.
    TEntry Find(const QString &url);
    void Queued(const QString &url, const TEntry &entry);
    // Notes that url lists serverPath in walk; false when another job of the walk listed it.
    bool FirstListing(int walk, const QString &serverPath, const QString &url);

private:
    QHash<QString, TEntry> FQueued;
    QHash<QString, QString> FListed;   // walk and server path -> the URL that listed it
    int FLastWalk = 0;
};
