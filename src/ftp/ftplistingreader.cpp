/*
 * Feeds listing bytes through a line buffer into the client's TMFtp object: Start clears the
 * buffer, Append takes each complete line, and Finish takes a last line that has no line end. Each
 * line is decoded, logged and appended to the raw listing; when the parser recognises it, its name
 * and details go to the directory or file lists. The cache helpers save or load both lists under
 * names built from the host, the user and the current folder.
 */
#include "ftp/ftplistingreader.h"

#include "ftp/ftpname.h"
#include "ftp/listingcache.h"
#include "ftp/listparser.h"
#include "ftp/mftp.h"

TFtpListingReader::TFtpListingReader(TMFtp &ftp)
    : F(ftp)
{
}

void TFtpListingReader::Start()
{
    FLines.Clear();
}

void TFtpListingReader::Append(const char *data, qint64 length)
{
    FLines.Append(data, length);
    for (QByteArray raw; FLines.NextLine(&raw);)
        Take(raw);
}

void TFtpListingReader::Finish()
{
    if (QByteArray raw; FLines.TakeRest(&raw)) {
        Take(raw);
        // The listing is saved only when it was not itself taken from the cache.
        if (F.Cache && !F.FromCache())
            SaveCache();
    }
}

void TFtpListingReader::Take(const QByteArray &raw)
{
    // No name holds a NUL: the line is damaged, and the lines after it are still good.
    if (raw.contains('\0')) {
        // The message shows only the part of the line before the NUL.
        F.Info(infoLineDropped, QStringLiteral("Listing line with a NUL byte dropped: ")
                                    + TFtpName::Decode(raw.left(raw.indexOf('\0'))));
        return;
    }
    const QString line = TFtpName::Decode(raw);
    // Every accepted line refreshes the transfer time.
    F.FTransfer.UpdateTransferTime();
    F.Info(infoData, line);
    F.ListingLines.append(line);
    F.Info(infoListingLine, line);
    const TListEntry entry = ParseListLine(F.ServerType, line);
    if (!entry.Recognised)
        return;
    if (entry.IsDirectory) {
        F.Directories.append(entry.Name);
        F.DirectoryInfo.Add(entry.Attributes, entry.Date, QString(), entry.Link, entry.Size);
    } else {
        F.Files.append(entry.Name);
        F.FileInfo.Add(entry.Attributes, entry.Date, QString(), entry.Link, entry.Size);
    }
}

QString TFtpListingReader::CacheName(bool directories) const
{
    const QString &dir = F.FFacts.CurrentDirectory;
    return directories ? TListingCache::DirectoriesFile(F.Session.Host, F.Session.User, dir)
                       : TListingCache::FilesFile(F.Session.Host, F.Session.User, dir);
}

void TFtpListingReader::SaveCache()
{
    TListingCache::SaveCachedListing(CacheName(true), F.Directories, F.DirectoryInfo);
    TListingCache::SaveCachedListing(CacheName(false), F.Files, F.FileInfo);
}

bool TFtpListingReader::LoadCache()
{
    QStringList dirs, files;
    TMFtpFileInfoList dirInfo, fileInfo;
    // Both files must load and still be fresh within CacheExpire; the results go to locals first,
    // so a failure leaves the client's lists unchanged.
    if (!TListingCache::LoadCachedListing(CacheName(true), dirs, dirInfo, F.CacheExpire)
        || !TListingCache::LoadCachedListing(CacheName(false), files, fileInfo, F.CacheExpire))
        return false;
    F.Directories = dirs;
    F.DirectoryInfo = dirInfo;
    F.Files = files;
    F.FileInfo = fileInfo;
    return true;
}
