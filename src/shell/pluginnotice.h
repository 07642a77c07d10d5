#pragma once
#include "velmora/velplug.h"

#include <QByteArray>
#include <QString>
#include <array>

class QObject;

// One notice record on its way to the plug-ins: the strings it points to live as long as this
// object, which the sender keeps until the notice has been delivered.
class TPluginNotice
{
public:
    TPluginNotice() = default;
    TPluginNotice(const TPluginNotice &) = delete;
    TPluginNotice &operator=(const TPluginNotice &) = delete;

    // A UTF-8 copy of text, NUL-terminated, URL passwords masked; the slot points to it.
    void SetText(int slot, const QString &text);
    void SetNumber(int slot, qintptr value);
    // Slots 0 and 12: the window's id and the window itself.
    void SetSender(QObject *window);

    const VelNotice &Record() const { return FRecord; }

private:
    VelNotice FRecord{};
    std::array<QByteArray, VEL_NOTICE_SLOTS> FTexts;
};
