#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// velcontrol.ini, through which other programs hand work to the queue: each section holds
// lines "URL=value". Read line by line rather than as ini keys, so that URLs holding "=" and
// several lines of one URL come through whole. The queue removes the lines it took only after
// it has saved the jobs they became.
class TControlFile
{
public:
    enum TSection { Uploads, NotResumedUploads, Downloads, OpenInFtpClient };
    struct TEntry
    {
        TSection Section;
        QString Key;       // a URL
        QString Value;     // local path (uploads), destination directory (downloads), ignored text;
                           // empty when the line names none
        QByteArray Line;   // the line as it stands in the file, blanks around it trimmed

        bool operator==(const TEntry &other) const { return Section == other.Section && Line == other.Line; }
    };

    static QString DefaultPath();   // velcontrol.ini in the home directory
    // The entries of the four sections in the order the queue handles them.
    static QList<TEntry> Read(const QString &path);
    static QList<TEntry> Parse(const QByteArray &bytes);
    // Takes the lines of entries out of the file as it is now (one line for each entry, lines
    // written since Read stay) and replaces it atomically. False when it could not be rewritten.
    static bool Remove(const QString &path, const QList<TEntry> &entries);
    // The file's bytes less one line for each entry.
    static QByteArray Without(const QByteArray &bytes, const QList<TEntry> &entries);
    // One line of a section: for paths (uploads, downloads) the value is the text after the last
    // "=" that begins an absolute path, so "=" inside the URL stays there.
    static TEntry ParseLine(TSection section, const QByteArray &line);
};
