#pragma once
#include <QList>
#include <QString>

class TIniFile;

// velcontrol.ini, through which other programs hand work to the queue: each section holds
// URLs as keys. Entries are taken out of the file when they are read.
class TControlFile
{
public:
    enum TSection { Uploads, NotResumedUploads, Downloads, OpenInFtpClient };
    struct TEntry
    {
        TSection Section;
        QString Key;     // a URL
        QString Value;   // local path (uploads), destination directory (downloads), ignored text
    };

    static QString DefaultPath();   // velcontrol.ini in the home directory
    // The entries of the four sections in the order the queue handles them. They are deleted
    // from the file first; when the file cannot be rewritten nothing is returned, so a file that
    // stays as it was never hands the same work over again.
    static QList<TEntry> Take(const QString &path);
    // The same on a file already read; the caller writes it back.
    static QList<TEntry> Take(TIniFile &ini);
};
