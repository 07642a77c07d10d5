#include "catalogue/veldlfiles.h"

#include <QSet>
#include <cstddef>
#include <cstdint>

// The input: two bytes giving the length of veldl.lst (little-endian), its bytes, then
// veldl.url. No path has two records, and a list with repeats or unequal files is marked changed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));
    const qsizetype listSize = data[0] | data[1] << 8;
    const TVELdlfiles::TParsedRecords parsed = TVELdlfiles::ParseRecords(input.left(listSize), input.mid(listSize));
    QSet<QString> paths;
    for (const TDlRecord &record : parsed.Records)
        paths.insert(record.Path);
    if (paths.size() != parsed.Records.size() || parsed.Records.size() > parsed.Lines
        || (parsed.Records.size() < parsed.Lines && !parsed.Changed))
        __builtin_trap();
    return 0;
}
