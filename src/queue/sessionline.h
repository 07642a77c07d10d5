#pragma once
#include "queue/queueitem.h"
#include <QByteArray>
#include <optional>

// One job line of a session file: fields separated by the byte 255, text fields with every
// U+00FF written as "#%VEL#", proxy passwords protected. Files are UTF-8, where the byte 255
// never occurs inside a field.
class TSessionLine
{
public:
    static const QByteArray Header;   // ";VEL session file, don`t edit !"

    int Kind = 0;
    QString FileName;
    QString DestDir;
    QString URL;
    QString Description;
    QueueItem::TState State = QueueItem::Waiting;
    TransferParams Params;
    // What the row showed, so a job looks after a restart as before it: the whole size (-1
    // unknown) and the date. Lines of older files have neither.
    qint64 Whole = -1;
    QString Date;

    static TSessionLine FromItem(const QueueItem &item);
    QByteArray Format() const;
    // Nothing for lines a loader skips: 16 separators or fewer, a kind other than 0..2, an
    // empty directory or URL. Missing trailing fields and bad numbers take their defaults.
    static std::optional<TSessionLine> Parse(const QByteArray &line);

    // Uploads: the local path in FileName without its "/*.*" and without the
    // "don`t resume upload" mark, and whether the mark was absent.
    QString UploadPath() const;
    bool UploadResume() const;

    // The mark an upload that must not resume carries after its path.
    static QString NoResumeMark();
    // A description as it is saved: line breaks become blanks, runs of blanks one blank.
    static QString NormalizedDescription(const QString &text);
};
