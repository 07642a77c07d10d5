#pragma once
#include <QString>
#include <array>

// The nine permission boxes of the file-properties dialog: owner, group, public; read, write,
// execute each.
namespace TFilePermissions {

using TBits = std::array<bool, 9>;

// From an ls-style attribute text: characters 2 to 10, "r", "w", "x" in any case.
TBits FromAttributes(const QString &attributes);
// The decimal number whose digits are the three octal digits, as in "SITE CHMOD 755".
int NumericValue(const TBits &bits);

} // namespace TFilePermissions
