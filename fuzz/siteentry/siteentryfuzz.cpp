#include "ftpclient/passwordscrambler.h"
#include "ftpclient/siteentry.h"
#include "options/inifile.h"

#include <cstddef>
#include <cstdint>

// The input is the entry file's name, a line break, then the file. The host never keeps a
// user part, and a password read back scrambles to text that reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype eol = input.indexOf('\n');
    const QString fileName = QString::fromUtf8(input.left(eol < 0 ? 0 : eol));
    TIniFile ini(QStringLiteral("/nonexistent/fuzz.ent"));
    ini.LoadBytes(eol < 0 ? input : input.mid(eol + 1));
    const TSiteEntry entry = TSiteEntry::FromIni(ini, fileName);
    if (entry.Host.contains(QLatin1Char('@')) || entry.Host.size() > fileName.size())
        __builtin_trap();
    const QString key = QStringLiteral("fuzzuser");
    const QString password = UnscramblePassword(entry.Password, key);
    if (UnscramblePassword(ScramblePassword(password, key), key) != password)
        __builtin_trap();
    return 0;
}
