#pragma once
#include <QString>

// "Load on startup": the desktop's autostart entry velmdi.desktop in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset).
namespace TAutostart {

QString EntryPath();
bool Exists();
// Writes the entry starting program; false when it could not be written.
bool Enable(const QString &program);
// Removes the entry; true when none is left.
bool Disable();
// The Exec value that runs program with no arguments, quoted as desktop entries need it.
QString ExecLine(const QString &program);

} // namespace TAutostart
