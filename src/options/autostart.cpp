#include "options/autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace TAutostart {

QString EntryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // relative values are invalid by the XDG rules and are ignored
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/velmdi.desktop");
}

bool Exists()
{
    return QFile::exists(EntryPath());
}

QString ExecLine(const QString &program)
{
    // Inside double quotes the Exec field needs \ " ` $ escaped; the desktop-entry string
    // escaping then doubles every backslash again. A bare % would start a field code.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool Enable(const QString &program)
{
    const QString path = EntryPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Velmora\n"
                                        "Exec=%1 %2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(ExecLine(program), MinimizedArgument);
    file.write(text.toUtf8());
    return file.commit();
}

bool Disable()
{
    QFile file(EntryPath());
    return !file.exists() || file.remove();
}

} // namespace TAutostart
