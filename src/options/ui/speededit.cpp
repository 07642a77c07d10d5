/*
 * Edits a speed shown in Mbit/s with up to six decimals, converting to and from whole bits per
 * second through TLineSpeed, and drops trailing zeros from the shown text.
 */
#include "options/ui/speededit.h"

#include "options/linespeed.h"

#include <limits>

TSpeedEdit::TSpeedEdit(QWidget *parent) : QDoubleSpinBox(parent)
{
    setObjectName(QStringLiteral("SpeedEdit"));
    setDecimals(6);   // one bit per second
    setRange(TLineSpeed::ToMbit(1), TLineSpeed::ToMbit(std::numeric_limits<int>::max()));
    setSingleStep(1);
    setSuffix(QStringLiteral(" Mbit/s"));
    setAccelerated(true);
    setValue(TLineSpeed::DefaultMbit);
}

int TSpeedEdit::BitsPerSecond() const
{
    return TLineSpeed::FromMbit(value());
}

void TSpeedEdit::SetBitsPerSecond(int bits)
{
    setValue(TLineSpeed::ToMbit(bits));
}

QString TSpeedEdit::textFromValue(double value) const
{
    // Format 'g' with ten significant digits shows 0.0576, not 0.057600.
    return locale().toString(value, 'g', 10);
}
