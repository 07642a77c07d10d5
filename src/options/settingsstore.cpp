/*
 * Hands each typed read and write of TSettingsStore to the TIniFile it owns, which is built from
 * the path when the store is made; Save and Reload add the round trip to the file.
 */
#include "options/settingsstore.h"

#include "options/inifile.h"
#include "platform/paths.h"

#include <QFile>

TSettingsStore::TSettingsStore(const QString &path) : FIni(std::make_unique<TIniFile>(path)) {}

// The special members are defined here, where TIniFile is complete, because unique_ptr needs the
// full type to destroy it.
TSettingsStore::~TSettingsStore() = default;
TSettingsStore::TSettingsStore(TSettingsStore &&) noexcept = default;
TSettingsStore &TSettingsStore::operator=(TSettingsStore &&) noexcept = default;

TSettingsStore TSettingsStore::Program()
{
    return TSettingsStore(VelPaths::IniFile());
}

QString TSettingsStore::FileName() const
{
    return FIni->FileName();
}

bool TSettingsStore::Save()
{
    return FIni->UpdateFile();
}

bool TSettingsStore::Reload()
{
    // pending changes go out first: reading the file must not drop them
    if (!Save())
        return false;
    // If the file cannot be opened, the values in memory stay as they are and Reload still returns
    // true; only a failed save returns false.
    QFile file(FIni->FileName());
    if (file.open(QIODevice::ReadOnly))
        FIni->LoadBytes(file.readAll());
    return true;
}

QString TSettingsStore::ReadString(QLatin1StringView section, QLatin1StringView key, const QString &def) const
{
    return FIni->ReadString(section, key, def);
}

int TSettingsStore::ReadInteger(QLatin1StringView section, QLatin1StringView key, int def) const
{
    return FIni->ReadInteger(section, key, def);
}

bool TSettingsStore::ReadBool(QLatin1StringView section, QLatin1StringView key, bool def) const
{
    return FIni->ReadBool(section, key, def);
}

double TSettingsStore::ReadFloat(QLatin1StringView section, QLatin1StringView key, double def) const
{
    return FIni->ReadFloat(section, key, def);
}

void TSettingsStore::WriteString(QLatin1StringView section, QLatin1StringView key, const QString &value)
{
    FIni->WriteString(section, key, value);
}

void TSettingsStore::WriteInteger(QLatin1StringView section, QLatin1StringView key, int value)
{
    FIni->WriteInteger(section, key, value);
}

void TSettingsStore::WriteBool(QLatin1StringView section, QLatin1StringView key, bool value)
{
    FIni->WriteBool(section, key, value);
}

void TSettingsStore::WriteFloat(QLatin1StringView section, QLatin1StringView key, double value)
{
    FIni->WriteFloat(section, key, value);
}

bool TSettingsStore::Contains(QLatin1StringView section, QLatin1StringView key) const
{
    return FIni->ValueExists(section, key);
}
