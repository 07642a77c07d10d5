/*
 * Checks the add-download dialog's text. SplitUrls accepts every blank-separated word as a URL, or
 * stops at the first bad word with a message that quotes it. CheckDestDir expands a leading tilde,
 * refuses relative paths and files, creates the folder and proves it writable. Both return a
 * result whose Error is empty only on success.
 */
#include "queue/addinput.h"

#include "net/url.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace {

const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"), QStringLiteral("ftps"),
                              QStringLiteral("ftpes")};

// "host", "host:port" or either with a path or query: a dotted name, localhost, an IPv4 address
// or a bracketed IPv6 one.
bool LooksLikeHost(const QString &word)
{
    static const QRegularExpression host(QStringLiteral(
        R"(^(localhost|\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*\.[A-Za-z0-9-]+)(:[0-9]{1,5})?([/?].*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return host.match(word).hasMatch();
}

QString Quoted(const QString &word)
{
    constexpr int kShown = 60;
    // Words longer than 60 characters are cut and marked with "...", so a pasted page of text
    // stays readable in the message.
    return QLatin1Char('"') + (word.size() > kShown ? word.left(kShown) + QStringLiteral("...") : word) + QLatin1Char('"');
}

} // namespace

TUrlsCheck TAddInput::SplitUrls(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    TUrlsCheck result;
    for (const QString &word : text.split(blanks, Qt::SkipEmptyParts)) {
        // One over-long word fails the whole text, not just that word.
        if (UrlTooLong(word))
            return {{}, UrlTooLongText(word)};
        const qsizetype sep = word.indexOf(QLatin1String("://"));
        if (sep < 0) {
            if (!LooksLikeHost(word))
                return {{}, Quoted(word) + QStringLiteral(" is not a URL: it has no scheme (http://, https://, ftp://) "
                                                          "and does not start with a host name")};
            result.Urls.append(QStringLiteral("http://") + word);
            continue;
        }
        const QString scheme = word.left(sep).toLower();
        if (!kSchemes.contains(scheme))
            return {{}, Quoted(word) + QStringLiteral(" cannot be downloaded: the scheme must be http, https, ftp, ftps or ftpes")};
        const QString authority = word.mid(sep + 3).section(QLatin1Char('/'), 0, 0);
        if (authority.section(QLatin1Char('@'), -1).section(QLatin1Char('?'), 0, 0).isEmpty())
            return {{}, Quoted(word) + QStringLiteral(" names no server")};
        result.Urls.append(word);
    }
    // Empty or all-blank text gives no URLs and this message.
    if (result.Urls.isEmpty())
        result.Error = QStringLiteral("Enter the URL to download");
    return result;
}

TDirCheck TAddInput::CheckDestDir(const QString &text, const QString &home)
{
    QString dir = text.trimmed();
    if (dir.isEmpty())
        return {{}, QStringLiteral("Enter the destination folder")};
    // Only "~" and "~/..." are expanded. "~user" stays as it is, counts as relative and is
    // refused.
    if (dir == QLatin1String("~"))
        dir = home;
    else if (dir.startsWith(QLatin1String("~/")))
        dir = home + dir.mid(1);
    if (QDir::isRelativePath(dir))
        return {{}, Quoted(text) + QStringLiteral(" is a relative path: give the whole path from / (or from ~/)")};
    // cleanPath drops "." and ".." parts and doubled slashes, so "/a//b/../c" becomes "/a/c".
    dir = QDir::cleanPath(dir);
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir())
        return {{}, Quoted(dir) + QStringLiteral(" is a file, not a folder")};
    if (!QDir().mkpath(dir))
        return {{}, QStringLiteral("The folder ") + Quoted(dir) + QStringLiteral(" cannot be created")};
    // the permission bits do not tell (a read-only mount, ACLs): a real file does
    QTemporaryFile probe(dir + QStringLiteral("/.velmora-write-XXXXXX"));
    // The probe file is removed when it goes out of scope, so a successful check leaves nothing
    // behind.
    if (!probe.open())
        return {{}, QStringLiteral("The folder ") + Quoted(dir) + QStringLiteral(" cannot be written: ") + probe.errorString()};
    return {dir, {}};
}
