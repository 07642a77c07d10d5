#pragma once
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// Appends completed downloads to the default category. While veldl.lst and veldl.url are as
// this object last left them (same size and time) and hold the same number of whole lines,
// records are appended in place, so completing a download costs the same however long the
// catalogue is. Anything else (first use, another writer, files out of step) goes through
// AppendDownloadRecord, which reads both files and writes them whole.
//
// Records may wait (Add) for one Flush: a burst of downloads that complete together then costs
// one append to each file instead of one per download.
class TCatalogueAppender
{
public:
    // Add then Flush: false with errorText set when the record could not be stored.
    bool Append(const QString &path, const QString &url, QString *errorText = nullptr);
    // Keeps the record for the next Flush; false with errorText set for a record that can never
    // be stored (a line break would shift every later record out of line with its URL).
    bool Add(const QString &path, const QString &url, QString *errorText = nullptr);
    bool HasPending() const { return !FPending.isEmpty(); }
    // Stores every waiting record; false with errorText set when they could not be stored
    // (they are dropped either way, so a broken file does not hold back the next ones).
    bool Flush(QString *errorText = nullptr);

private:
    struct TFileState
    {
        qint64 Size = -1;
        qint64 Modified = 0;   // ns since the epoch
        qint64 Lines = 0;
        bool operator==(const TFileState &) const = default;
    };
    enum TInPlace { ipDone, ipFailed, ipChanged };

    // The file's size and time as on disk now; Lines stays 0.
    static TFileState Stat(const QString &path);
    // Stat plus the count of lines; nothing when the file is missing or its last line has no end.
    static std::optional<TFileState> Scan(const QString &path);
    void Rescan(const QString &pathsFile, const QString &urlsFile);
    // ipChanged when either file is not as this object left it (or cannot be opened): nothing
    // was written and the files must be read afresh.
    TInPlace AppendInPlace(const QString &pathsFile, const QString &urlsFile, const QByteArray &paths,
                           const QByteArray &urls, qint64 count, QString *errorText);

    TFileState FPaths;
    TFileState FUrls;
    bool FConsistent = false;
    QList<std::pair<QString, QString>> FPending;   // path, URL
};
