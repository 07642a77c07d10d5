#pragma once
#include <QAction>
#include <QString>

// What the main form's source files share: the texts shown in several places and a helper.
namespace VelMainFormParts {
inline const QString ProductName = QStringLiteral("Velmora");
inline const QString DefaultHint = QStringLiteral("Press F1 to get help");
// the status bar's own hint: the traffic totals while the pointer is over it
inline const QString TrafficHint = QStringLiteral("TX: %TX%  RX: %RX%");

// Checks an action without its toggled signal: for the items that mirror each other.
inline void SetCheckedQuietly(QAction *action, bool on)
{
    const bool blocked = action->blockSignals(true);
    action->setChecked(on);
    action->blockSignals(blocked);
}
} // namespace VelMainFormParts
