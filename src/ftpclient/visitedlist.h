#pragma once
#include <QSet>
#include <QStringList>

// The directories the FTP client has entered, by key (user, host, path): a text file of one key
// per line in the order they were added, at most MaxKeys (the oldest go first).
class TVisitedList
{
public:
    static constexpr int MaxKeys = 4001;
    explicit TVisitedList(const QString &path = DefaultPath());
    static QString DefaultPath();   // the program's path with ".visited"

    void Load();
    // The keys a file holds: blanks around each trimmed, empty lines and repeats left out, the
    // last MaxKeys kept.
    static QStringList ParseKeys(const QByteArray &bytes);
    bool Contains(const QString &key) const { return FSet.contains(key); }
    // Adds key (moved to the end when present) and saves; false with errorText on a write failure.
    bool Add(const QString &key, QString *errorText = nullptr);
    const QStringList &Keys() const { return FKeys; }

private:
    QString FPath;
    QStringList FKeys;
    QSet<QString> FSet;
};
