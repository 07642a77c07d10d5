#pragma once
#include <QString>

// The scrambler of the FTP site list and the site entry files. Each byte (UTF-8) of the
// password is combined with the key's byte at the same position (exclusive-or, the key
// repeating), then written in decimal plus its position counted from ScrambleStart, each number
// followed by ",". The key is the user name of the storage root, so only the same user name
// reads a password back; an empty key leaves the bytes as they are. Stored files depend on this
// exact format and on ScrambleStart.
constexpr int ScrambleStart = 17;

QString ScramblePassword(const QString &password);   // keyed with StorageUserName()
QString UnscramblePassword(const QString &scrambled);
QString ScramblePassword(const QString &password, const QString &key);
// Text that is not such a list of numbers (or whose numbers fall outside a byte) gives "".
QString UnscramblePassword(const QString &scrambled, const QString &key);
