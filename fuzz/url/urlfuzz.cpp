#include "net/url.h"

#include <cstddef>
#include <cstdint>

// The input is one URL as typed (UTF-8); parsing, composing and decoding must never fail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    TUrl url(text);
    TUrl again(url.Url());
    again.Filename();
    url.Filename();
    UrlDecode(text);
    UrlDecodeBytes(bytes);
    return 0;
}
