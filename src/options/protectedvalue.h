#pragma once
#include <QString>

// Passwords kept in settings files: AES-256-GCM with a random per-user key held in the config
// directory (file "velmdi.key", mode 0600, made on first use). A protected value reads
// "vel-aes1:" followed by Base64 of nonce, cipher text and tag.
class TProtectedValue
{
public:
    static QString Protect(const QString &plain);    // empty when no key could be had
    // A value without the prefix is plain text of older files and comes back as it stands;
    // one that does not decrypt (other key, damaged) comes back empty.
    static QString Unprotect(const QString &stored);
    static bool IsProtected(const QString &stored);
    static QString KeyFilePath();
};
