#pragma once
#include <QByteArrayView>
#include <QString>

// The file name a Content-Disposition answer header suggests: `filename*=` (RFC 5987, UTF-8 or
// ISO-8859-1, percent-encoded) wins over `filename=` (token or quoted string). Empty when the
// header names none. The name is the server's word: make it safe with SafeLocalFileName before use.
QString SuggestedFileName(QByteArrayView headerValue);

// A name from outside made safe to create in a chosen folder: the last path part only (`/` and
// `\` both separate), no leading dots, no control characters, trimmed, at most 255 bytes in
// UTF-8 (the extension kept where it fits). Empty when nothing usable is left.
QString SafeLocalFileName(const QString &name);
