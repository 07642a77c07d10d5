/*
 * Splits an FTP URL's path into its folder and its final name or mask, and turns a mask into an
 * anchored regular expression in which each literal run goes through TFtpName::FromUrl and is
 * escaped.
 */
#include "transfer/ftpremotepath.h"

#include "ftp/ftpname.h"

namespace TFtpRemotePath {

void Split(const QString &path, QString *dir, QString *mask)
{
    // The loop stops at index 1, so a leading separator never splits: "/a.txt" gives an empty dir
    // and the mask "a.txt".
    for (qsizetype i = path.size() - 1; i >= 1; --i) {
        if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\')) {
            *dir = path.left(i);
            *mask = path.mid(i + 1);
            return;
        }
    }
    dir->clear();
    *mask = path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ? path.mid(1) : path;
}

bool HasWildcard(const QString &mask)
{
    return mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?'));
}

QRegularExpression MaskPattern(const QString &rawMask)
{
    QString pattern, literal;
    const auto flush = [&] {
        pattern += QRegularExpression::escape(TFtpName::FromUrl(literal));
        literal.clear();
    };
    for (const QChar c : rawMask) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?')) {
            // A wildcard first flushes the text before it: "a*b" becomes escaped "a", then ".*",
            // then escaped "b".
            flush();
            pattern += c == QLatin1Char('*') ? QLatin1String(".*") : QLatin1String(".");
        } else {
            literal += c;
        }
    }
    flush();
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern), QRegularExpression::DotMatchesEverythingOption);
}

} // namespace TFtpRemotePath
