#include "options/inifile.h"
#include "shell/velplug.h"

#include <cstddef>
#include <cstdint>

// The input is a plug-in's menu file. Each command names its function and the menus come in
// order, however large a count the file claims.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TIniFile ini(QStringLiteral("/nonexistent/plugin.ini"));
    ini.LoadBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QList<Tvelplug::TMenuEntry> entries = Tvelplug::MenuEntries(ini);
    qsizetype keys = 0;
    for (const QString &section : ini.ReadSections())
        keys += ini.ReadSection(section).size();
    if (entries.size() > keys)
        __builtin_trap();
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].Proc.isEmpty() || entries[i].Menu < Tvelplug::FileMenu || entries[i].Menu >= Tvelplug::MenuCount
            || (i > 0 && entries[i].Menu < entries[i - 1].Menu))
            __builtin_trap();
    return 0;
}
