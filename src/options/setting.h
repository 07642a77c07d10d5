#pragma once
#include <QLatin1StringView>
#include <QString>

// One value of a settings file: its section, its key and what it reads as when the file does
// not hold it (or holds something that is not a T). Declared once per key, next to its users or
// in settingkeys.h when several libraries share it; read and written through TSettingsStore.
template <typename T>
struct TSettingDefault
{
    using Type = T;
};
template <>
struct TSettingDefault<QString>
{
    using Type = QLatin1StringView;   // keeps string settings constexpr
};

template <typename T>
struct TSetting
{
    QLatin1StringView Section;
    QLatin1StringView Key;
    typename TSettingDefault<T>::Type Default{};
};
