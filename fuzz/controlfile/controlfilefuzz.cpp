#include "queue/controlfile.h"

#include <cstddef>
#include <cstdint>

// The input is a whole velcontrol.ini. Taking the first half of its entries out leaves exactly
// the other half; taking all out leaves none, and taking none out leaves the file as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<TControlFile::TEntry> entries = TControlFile::Parse(bytes);
    for (const TControlFile::TEntry &entry : entries)
        if (entry.Line.isEmpty() || entry.Line != entry.Line.trimmed())
            __builtin_trap();
    if (TControlFile::Without(bytes, {}) != bytes || !TControlFile::Parse(TControlFile::Without(bytes, entries)).isEmpty())
        __builtin_trap();
    const QList<TControlFile::TEntry> half = entries.first(entries.size() / 2);
    if (TControlFile::Parse(TControlFile::Without(bytes, half)).size() != entries.size() - half.size())
        __builtin_trap();
    return 0;
}
