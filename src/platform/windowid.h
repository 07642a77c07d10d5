#pragma once
#include <QtGlobal>

class QObject;

// The ids by which plug-ins and messages name the program's windows: small numbers handed out
// on first use, kept by the window, never reused.
namespace VelWindowIds {
// The window's id (0 for null).
quintptr Of(QObject *window);
} // namespace VelWindowIds
