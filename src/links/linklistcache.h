#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The extracted links of recent pages, one list file per page ("vel*.lst": the page URL, then
// its links) in the per-user cache directory, kept for a few days so a new links window shows
// them again.
class TLinkListCache
{
public:
    // dir: created (with its parents) when missing.
    explicit TLinkListCache(const QString &dir);

    // A list file is deleted once its date is this many calendar days before today.
    static constexpr int KeepDays = 6;

    struct TEntry
    {
        QString FileName;
        QStringList Lines;   // the page URL, then its links
    };
    // The list files still young enough, oldest first; older ones and those with fewer than two
    // lines are deleted.
    QList<TEntry> Load(const QDate &today) const;
    // Writes lines into a new list file; its path, or empty when it could not be written.
    QString Save(const QStringList &lines) const;

    const QString &Dir() const { return FDir; }

private:
    QString FDir;
};
