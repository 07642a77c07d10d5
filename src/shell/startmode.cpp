#include "shell/startmode.h"

namespace TStartMode {

bool StartHidden(bool trayAvailable, const QStringList &arguments, bool startHiddenSetting)
{
    // the program's own name comes first and is no option
    const bool minimized = arguments.mid(1).contains(TAutostart::MinimizedArgument);
    return trayAvailable && (minimized || startHiddenSetting);
}

} // namespace TStartMode
