/*
 * Finds an unused sibling path by numbering the name just before its extension.
 */
#include "transfer/freesiblingname.h"

#include <QFileInfo>

QString FreeSiblingName(const QString &path)
{
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    const QString dir = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // No dot, or only a leading one: the number goes last, so ".profile" gives ".profile (1)"
    // while "x.tar.gz" gives "x.tar (1).gz".
    if (dot <= 0)
        dot = int(name.size());
    const QString stem = name.left(dot);
    const QString ext = name.mid(dot);
    for (int n = 1;; ++n) {
        const QString candidate = dir + stem + QStringLiteral(" (%1)").arg(n) + ext;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}
