#include "shell/pluginnotice.h"

#include "net/url.h"
#include "platform/windowid.h"

void TPluginNotice::SetText(int slot, const QString &text)
{
    // a plug-in is someone else's code, and may write what it gets anywhere: no passwords
    FTexts[slot] = MaskUrlPasswords(text).toUtf8();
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
