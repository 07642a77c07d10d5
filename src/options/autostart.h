#pragma once
#include <QString>

// "Start when I log in": the desktop's autostart entry velmdi.desktop in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset). The entry starts the program
// with MinimizedArgument, so a start at login may go straight to the tray.
namespace TAutostart {

inline const QString MinimizedArgument = QStringLiteral("--minimized");

QString EntryPath();
bool Exists();
// Writes the entry starting program with MinimizedArgument; false when it could not be written.
bool Enable(const QString &program);
// Removes the entry; true when none is left.
bool Disable();
// The Exec value that runs program with no arguments, quoted as desktop entries need it.
QString ExecLine(const QString &program);

} // namespace TAutostart
