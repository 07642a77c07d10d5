/*
 * Converts the Mbit/s a user types to stored bits per second, clamped to 1 .. INT_MAX, and back.
 */
#include "options/linespeed.h"

#include <cmath>
#include <limits>

namespace TLineSpeed {

int FromMbit(double mbit)
{
    constexpr double top = std::numeric_limits<int>::max();
    const double bits = std::round(mbit * 1e6);
    if (!(bits >= 1))   // also NaN
        return 1;
    return bits >= top ? std::numeric_limits<int>::max() : int(bits);
}

int InEffect(int stored)
{
    // A stored 2400 gives 100000000; every other value passes through.
    return stored == StoredDefault ? FromMbit(DefaultMbit) : stored;
}

double ToMbit(int bitsPerSecond)
{
    return bitsPerSecond / 1e6;
}

int BytesPerSecond(int bitsPerSecond)
{
    return bitsPerSecond > 0 ? bitsPerSecond / 8 : 0;
}

} // namespace TLineSpeed
