#pragma once
#include <QRect>
#include <QString>

class TIniFile;

// A window's position as kept in its settings section: Left, Top, Width, Height and
// Maximized. A section without them (first start) reads as not Valid.
struct TFormPlacement
{
    QRect Rect;
    bool Maximized = false;
    bool Valid = false;

    static TFormPlacement Read(const TIniFile &ini, const QString &section);
    void Write(TIniFile &ini, const QString &section) const;
};
