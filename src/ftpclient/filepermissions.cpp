/*
 * Reads nine permission flags from ls-style attribute text and weighs them into the
 * decimal-written octal number that SITE CHMOD takes, so that owner rwx and group/public r-x give
 * 755.
 */
#include "ftpclient/filepermissions.h"

namespace TFilePermissions {

TBits FromAttributes(const QString &attributes)
{
    static const char kLetters[] = "rwx";
    TBits bits{};
    for (int i = 0; i < 9; ++i) {
        const int at = i + 1;
        // Character 0 is the type letter. A text that is too short leaves the missing flags false.
        bits[i] = at < attributes.size() && attributes.at(at).toLower() == QLatin1Char(kLetters[i % 3]);
    }
    return bits;
}

int NumericValue(const TBits &bits)
{
    static const int kWeights[] = {400, 200, 100, 40, 20, 10, 4, 2, 1};
    int value = 0;
    for (int i = 0; i < 9; ++i)
        value += bits[i] ? kWeights[i] : 0;
    return value;
}

} // namespace TFilePermissions
