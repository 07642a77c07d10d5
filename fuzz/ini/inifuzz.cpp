#include "options/inifile.h"

#include <cstddef>
#include <cstdint>

// The input is a whole settings file. Whatever was read must be found again by its own names,
// and writing it out and reading that back must give the same file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TIniFile ini(QStringLiteral("/nonexistent/fuzz.ini"));
    ini.LoadBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const QString &section : ini.ReadSections()) {
        if (!ini.SectionExists(section))
            __builtin_trap();
        for (const QString &key : ini.ReadSection(section))
            if (!ini.ValueExists(section, key))
                __builtin_trap();
        ini.ReadList(section);
    }
    const QByteArray text = ini.ToBytes();
    TIniFile again(QStringLiteral("/nonexistent/fuzz.ini"));
    again.LoadBytes(text);
    if (again.ToBytes() != text)
        __builtin_trap();
    return 0;
}
