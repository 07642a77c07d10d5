/*
 * Greedy matching of names against "*" and "?" masks, without regard to case.
 */
#include "catalogue/filemask.h"

bool MatchesFileMask(const QString &name, const QString &mask)
{
    if (mask == QLatin1String("*.*"))
        return true;
    // greedy match with one step back to the last "*": linear in practice, no recursion
    qsizetype n = 0, m = 0, starName = -1, starMask = -1;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            // Remembers the star and where in the name it began; a later mismatch resumes here,
            // with the star taking one more character.
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "a.txt" matches "a.txt*".
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}
