#include "ftpclient/siterecord.h"

#include <cstddef>
#include <cstdint>

// The input is a sites.dir. Every whole record is read; a record written back and read again
// is the same once its text has been cut to its fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<TSiteRecord> records = TSiteRecord::Parse(bytes);
    if (records.size() != bytes.size() / TSiteRecord::Size)
        __builtin_trap();
    for (const TSiteRecord &record : records) {
        const QByteArray encoded = record.Encode();
        if (encoded.size() != TSiteRecord::Size)
            __builtin_trap();
        const TSiteRecord once = TSiteRecord::Decode(encoded.constData());
        if (TSiteRecord::Decode(once.Encode().constData()) != once || once.Port != record.Port)
            __builtin_trap();
    }
    return 0;
}
