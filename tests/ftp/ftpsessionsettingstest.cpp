// The one place a session's settings are completed, and the key that says two sessions are alike.
#include "ftp/ftpsessionsettings.h"

#include <gtest/gtest.h>

namespace {
// When the port is 0, Make picks 990 for implicit TLS and 21 otherwise, and it keeps any given
// port. It trims the host, puts "anonymous" in an empty user and the passed default in an empty
// password. The last row keeps its password although its user was empty.
TEST(FtpSessionSettings, MakeFillsWhatWasLeftOpen)
{
    struct TCase { const char *Name; TMFtpSecurity Tls; quint16 Port; const char *User, *Password; quint16 Expected; const char *ExpectedUser, *ExpectedPassword; };
    const TCase cases[] = {
        {"plain, no port", secNone, 0, "", "", 21, "anonymous", "anon@"},
        {"TLS from the first byte, no port", secImplicit, 0, "bob", "pw", 990, "bob", "pw"},
        {"TLS asked for, no port", secExplicit, 0, "bob", "", 21, "bob", "anon@"},
        {"a port given", secImplicit, 2121, "", "pw", 2121, "anonymous", "pw"},
    };
    for (const TCase &c : cases) {
        TFtpSessionSettings wanted;
        wanted.Host = QStringLiteral(" ftp.example ");
        wanted.Tls = c.Tls;
        wanted.Port = c.Port;
        wanted.User = QLatin1String(c.User);
        wanted.Password = QLatin1String(c.Password);
        const TFtpSessionSettings s = TFtpSessionSettings::Make(wanted, QStringLiteral("anon@"));
        EXPECT_EQ(s.Host, QStringLiteral("ftp.example")) << c.Name;
        EXPECT_EQ(s.Port, c.Expected) << c.Name;
        EXPECT_EQ(s.User, QLatin1String(c.ExpectedUser)) << c.Name;
        EXPECT_EQ(s.Password, QLatin1String(c.ExpectedPassword)) << c.Name;
    }
}

// The key is only compared, never read. A host differing just in letter case gives an equal key,
// while Passive, Tls or TrustFile each change it. Assigning b = a before each change makes every
// check differ from a in one field alone.
TEST(FtpSessionSettings, KeyTellsSessionsApart)
{
    TFtpSessionSettings a;
    a.Host = QStringLiteral("ftp.example");
    TFtpSessionSettings b = a;
    b.Host = QStringLiteral("FTP.example");
    EXPECT_EQ(a.Key(), b.Key());   // host names are not case sensitive
    b.Passive = true;
    EXPECT_NE(a.Key(), b.Key());
    b = a;
    b.Tls = secExplicit;
    EXPECT_NE(a.Key(), b.Key());
    b = a;
    b.TrustFile = QStringLiteral("/etc/ca.pem");
    EXPECT_NE(a.Key(), b.Key());
}
} // namespace
