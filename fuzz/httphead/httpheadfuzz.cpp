// Feeds arbitrary first blocks of an answer to the response-head parser.
#include "net/httpresponsehead.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView block(reinterpret_cast<const char *>(data), qsizetype(size));
    const THttpResponseHead head = THttpResponseHead::Parse(block);
    // The body starts inside the block, and a head is never reported without its lines.
    if (head.Size > block.size() || (head.Complete() && head.Size < 4) || (!head.Valid && head.Partial))
        std::abort();
    return 0;
}
