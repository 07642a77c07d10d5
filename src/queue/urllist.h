#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// The URL lists "Import URL list" reads, by the open dialog's filter index.
class TUrlList
{
public:
    enum TFormat {
        Descriptions = 1,   // description-file lines: the URL inside the last "[...]"
        CommaSeparated = 2, // URL "," destination directory
        PlainUrls = 3       // one URL per line
    };
    struct TEntry
    {
        QString Url;
        QString DestDir;   // filled only by CommaSeparated, and empty there when the line has none
    };
    // The entries to queue, in file order (blank lines are left out).
    static QList<TEntry> Parse(const QByteArray &content, TFormat format);
};
