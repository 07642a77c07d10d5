#pragma once
#include "options/setting.h"

#include <QString>
#include <memory>
#include <type_traits>

class TIniFile;

// The one way to velmdi.ini: Program() opens it (the only place that knows its path) and typed
// TSetting values are read and written through the store. A store reads the file when it is
// made, so every holder sees what was saved before; Save writes this store's changes onto the
// file as it is then (see TIniFile), the destructor saves what is still pending. Readers of whole
// sections (lists, window placements, the options table) work on Ini().
class TSettingsStore
{
public:
    explicit TSettingsStore(const QString &path);
    ~TSettingsStore();
    TSettingsStore(TSettingsStore &&) noexcept;
    TSettingsStore &operator=(TSettingsStore &&) noexcept;

    // velmdi.ini in the user's config directory.
    static TSettingsStore Program();

    QString FileName() const;

    template <typename T>
    T Read(const TSetting<T> &setting) const
    {
        return ReadOr(setting, T(setting.Default));
    }
    // For defaults only known when read (a folder of the system, the user's home).
    template <typename T>
    T ReadOr(const TSetting<T> &setting, const T &def) const
    {
        static_assert(std::is_same_v<T, QString> || std::is_same_v<T, int> || std::is_same_v<T, bool>
                      || std::is_same_v<T, double>, "settings hold strings, integers, booleans or numbers");
        if constexpr (std::is_same_v<T, QString>)
            return ReadString(setting.Section, setting.Key, def);
        else if constexpr (std::is_same_v<T, int>)
            return ReadInteger(setting.Section, setting.Key, def);
        else if constexpr (std::is_same_v<T, bool>)
            return ReadBool(setting.Section, setting.Key, def);
        else
            return ReadFloat(setting.Section, setting.Key, def);
    }
    template <typename T>
    void Write(const TSetting<T> &setting, const std::type_identity_t<T> &value)
    {
        if constexpr (std::is_same_v<T, QString>)
            WriteString(setting.Section, setting.Key, value);
        else if constexpr (std::is_same_v<T, int>)
            WriteInteger(setting.Section, setting.Key, value);
        else if constexpr (std::is_same_v<T, bool>)
            WriteBool(setting.Section, setting.Key, value);
        else
            WriteFloat(setting.Section, setting.Key, value);
    }
    template <typename T>
    bool Contains(const TSetting<T> &setting) const
    {
        return Contains(setting.Section, setting.Key);
    }

    TIniFile &Ini() { return *FIni; }
    const TIniFile &Ini() const { return *FIni; }

    // Writes the changes; false when the file could not be written (the old file stays).
    bool Save();
    // Saves, then reads the file afresh (a dialog with a store of its own changed it); false,
    // with nothing read, when the changes could not be saved.
    bool Reload();

private:
    QString ReadString(QLatin1StringView section, QLatin1StringView key, const QString &def) const;
    int ReadInteger(QLatin1StringView section, QLatin1StringView key, int def) const;
    bool ReadBool(QLatin1StringView section, QLatin1StringView key, bool def) const;
    double ReadFloat(QLatin1StringView section, QLatin1StringView key, double def) const;
    void WriteString(QLatin1StringView section, QLatin1StringView key, const QString &value);
    void WriteInteger(QLatin1StringView section, QLatin1StringView key, int value);
    void WriteBool(QLatin1StringView section, QLatin1StringView key, bool value);
    void WriteFloat(QLatin1StringView section, QLatin1StringView key, double value);
    bool Contains(QLatin1StringView section, QLatin1StringView key) const;

    std::unique_ptr<TIniFile> FIni;
};
