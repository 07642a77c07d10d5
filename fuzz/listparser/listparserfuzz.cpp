#include "ftp/listparser.h"

#include <cstddef>
#include <cstdint>

// The first byte picks the server type and how the rest is decoded; the rest is one LIST line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const auto type = TMFtpServerType(data[0] % (ftpstNetPresenz + 1));
    const char *text = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    const QString line = data[0] & 0x80 ? QString::fromUtf8(text, length) : QString::fromLatin1(text, length);
    const TListEntry entry = ParseListLine(type, line);
    if (entry.Recognised == entry.Name.isEmpty())
        __builtin_trap();
    MonthDateToText(line);
    DosDateToText(line, line);
    UnixTimeToText(line);
    return 0;
}
