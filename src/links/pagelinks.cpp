/*
 * Merges the cached lists of several pages into two sorted lists without repeats; std::set does
 * both the merging and the ordering.
 */
#include "links/pagelinks.h"

#include <set>

TPageLinks TPageLinks::Of(const QList<QStringList> &pages)
{
    std::set<QString> links, emails;
    for (const QStringList &page : pages) {
        for (qsizetype i = 1; i < page.size(); ++i) {
            const QString &line = page[i];
            const auto starts = [&line](const char *prefix) { return line.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
            // Prefixes match in any case, so "MAILTO:a@b" gives "a@b"; relative lines and lines
            // with other schemes appear in neither list.
            if (starts("http://") || starts("https://") || starts("ftp://")) {
                links.insert(line.trimmed());
            } else if (starts("mailto:")) {
                const QString address = line.mid(7).trimmed();
                if (!address.isEmpty())
                    emails.insert(address);
            }
        }
    }
    return {QStringList(links.begin(), links.end()), QStringList(emails.begin(), emails.end())};
}
