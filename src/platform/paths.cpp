/*
 * Builds the program's directories from environment variables, with XDG fallbacks under the home
 * directory. The home and config directories are created owner-only when asked for. VELMORA_HOME,
 * when set, serves as both.
 */
#include "platform/paths.h"

#include "platform/privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <pwd.h>
#include <unistd.h>

namespace VelPaths {

namespace {
// Made (owner only) once per path and thread: the home is asked for on every job, and mkpath costs system calls.
QString Ensure(const QString &dir)
{
    thread_local QSet<QString> made;
    // A directory already made on this thread is still checked for existence and made again if it
    // is gone.
    if (!made.contains(dir) || !QFileInfo::exists(dir)) {
        PrivateFiles::MakePath(dir);
        made.insert(dir);
    }
    return dir;
}

QString XdgDir(const char *env, const char *fallback)
{
    const QString value = qEnvironmentVariable(env);
    if (!value.isEmpty())
        return value;
    // The fallback starts with "/", so it joins the home path directly.
    return QDir::homePath() + QLatin1String(fallback);
}
} // namespace

QString HomeDir()
{
    const QString home = qEnvironmentVariable("VELMORA_HOME");
    if (!home.isEmpty())
        return Ensure(QDir::cleanPath(home));
    return Ensure(XdgDir("XDG_DATA_HOME", "/.local/share") + QStringLiteral("/velmora"));
}

QString ConfigDir()
{
    const QString home = qEnvironmentVariable("VELMORA_HOME");
    if (!home.isEmpty())
        return Ensure(QDir::cleanPath(home));
    return Ensure(XdgDir("XDG_CONFIG_HOME", "/.config") + QStringLiteral("/velmora"));
}

QString IniFile()
{
    return ConfigDir() + QStringLiteral("/velmdi.ini");
}

QString ProgramPath(const QString &ext)
{
    return HomeDir() + QStringLiteral("/velmdi") + ext;
}

QString DownloadsDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // With no download location, the home directory is used.
    if (dir.isEmpty())
        dir = QDir::homePath();
    return WithSlash(dir);
}

QString LogonName()
{
    // The name of the effective user's account; $USER is used only when the account database gives
    // none.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString WithSlash(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

} // namespace VelPaths
