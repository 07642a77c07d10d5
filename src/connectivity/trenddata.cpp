/*
 * Stores the scale and the two series of the traffic graph and works out the quadrilaterals the
 * filled style paints. AddValue keeps the newest value in the last slot used.
 */
#include "connectivity/trenddata.h"

#include <QtMath>
#include <algorithm>
#include <utility>

bool TTrendData::SetMinVal(int value)
{
    return std::exchange(FMinVal, value) != value;
}

bool TTrendData::SetMaxVal(int value)
{
    return std::exchange(FMaxVal, value) != value;
}

bool TTrendData::SetDivisions(int value)
{
    // Example: 1 becomes 2 and 500 becomes 100.
    value = std::clamp(value, 2, Slots);
    return std::exchange(FDivisions, value) != value;
}

void TTrendData::AddValue(int value)
{
    std::move(FMain.begin() + 1, FMain.begin() + FDivisions, FMain.begin());
    // upper bound first, lower bound last: a scale set upside down still stores MinVal
    if (value > FMaxVal)
        value = FMaxVal;
    if (value < FMinVal)
        value = FMinVal;
    FMain[FDivisions - 1] = value;
}

QList<TTrendData::TQuad> TTrendData::FilledQuads(int width, int height) const
{
    QList<TQuad> quads;
    if (FMaxVal == FMinVal)
        return quads;
    // Example: width 206, height 106, 100 divisions, scale 0 to 100: the step is 2.0, the first
    // quad spans x 1 to 3, and a value of 50 gives y 53, drawn at 106 - 53 = 53.
    const double step = double(width - 6) / FDivisions;
    const qint64 range = qint64(FMaxVal) - FMinVal;
    // 64-bit: a fast line's maximum times the height must not overflow
    auto y = [&](int slot) { return int((qint64(FMain[slot]) - FMinVal) * (height - 6) / range + 3); };
    const int bottom = height - 3;
    for (int i = 0; i + 1 < FDivisions; ++i) {
        const double left = i * step + step / 2;
        const int x = qRound(left);
        const int x2 = qRound(left + step);
        quads.append(TQuad{QPoint(x, bottom), QPoint(x2, bottom), QPoint(x2, height - y(i + 1)),
                           QPoint(x, height - y(i))});
    }
    return quads;
}
