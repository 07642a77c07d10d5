// Feeds arbitrary answers to the response-head parser, and what follows a head to the chunk decoder.
#include "net/httpchunkdecoder.h"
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
    if (head.Chunked && head.ContentLength != -1)
        std::abort();
    // The body in two pieces: decoding never yields more bytes than it was given.
    const QByteArrayView body = block.sliced(head.Size);
    THttpChunkDecoder decoder;
    QByteArray out;
    decoder.Feed(body.first(body.size() / 2), out);
    decoder.Feed(body.sliced(body.size() / 2), out);
    if (out.size() > body.size())
        std::abort();
    return 0;
}
