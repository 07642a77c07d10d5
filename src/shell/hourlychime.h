#pragma once
#include <QList>
#include <QTime>

// The toolbar clock's chime: at the full hour and the quarters, in second 0, a pattern of
// 4000 Hz tones chosen by [options] hchime_ItemIndex, never twice for one hour+minute key.
class THourlyChime
{
public:
    struct TTone
    {
        int DurationMs;
        int PauseAfterMs;
        bool operator==(const TTone &) const = default;
    };
    static constexpr int Frequency = 4000;

    // The tones to sound now (empty: none). Sounding them is the caller's; the key is remembered.
    QList<TTone> Tones(const QTime &now, int hchimeItemIndex);

private:
    double FLastChimeKey = -1;
};
