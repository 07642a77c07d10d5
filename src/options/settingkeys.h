#pragma once
#include "options/linespeed.h"
#include "options/setting.h"

class TSettingsStore;

// The velmdi.ini values that more than one part of the program reads or writes. A value only
// one window uses is declared beside that window.
namespace VelSettings {

using namespace Qt::Literals::StringLiterals;

// [Options] / [options]: the name of the description file written beside downloads; empty: none.
inline constexpr TSetting<QString> DescName{"options"_L1, "descname_text"_L1, "files.bbs"_L1};
// The password of anonymous FTP logins (an address in e-mail form); blank reads as the default.
inline constexpr TSetting<QString> AnonPassword{"Options"_L1, "AnonPassword"_L1, "velmora@example.com"_L1};
// The name the per-user FTP files are kept under when the system reports no logon name.
inline constexpr TSetting<QString> FallbackUser{"sitelist"_L1, "fallback_user"_L1, "velmora"_L1};
// The connection speed in bits per second (see TLineSpeed).
inline constexpr TSetting<int> LineSpeed{"itm"_L1, "speed"_L1, TLineSpeed::StoredDefault};
// The scheduler's sound player and volume-control program; empty: the first usual one found.
inline constexpr TSetting<QString> PlayerProgram{"Sheduler"_L1, "WinAmp"_L1, ""_L1};
inline constexpr TSetting<QString> VolumeProgram{"Sheduler"_L1, "korb_path"_L1, ""_L1};

// AnonPassword as logins use it: trimmed, the default when blank.
QString AnonymousPassword(const TSettingsStore &store);

} // namespace VelSettings
