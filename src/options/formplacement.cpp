#include "options/formplacement.h"

#include "options/inifile.h"

TFormPlacement TFormPlacement::Read(const TIniFile &ini, const QString &section)
{
    TFormPlacement placement;
    const int width = ini.ReadInteger(section, QStringLiteral("Width"), 0);
    const int height = ini.ReadInteger(section, QStringLiteral("Height"), 0);
    // sizes out of any sane range are a damaged file, not a window to restore
    if (width < 50 || height < 50 || width > 20000 || height > 20000)
        return placement;
    placement.Rect = QRect(ini.ReadInteger(section, QStringLiteral("Left"), 0),
                           ini.ReadInteger(section, QStringLiteral("Top"), 0), width, height);
    placement.Maximized = ini.ReadBool(section, QStringLiteral("Maximized"), false);
    placement.Valid = true;
    return placement;
}

void TFormPlacement::Write(TIniFile &ini, const QString &section) const
{
    ini.WriteInteger(section, QStringLiteral("Left"), Rect.left());
    ini.WriteInteger(section, QStringLiteral("Top"), Rect.top());
    ini.WriteInteger(section, QStringLiteral("Width"), Rect.width());
    ini.WriteInteger(section, QStringLiteral("Height"), Rect.height());
    ini.WriteBool(section, QStringLiteral("Maximized"), Maximized);
}
