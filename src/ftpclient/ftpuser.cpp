#include "ftpclient/ftpuser.h"

#include "platform/privatefiles.h"
#include "options/settingkeys.h"
#include "options/settingsstore.h"
#include "platform/paths.h"

#include <QFile>

namespace {

// The name becomes a directory under ftpcache: nothing that could lead elsewhere.
bool UsableDirName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar());
}

} // namespace

QString StorageUserName()
{
    const QString logon = VelPaths::LogonName();
    if (UsableDirName(logon))
        return logon;
    const QString fallback = TSettingsStore::Program().Read(VelSettings::FallbackUser).trimmed();
    return UsableDirName(fallback) ? fallback : QString(VelSettings::FallbackUser.Default);
}

QString StorageRoot()
{
    const QString root = VelPaths::HomeDir() + QStringLiteral("/ftpcache/") + StorageUserName();
    PrivateFiles::MakePath(root);
    // a root made before it was kept private becomes private now
    QFile::setPermissions(root, PrivateFiles::DirMode);
    return root;
}

QString DefaultAnonymousPassword()
{
    return VelSettings::AnonymousPassword(TSettingsStore::Program());
}
