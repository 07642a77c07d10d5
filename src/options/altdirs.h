#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The user's ordered list of spare download directories, kept in the home directory's
// velmdi.dirs, one directory per line. When a download's file cannot be written in its own
// directory (disk full, no permission) the job moves on to the next listed directory.
class TAltDirs
{
public:
    static QString FileName();
    // Normal form used for storing and comparing: the cleaned path with exactly one trailing
    // "/". Letter case is kept: on this system names that differ in case are different folders.
    static QString NormalForm(const QString &dir);

    const QStringList &Dirs() const { return FDirs; }
    void SetDirs(const QStringList &dirs) { FDirs = dirs; }

    // A missing or unreadable file gives an empty list.
    void Load(const QString &path = FileName());
    bool Save(const QString &path = FileName()) const;

    enum class TAddResult { Added, AlreadyListed, Empty, NotCreated };
    // Appends the normal form of dir unless it is listed; the directory is created first.
    TAddResult Add(const QString &dir);
    // Every selected entry becomes the normal form of dir.
    void Replace(const QList<int> &rows, const QString &dir);
    void Delete(int row);
    // Swap with the neighbour; the entry's new row (unchanged at the top / bottom).
    int MoveUp(int row);
    int MoveDown(int row);

    // Where a download goes when its current directory failed: the entry after currentDir,
    // the first entry when currentDir is not listed, empty when there is none left.
    QString NextDirectory(const QString &currentDir) const;

private:
    bool Valid(int row) const { return row >= 0 && row < FDirs.size(); }
    QStringList FDirs;
};
