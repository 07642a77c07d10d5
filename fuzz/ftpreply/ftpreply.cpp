// Control-connection bytes from a hostile server, cut at the positions the input chooses.
#include "ftp/ftpreplyassembler.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFtpReplyAssembler assembler;
    size_t pos = 0;
    while (pos < size) {
        const size_t piece = 1 + data[pos] % 64;
        const size_t n = piece < size - pos ? piece : size - pos;
        assembler.Append(reinterpret_cast<const char *>(data + pos), qsizetype(n));
        pos += n;
        QByteArray line;
        while (assembler.NextReply(&line))
            if (line.size() > TFtpReplyAssembler::kMaxLine + 2)
                __builtin_trap();
    }
    return 0;
}
