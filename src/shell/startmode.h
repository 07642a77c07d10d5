#pragma once
#include "options/autostart.h"

#include <QStringList>

// How the main window comes up: shown, or put away in the tray. It is put away only where a
// tray exists to bring it back from, and only when the login session started it (the
// autostart entry passes TAutostart::MinimizedArgument) or the user asked for it in the options.
namespace TStartMode {

bool StartHidden(bool trayAvailable, const QStringList &arguments, bool startHiddenSetting);

} // namespace TStartMode
