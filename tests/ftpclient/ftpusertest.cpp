#include "ftpclient/ftpuser.h"
#include "platform/privatefiles.h"
#include "options/inifile.h"
#include "options/settingkeys.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The owner, group and other bits (Qt adds the current user's own as well).
inline QFileDevice::Permissions Mode(const QString &path)
{
    return QFile::permissions(path) & QFileDevice::Permissions(0x7077);
}
}

TEST(FtpUser, StorageRootAndAnonymousPassword)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    const QString user = VelPaths::LogonName();
    ASSERT_FALSE(user.isEmpty());
    EXPECT_EQ(StorageUserName(), user);
    EXPECT_EQ(StorageRoot(), home.path() + "/ftpcache/" + user);
    EXPECT_TRUE(QFileInfo(StorageRoot()).isDir());
    // private to the user, also when an older start made it open
    EXPECT_EQ(Mode(StorageRoot()), PrivateFiles::DirMode);
    QFile::setPermissions(StorageRoot(), PrivateFiles::DirMode | QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_EQ(Mode(StorageRoot()), PrivateFiles::DirMode);

    EXPECT_EQ(DefaultAnonymousPassword(), VelSettings::AnonPassword.Default);
    {
        TIniFile ini(VelPaths::IniFile());
        ini.WriteString("options", "anonpassword", "me@example.org");
    }
    EXPECT_EQ(DefaultAnonymousPassword(), "me@example.org");
    qunsetenv("VELMORA_HOME");
}
