/*
 * Encodes the text's UTF-8 bytes as Base64 and returns them as Latin-1 text.
 */
#include "net/base64.h"

QString Base64Encode(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}
