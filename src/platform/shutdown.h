#pragma once
#include <QString>

// Asks the system to power the computer off: logind over the system bus, or `systemctl poweroff`
// when the bus cannot be reached. Returns an empty text when the request was accepted, else why not.
namespace VelShutdown {
QString PowerOff();
}
