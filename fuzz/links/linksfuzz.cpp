#include "links/linkscanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The input is a page. Where the reads cut it must not change what is found: the page fed
// whole and fed in two pieces (cut where the first byte says) give the same links.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const QString base = QStringLiteral("http://h.test/dir/");
    TLinkScanner whole(base);
    whole.Feed(text, qsizetype(size));

    const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    TLinkScanner pieces(base);
    pieces.Feed(text, qsizetype(cut));
    pieces.Feed(text + cut, qsizetype(size - cut));
    if (whole.Links() != pieces.Links())
        std::abort();
    TLinkScanner::BaseUrl(QString::fromUtf8(text, qsizetype(size)));
    return 0;
}
