#include "net/dates.h"

#include <cstddef>
#include <cstdint>

// The input is a Last-Modified header value as a server may send it (8-bit text).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDateTime when = ParseHttpDate(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (when.isValid() && when.time() == QTime(0, 0))
        __builtin_trap();   // midnight stands for "unreadable" and must come back invalid
    return 0;
}
