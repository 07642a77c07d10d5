/*
 * Inserts a comma before each position whose distance from the end is a multiple of three, so
 * "1234567" gives "1,234,567".
 */
#include "platform/formatinteger.h"

QString FormatIntegerStr(const QString &input)
{
    const QString text = input.trimmed();
    QString out;
    out.reserve(text.size() + text.size() / 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype fromRight = text.size() - i;
        if (i > 0 && fromRight % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(text[i]);
    }
    return out;
}
