#pragma once
#include <QString>

// Where the program keeps its files. Everything the program calls "its own directory" is the
// home directory; velmdi.ini lives in the config directory.
namespace VelPaths {

// $VELMORA_HOME when set, else $XDG_DATA_HOME/velmora (~/.local/share/velmora). Created on demand.
QString HomeDir();
// $VELMORA_HOME when set, else $XDG_CONFIG_HOME/velmora (~/.config/velmora). Created on demand.
QString ConfigDir();
// The settings file velmdi.ini.
QString IniFile();
// "The program's path with extension ext": HomeDir()/velmdi + ext (ext with its dot, e.g. ".vel").
QString ProgramPath(const QString &ext);
// The user's download folder (XDG), the default destination of new downloads; ends with "/".
QString DownloadsDir();
// The logon name of the current user; empty when the system reports none.
QString LogonName();
// Appends "/" unless the text already ends with one.
QString WithSlash(const QString &dir);

} // namespace VelPaths
