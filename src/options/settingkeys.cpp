/*
 * Resolves the anonymous FTP password: the stored value trimmed, or the setting's default when
 * blank.
 */
#include "options/settingkeys.h"

#include "options/settingsstore.h"

QString VelSettings::AnonymousPassword(const TSettingsStore &store)
{
    const QString value = store.Read(AnonPassword).trimmed();
    return value.isEmpty() ? QString(AnonPassword.Default) : value;
}
