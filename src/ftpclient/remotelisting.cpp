/*
 * Turns an FTP server's directory and file listings into rows for the remote pane, and derives
 * texts from rows: grouped sizes, cleaned dates, child paths, visited keys and ftp URLs. Rows puts
 * ".." first, then directories, then files, and Sort reorders everything after "..".
 */
#include "ftpclient/remotelisting.h"

#include "net/url.h"

#include <QRegularExpression>
#include <algorithm>

namespace TRemoteListing {

QString GroupThousands(const QString &number)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(number).hasMatch())
        return number;
    QString out = number;
    // Inserting from the right keeps the lower positions valid: "1234567" gets "," at 4, then at
    // 1, giving "1,234,567"; three digits or fewer stay unchanged.
    for (qsizetype i = out.size() - 3; i > 0; i -= 3)
        out.insert(i, QLatin1Char(','));
    return out;
}

QString ChildPath(const QString &directory, const QString &name)
{
    if (directory.isEmpty() || directory == QLatin1String("/"))
        return QLatin1Char('/') + name;
    // A backslash is used only for a path written purely with backslashes, so "C:\pub" and "x"
    // give "C:\pub\x"; a path already ending in its separator gets none added.
    const QChar sep = directory.contains(QLatin1Char('\\')) && !directory.contains(QLatin1Char('/')) ? QLatin1Char('\\')
                                                                                                      : QLatin1Char('/');
    return directory.endsWith(sep) ? directory + name : directory + sep + name;
}

QString VisitedKey(const QString &user, const QString &host, const QString &path)
{
    // The parts are joined with no separator; user and host ignore case, the path keeps it.
    return user.toUpper() + host.toUpper() + path;
}

namespace {
QString LinkTarget(const QString &link)
{
    QString target = link.trimmed();
    // A link's target follows "->"; dropping the arrow and spaces lets "-> .." compare equal to
    // "..".
    if (target.startsWith(QLatin1String("->")))
        target = target.mid(2).trimmed();
    return target;
}

QString CleanDate(QString date)
{
    date.remove(QLatin1String("AM")).remove(QLatin1String("PM"));
    date.replace(QLatin1Char('/'), QLatin1Char('.'));
    return date.trimmed();
}

TRemoteRow Row(const QString &name, const TMFtpFileInfoList &info, int i, bool directory)
{
    TRemoteRow row;
    row.Name = name;
    // The info columns are 0 attributes, 1 date, 2 size; column 3 holds the link target that Rows
    // reads.
    row.Size = GroupThousands(info.Get(i, 2));
    row.Date = CleanDate(info.Get(i, 1));
    row.Attributes = info.Get(i, 0);
    row.Directory = directory;
    return row;
}
} // namespace

QList<TRemoteRow> Rows(const QString &directory, const QStringList &dirs, const TMFtpFileInfoList &dirInfo,
                       const QStringList &files, const TMFtpFileInfoList &fileInfo,
                       const std::function<bool(const QString &path)> &visited)
{
    QList<TRemoteRow> rows;
    if (directory != QLatin1String("/")) {
        TRemoteRow parent;
        parent.Name = QStringLiteral("..");
        parent.Size = parent.Date = parent.Attributes = QStringLiteral("0");
        parent.Directory = parent.Parent = true;
        rows.append(parent);
    }
    for (qsizetype i = 0; i < dirs.size(); ++i) {
        const QString &name = dirs.at(i);
        const QString link = LinkTarget(dirInfo.Get(int(i), 3));
        // Skipping these keeps the current and parent directory, and links leading back to them,
        // out of the list.
        if (name == QLatin1String(".") || name == QLatin1String("..") || link == QLatin1String(".")
            || link == QLatin1String(".."))
            continue;
        TRemoteRow row = Row(name, dirInfo, int(i), true);
        // visited may be empty; then no directory is marked.
        row.Visited = visited && visited(ChildPath(directory, name));
        rows.append(row);
    }
    for (qsizetype i = 0; i < files.size(); ++i)
        rows.append(Row(files.at(i), fileInfo, int(i), false));
    return rows;
}

void Sort(QList<TRemoteRow> &rows, int column, bool ascending)
{
    const auto text = [column](const TRemoteRow &r) -> const QString & {
        switch (column) {
        case 1: return r.Size;
        case 2: return r.Date;
        case 3: return r.Attributes;
        default: return r.Name;
        }
    };
    // Rows only ever puts ".." first, so sorting starts just after it; with no ".." row, first is
    // begin().
    const auto first = std::find_if(rows.begin(), rows.end(), [](const TRemoteRow &r) { return !r.Parent; });
    // Stable, so rows with equal text keep their previous order.
    std::stable_sort(first, rows.end(), [&](const TRemoteRow &a, const TRemoteRow &b) {
        const int c = QString::compare(text(a), text(b), Qt::CaseInsensitive);
        return ascending ? c < 0 : c > 0;
    });
}

namespace {
// The characters of text that a URL reader takes for syntax, escaped so that they read back
// as part of the text ("%" first of all: a name may hold "%41" literally).
QString Escape(const QString &text, QLatin1StringView syntax)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || syntax.contains(c))
            escaped += QLatin1Char('%') + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}
const QLatin1StringView kPathSyntax("#?");
const QLatin1StringView kUserSyntax("#?/@:");
} // namespace

QString RowUrl(const QString &user, const QString &password, const QString &host, int port,
               const QString &directory, const QString &name, bool isDirectory, bool withPassword)
{
    QString url = QStringLiteral("ftp://");
    // Anonymous, in any case, or an empty user leaves the user part out, and with it the password.
    if (user.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) != 0 && !user.isEmpty()) {
        url += Escape(user, kUserSyntax);
        if (withPassword)
            url += QLatin1Char(':') + Escape(password, kUserSyntax);
        url += QLatin1Char('@');
    }
    url += UrlHost(host);
    if (port != 21)
        url += QLatin1Char(':') + QString::number(port);
    // A lone "\" directory counts as the top; every directory gets a leading and trailing "/", so
    // "pub" becomes "/pub/" and name follows one separator.
    QString dir = directory == QLatin1String("\\") ? QString() : directory;
    if (!dir.startsWith(QLatin1Char('/')))
        dir.prepend(QLatin1Char('/'));
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    url += Escape(dir, kPathSyntax) + Escape(name, kPathSyntax);
    if (isDirectory)
        url += url.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    return url;
}

bool MaskMatches(const QString &mask, const QString &name)
{
    // "*.*" would demand a dot in the name; widened to "*", it also matches names without an
    // extension.
    const QString m = mask.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : mask.trimmed();
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(m, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    // Anchoring makes the mask cover the whole name: "*.txt" matches "A.TXT" but not "a.txt.bak".
    return QRegularExpression(QRegularExpression::anchoredPattern(re.pattern()), QRegularExpression::CaseInsensitiveOption)
        .match(name)
        .hasMatch();
}

} // namespace TRemoteListing
