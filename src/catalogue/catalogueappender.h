#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

// Appends completed downloads to the default category. While veldl.lst and veldl.url are as
// this object last left them (same size and time) and hold the same number of whole lines,
// a record is appended in place, so completing a download costs the same however long the
// catalogue is. Anything else (first use, another writer, files out of step) goes through
// AppendDownloadRecord, which reads both files and writes them whole.
class TCatalogueAppender
{
public:
    // False with errorText set when the record could not be stored.
    bool Append(const QString &path, const QString &url, QString *errorText = nullptr);

private:
    struct TFileState
    {
        qint64 Size = -1;
        QDateTime Modified;
        qint64 Lines = 0;
        bool operator==(const TFileState &) const = default;
    };

    // The file's size and time as on disk now; Lines stays 0.
    static TFileState Stat(const QString &path);
    // Stat plus the count of lines; nothing when the file is missing or its last line has no end.
    static std::optional<TFileState> Scan(const QString &path);
    bool Known() const;
    void Rescan();

    TFileState FPaths;
    TFileState FUrls;
    bool FConsistent = false;
};
