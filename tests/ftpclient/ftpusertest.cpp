#include "ftpclient/ftpuser.h"
#include "options/inifile.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FtpUser, StorageRootAndAnonymousPassword)
{
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    const QString user = VelPaths::LogonName();
    ASSERT_FALSE(user.isEmpty());
    EXPECT_EQ(StorageUserName(), user);
    EXPECT_EQ(StorageRoot(), home.path() + "/ftpcache/" + user);
    EXPECT_TRUE(QFileInfo(StorageRoot()).isDir());

    EXPECT_EQ(DefaultAnonymousPassword(), AnonPasswordDefault);
    {
        TIniFile ini(VelPaths::IniFile());
        ini.WriteString("options", "anonpassword", "me@example.org");
    }
    EXPECT_EQ(DefaultAnonymousPassword(), "me@example.org");
    qunsetenv("VELMORA_HOME");
}
