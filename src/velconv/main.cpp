// velconv: moves the FTP cache files of an older installation into the current user's
// sub-directory and scrambles the passwords of the site entry files on the way. It takes no
// arguments and reports nothing; only a cache directory that can be neither entered nor made
// ends it with an error.
#include "ftpclient/ftpuser.h"
#include "ftpclient/passwordscrambler.h"
#include "options/inifile.h"
#include "options/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

QStringList FilesEndingWith(const QDir &dir, const QString &ending)
{
    QStringList names;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.endsWith(ending, Qt::CaseInsensitive))
            names << name;
    return names;
}

// Replaces a file of the same name; a file that cannot be moved stays where it is.
void MoveAll(const QDir &from, const QDir &to, const QString &ending)
{
    for (const QString &name : FilesEndingWith(from, ending))
        std::rename(QFile::encodeName(from.filePath(name)).constData(),
                    QFile::encodeName(to.filePath(name)).constData());
}

void ScrambleEntryPasswords(const QDir &cache)
{
    const QString anonymous = DefaultAnonymousPassword();
    for (const QString &name : FilesEndingWith(cache, QStringLiteral(".ent"))) {
        TIniFile entry(cache.filePath(name));
        const QString password = entry.ReadString(QStringLiteral("server_entry"), QStringLiteral("password"), anonymous);
        entry.WriteString(QStringLiteral("server_entry"), QStringLiteral("password"), ScramblePassword(password));
        entry.UpdateFile();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString location = TSettingsStore::Program().Ini().ReadString(QStringLiteral("vel"), QStringLiteral("location"));
    if (location.isEmpty())
        return 0;

    QDir cache(location);
    if (!cache.exists() || (!cache.cd(QStringLiteral("ftpcache"))
                            && !(cache.mkdir(QStringLiteral("ftpcache")) && cache.cd(QStringLiteral("ftpcache"))))) {
        std::fprintf(stderr, "velconv: cannot enter or create %s/ftpcache\n", qPrintable(location));
        return 1;
    }
    const QString user = StorageUserName();
    cache.mkdir(user);
    const QDir userDir(cache.filePath(user));

    MoveAll(cache, userDir, QStringLiteral(".dirlist"));
    ScrambleEntryPasswords(cache);
    MoveAll(cache, userDir, QStringLiteral(".ent"));
    MoveAll(cache, userDir, QStringLiteral(".lst"));
    return 0;
}
