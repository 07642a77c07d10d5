#include "shell/pluginnotice.h"

#include "platform/windowid.h"

void TPluginNotice::SetText(int slot, const QString &text)
{
    FTexts[slot] = text.toUtf8();
    FRecord.Slot[slot] = uintptr_t(FTexts[slot].constData());
}

void TPluginNotice::SetNumber(int slot, qintptr value)
{
    FRecord.Slot[slot] = uintptr_t(value);
}

void TPluginNotice::SetSender(QObject *window)
{
    FRecord.Slot[VEL_SLOT_WINDOW] = VelWindowIds::Of(window);
    FRecord.Slot[VEL_SLOT_OBJECT] = uintptr_t(window);
}
