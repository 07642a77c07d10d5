#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// The hierarchical store that stands in for the registry: keys nested to any depth, each with
// named string, integer and date values. A key is the list of its names from the top, so a
// name may hold any text ("\" and "/" of a whole URL included); Split() turns a registry path
// written with "\" separators into such a list. Kept as one file in the config directory
// ("registry.ini"); every change is written at once and atomically, and every read sees what
// other processes wrote. Names are compared exactly (case matters, as in URLs).
// Failures are values: false or an empty optional, including a value of another type.
class TRegistryStore
{
public:
    using TKey = QStringList;

    explicit TRegistryStore(const QString &filePath = DefaultPath());
    static QString DefaultPath();
    static TKey Split(const QString &path);   // "A\B\" -> {"A", "B"}; empty parts dropped

    QString FileName() const;

    bool KeyExists(const TKey &key) const;
    bool CreateKey(const TKey &key);   // with missing parents; true when it exists afterwards
    bool DeleteKey(const TKey &key);   // with its values and subkeys; false when there was none
    QStringList SubKeys(const TKey &key) const;
    QStringList ValueNames(const TKey &key) const;

    bool ValueExists(const TKey &key, const QString &name) const;
    bool DeleteValue(const TKey &key, const QString &name);   // false when there was none

    // Writing creates the key when needed.
    bool WriteString(const TKey &key, const QString &name, const QString &value);
    bool WriteInteger(const TKey &key, const QString &name, int value);
    bool WriteDate(const TKey &key, const QString &name, const QDateTime &value);
    std::optional<QString> ReadString(const TKey &key, const QString &name) const;
    std::optional<int> ReadInteger(const TKey &key, const QString &name) const;
    std::optional<QDateTime> ReadDate(const TKey &key, const QString &name) const;

private:
    std::optional<QString> ReadTyped(const TKey &key, const QString &name, QChar type) const;
    bool WriteTyped(const TKey &key, const QString &name, QChar type, const QString &text);

    QString FPath;
};
