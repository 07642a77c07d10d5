#pragma once
#include <QString>

// Digit grouping of every byte count and speed shown: "," in front of every third character
// from the right, never in front of the leftmost one. Blanks around the text are dropped.
QString FormatIntegerStr(const QString &text);
inline QString FormatIntegerStr(qint64 value) { return FormatIntegerStr(QString::number(value)); }
