/*
 * Checks how TIniFile stores values through TProtectedValue. The clear text must not appear in the
 * file, and each read must give back the clear text or an empty string without failing. The key is
 * bound to the VELMORA_HOME directory in effect, and the fixture gives each test a fresh
 * directory, so each test starts without a key.
 */
#include "options/inifile.h"
#include "options/protectedvalue.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each test gets a config directory (and so a key) of its own.
class ProtectedValue : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("VELMORA_HOME", Home.path().toUtf8()); }
    void TearDown() override { qunsetenv("VELMORA_HOME"); }
    QTemporaryDir Home;
};

} // namespace

TEST_F(ProtectedValue, PasswordsAreStoredEncryptedAndReadBack)
{
    const QString path = Home.filePath("velmdi.ini");
    // The secret holds a non-ASCII letter and the characters =, ;, [ and ], so the round trip also
    // covers text that is INI syntax.
    const QString secret = QStringLiteral("s3cr\u00e9t=;[x]");
    {
        TIniFile ini(path);
        ini.WriteProtected("proxies", "HTTPppassword_Text", secret);
        ASSERT_TRUE(ini.UpdateFile());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("s3cr")) << text.constData();
    EXPECT_TRUE(text.contains("HTTPppassword_Text=vel-aes1:"));

    TIniFile ini(path);
    EXPECT_EQ(ini.ReadProtected("Proxies", "httpppassword_text"), secret);
    EXPECT_EQ(ini.ReadProtected("proxies", "missing", "def"), "def");

    // The key file is made on first use; it must be readable by its owner only and hold exactly 32
    // bytes.
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(TProtectedValue::KeyFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST_F(ProtectedValue, PlainOrDamagedValuesNeverFail)
{
    TIniFile ini(Home.filePath("velmdi.ini"));
    const QString good = TProtectedValue::Protect("pw");
    ASSERT_TRUE(TProtectedValue::IsProtected(good));
    QString flipped = good;
    // The third character from the end becomes A, or B if it already was A, so the stored value
    // always differs from good in exactly one character.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    struct TCase { QString Stored; QString Read; };
    const TCase cases[] = {
        {"plain old password", "plain old password"},   // older files: clear text as it stands
        {"", ""},
        {good, "pw"},
        {flipped, ""},                                   // tag does not match
        {"vel-aes1:", ""},
        {"vel-aes1:not base64 at all!", ""},
        {"vel-aes1:AAAA", ""},                           // too short for nonce and tag
    };
    for (const TCase &c : cases) {
        // Each case replaces the whole in-memory content, so no row sees another row's value.
        ini.LoadBytes("[ulopts]\nUlPass_Text=" + c.Stored.toUtf8() + "\n");
        EXPECT_EQ(ini.ReadProtected("ulopts", "UlPass_Text"), c.Read) << qPrintable(c.Stored);
    }
}

TEST_F(ProtectedValue, AnotherUsersKeyCannotRead)
{
    const QString stored = TProtectedValue::Protect("pw");
    QTemporaryDir other;
    // Switching VELMORA_HOME makes the next call find no key and create another one, and that key
    // cannot open a value made with the first.
    qputenv("VELMORA_HOME", other.path().toUtf8());
    TProtectedValue::Protect("x");   // makes the other key
    EXPECT_EQ(TProtectedValue::Unprotect(stored), QString());
}
