#include "ftpclient/ftpprofile.h"
#include "ftpclient/visitedlist.h"

#include <QSet>
#include <cstddef>
#include <cstdint>

// The input is read both as a remote-folder history (.dirlist) and as the visited-directories
// list. What is read holds no empty line, and writing it as the client does reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QStringList history = TFtpProfile::ParseHistory(bytes);
    QByteArray written;
    for (const QString &dir : history) {
        if (dir.isEmpty() || dir.contains(QLatin1Char('\n')))
            __builtin_trap();
        written += dir.toUtf8() + '\n';
    }
    if (TFtpProfile::ParseHistory(written) != history)
        __builtin_trap();

    const QStringList keys = TVisitedList::ParseKeys(bytes);
    if (keys.size() > TVisitedList::MaxKeys || QSet<QString>(keys.begin(), keys.end()).size() != keys.size())
        __builtin_trap();
    for (const QString &key : keys)
        if (key.isEmpty() || key != key.trimmed())
            __builtin_trap();
    if (TVisitedList::ParseKeys(keys.join(QLatin1Char('\n')).toUtf8() + '\n') != keys)
        __builtin_trap();
    return 0;
}
