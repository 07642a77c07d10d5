#pragma once
#include <QByteArray>
#include <QString>

// Standard Base64 (RFC 2045 alphabet, "=" padding, no line breaks) of the text's UTF-8 bytes.
QString Base64Encode(const QString &text);
