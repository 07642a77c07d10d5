#pragma once
#include <QString>

// A notification on the desktop (org.freedesktop.Notifications on the session bus).
namespace DesktopNotify {
// False when there is no session bus or no notification service on it.
bool Notify(const QString &summary, const QString &body);
}
