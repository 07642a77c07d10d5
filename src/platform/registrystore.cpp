/*
 * Maps the hierarchical registry onto a single INI file through QSettings. Each method opens a
 * fresh QSettings on FPath, so each read sees the file as it is now. Each change is flushed
 * through Synced, which also sets the file to owner-only mode. Keys exist through their "x"
 * markers; values are typed strings that ReadTyped checks before the typed readers convert them.
 */
#include "platform/registrystore.h"

#include "platform/paths.h"
#include "platform/privatefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

// Layout inside the file: a key is the settings group "k<name>/k<name>/...", its values are
// "v<name>" and its existence marker "x"; every name is percent-encoded, so no name can look
// like a separator or like one of the others. Values carry their type: "s:", "i:" or "d:".
namespace {

QString Encode(const QString &name)
{
    // QUrl::toPercentEncoding escapes everything except letters, digits and "-._~", so "a/b"
    // becomes "a%2Fb" and non-ASCII text is stored as percent-encoded UTF-8.
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString Decode(const QString &encoded)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toLatin1()));
}

QString Group(const TRegistryStore::TKey &key)
{
    QStringList parts;
    for (const QString &name : key)
        parts << QLatin1Char('k') + Encode(name);
    return parts.join(QLatin1Char('/'));
}

QString ValueKey(const TRegistryStore::TKey &key, const QString &name)
{
    const QString group = Group(key);
    // A value on the top key has no group prefix and sits at the top of the file as "v<name>".
    return (group.isEmpty() ? QString() : group + QLatin1Char('/')) + QLatin1Char('v') + Encode(name);
}

QString MarkerKey(const TRegistryStore::TKey &key)
{
    return Group(key) + QStringLiteral("/x");
}

bool Synced(QSettings &settings)
{
    settings.sync();
    // later writes keep the mode of the file they replace
    QFile::setPermissions(settings.fileName(), PrivateFiles::FileMode);
    return settings.status() == QSettings::NoError;
}

} // namespace

TRegistryStore::TRegistryStore(const QString &filePath) : FPath(filePath)
{
}

QString TRegistryStore::DefaultPath()
{
    return VelPaths::ConfigDir() + QStringLiteral("/registry.ini");
}

TRegistryStore::TKey TRegistryStore::Split(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString TRegistryStore::FileName() const
{
    return FPath;
}

bool TRegistryStore::KeyExists(const TKey &key) const
{
    if (key.isEmpty())
        return true;   // the top always exists
    // No store yet (the common case for a download): one look at the disk, not a settings file.
    if (!QFileInfo::exists(FPath))
        return false;
    QSettings settings(FPath, QSettings::IniFormat);
    // Only the marker counts; a group that holds values but no "x" is reported as missing.
    return settings.contains(MarkerKey(key));
}

bool TRegistryStore::CreateKey(const TKey &key)
{
    QSettings settings(FPath, QSettings::IniFormat);
    // Every prefix gets its own marker: {"A", "B"} writes "kA/x" and "kA/kB/x", so parents exist
    // as well.
    for (qsizetype n = 1; n <= key.size(); ++n)
        if (!settings.contains(MarkerKey(key.first(n))))
            settings.setValue(MarkerKey(key.first(n)), 1);
    return Synced(settings);
}

bool TRegistryStore::DeleteKey(const TKey &key)
{
    // The top key cannot be deleted.
    if (key.isEmpty() || !KeyExists(key))
        return false;
    QSettings settings(FPath, QSettings::IniFormat);
    // Removing the group also removes all nested subkeys and their values.
    settings.remove(Group(key));
    return Synced(settings);
}

QStringList TRegistryStore::SubKeys(const TKey &key) const
{
    QSettings settings(FPath, QSettings::IniFormat);
    settings.beginGroup(Group(key));
    QStringList names;
    for (const QString &group : settings.childGroups())
        if (group.startsWith(QLatin1Char('k')))
            names << Decode(group.mid(1));
    return names;
}

QStringList TRegistryStore::ValueNames(const TKey &key) const
{
    QSettings settings(FPath, QSettings::IniFormat);
    settings.beginGroup(Group(key));
    QStringList names;
    for (const QString &k : settings.childKeys())
        if (k.startsWith(QLatin1Char('v')))
            names << Decode(k.mid(1));
    return names;
}

bool TRegistryStore::ValueExists(const TKey &key, const QString &name) const
{
    QSettings settings(FPath, QSettings::IniFormat);
    return settings.contains(ValueKey(key, name));
}

bool TRegistryStore::DeleteValue(const TKey &key, const QString &name)
{
    QSettings settings(FPath, QSettings::IniFormat);
    if (!settings.contains(ValueKey(key, name)))
        return false;
    settings.remove(ValueKey(key, name));
    return Synced(settings);
}

bool TRegistryStore::WriteTyped(const TKey &key, const QString &name, QChar type, const QString &text)
{
    // The key's markers are synced in their own pass before the value is written.
    if (!CreateKey(key))
        return false;
    QSettings settings(FPath, QSettings::IniFormat);
    settings.setValue(ValueKey(key, name), QString(type) + QLatin1Char(':') + text);
    return Synced(settings);
}

std::optional<QString> TRegistryStore::ReadTyped(const TKey &key, const QString &name, QChar type) const
{
    QSettings settings(FPath, QSettings::IniFormat);
    const QString stored = settings.value(ValueKey(key, name)).toString();
    // A value of another type fails: "i:42" read through ReadString gives an empty optional.
    if (stored.size() < 2 || stored[0] != type || stored[1] != QLatin1Char(':'))
        return std::nullopt;
    return stored.mid(2);
}

bool TRegistryStore::WriteString(const TKey &key, const QString &name, const QString &value)
{
    return WriteTyped(key, name, QLatin1Char('s'), value);
}

bool TRegistryStore::WriteInteger(const TKey &key, const QString &name, int value)
{
    return WriteTyped(key, name, QLatin1Char('i'), QString::number(value));
}

bool TRegistryStore::WriteDate(const TKey &key, const QString &name, const QDateTime &value)
{
    // Dates are stored in UTC with milliseconds, so reading back gives the same instant whatever
    // the local zone.
    return WriteTyped(key, name, QLatin1Char('d'), value.toUTC().toString(Qt::ISODateWithMs));
}

std::optional<QString> TRegistryStore::ReadString(const TKey &key, const QString &name) const
{
    return ReadTyped(key, name, QLatin1Char('s'));
}

std::optional<int> TRegistryStore::ReadInteger(const TKey &key, const QString &name) const
{
    const auto text = ReadTyped(key, name, QLatin1Char('i'));
    bool ok = false;
    const int value = text ? text->toInt(&ok) : 0;
    // Text that is not a valid int also gives an empty optional, not 0.
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<QDateTime> TRegistryStore::ReadDate(const TKey &key, const QString &name) const
{
    const auto text = ReadTyped(key, name, QLatin1Char('d'));
    const QDateTime value = text ? QDateTime::fromString(*text, Qt::ISODateWithMs) : QDateTime();
    return value.isValid() ? std::optional<QDateTime>(value) : std::nullopt;
}
