/*
 * Picks the chime pattern for a moment. Only second 0 of minutes 0, 15, 30 and 45 qualifies, the
 * item index chooses which of those sound, and a remembered key stops the same moment sounding
 * again on repeated calls.
 */
#include "shell/hourlychime.h"

QList<THourlyChime::TTone> THourlyChime::Tones(const QTime &now, int hchimeItemIndex)
{
    const int m = now.minute();
    if (m != 0 && m != 15 && m != 30 && m != 45)
        return {};
    // Hour plus minute, e.g. 14:30 gives 44; it is stored only when tones were chosen.
    const double key = now.hour() + m;
    if (key == FLastChimeKey || now.second() != 0)
        return {};

    const QList<TTone> hour = {{400, 0}};
    const QList<TTone> quarter = {{100, 200}, {100, 0}};
    const QList<TTone> half = {{200, 200}, {200, 0}};
    QList<TTone> tones;
    switch (hchimeItemIndex) {
    case 1: // every hour
        if (m == 0)
            tones = hour;
        break;
    case 2: // every quarter
        tones = m == 0 ? hour : m == 30 ? half : quarter;
        break;
    case 3: // every half hour
        if (m == 0)
            tones = hour;
        else if (m == 30)
            tones = half;
        break;
    default:
        break;
    }
    if (!tones.isEmpty())
        FLastChimeKey = key;
    return tones;
}
