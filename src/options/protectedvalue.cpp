/*
 * Encrypts and decrypts stored passwords with AES-256-GCM through OpenSSL, using one 32-byte key
 * per config directory. Protect asks Key to create the key file when it is missing or unusable,
 * draws a fresh 12-byte nonce and returns the prefix plus Base64 of nonce, cipher text and 16-byte
 * tag. Unprotect splits that layout apart again and never creates a key. Key reads or makes the
 * key file once per path and keeps it in a process-wide cache guarded by a mutex.
 */
#include "options/protectedvalue.h"

#include "platform/paths.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Marks a value as protected: IsProtected tests for it, and Unprotect strips it before Base64
// decoding.
const QLatin1String Prefix("vel-aes1:");
constexpr int KeyBytes = 32;
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;

QByteArray ReadKeyFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // One byte more than a key is read, so a longer file is told apart from a valid one: only
    // exactly 32 bytes count, and a shorter or longer file gives an empty key.
    QByteArray key(KeyBytes + 1, '\0');
    const ssize_t n = ::read(fd, key.data(), key.size());
    ::close(fd);
    return n == KeyBytes ? key.left(KeyBytes) : QByteArray();
}

// A new key goes to a temp file first and is linked into place, so two processes starting
// at once agree on one key instead of each keeping its own.
QByteArray CreateKeyFile(const QByteArray &path, bool replace)
{
    QByteArray key(KeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), KeyBytes) != 1)
        return {};
    QByteArray tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());   // mode 0600
    if (fd < 0)
        return {};
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, key.constData(), KeyBytes) == KeyBytes
        && ::fsync(fd) == 0;
    ::close(fd);
    bool placed = false;
    // With replace set (a key file exists but was not usable), rename overwrites it. Otherwise
    // link fails with EEXIST when another process placed its key first. The temp name is unlinked
    // either way.
    if (written)
        placed = replace ? ::rename(tmp.constData(), path.constData()) == 0
                         : ::link(tmp.constData(), path.constData()) == 0;
    ::unlink(tmp.constData());
    if (placed)
        return key;
    // When another process won the race, its key is read back and used.
    return written && errno == EEXIST ? ReadKeyFile(path) : QByteArray();
}

// The key of the current config directory; created when create is set and none is usable.
QByteArray Key(bool create)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    const QString path = TProtectedValue::KeyFilePath();
    QMutexLocker lock(&mutex);
    // A cached key is returned without touching the file. The cache is keyed by path, so another
    // config directory gets its own key, and failures are not cached, so they are tried again on
    // the next call.
    if (const auto it = cache.constFind(path); it != cache.constEnd())
        return *it;
    const QByteArray native = QFile::encodeName(path);
    QByteArray key = ReadKeyFile(native);
    if (!key.isEmpty()) {
        ::chmod(native.constData(), 0600);   // a key readable by others is no key
    } else if (create) {
        struct stat st {};
        // stat only tells whether a file is there: an existing but unusable key file is replaced,
        // and a missing one is created without overwriting anything.
        key = CreateKeyFile(native, ::stat(native.constData(), &st) == 0);
    }
    if (!key.isEmpty())
        cache.insert(path, key);
    return key;
}

using TCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *U(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
unsigned char *U(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }

} // namespace

QString TProtectedValue::KeyFilePath()
{
    return VelPaths::ConfigDir() + QStringLiteral("/velmdi.key");
}

bool TProtectedValue::IsProtected(const QString &stored)
{
    return stored.startsWith(Prefix);
}

QString TProtectedValue::Protect(const QString &plain)
{
    const QByteArray key = Key(true);
    if (key.isEmpty())
        return {};
    const QByteArray text = plain.toUtf8();
    QByteArray nonce(NonceBytes, '\0');
    if (RAND_bytes(U(nonce), NonceBytes) != 1)
        return {};
    TCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out(text.size() + TagBytes, '\0');
    int len = 0, fin = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, U(key), U(nonce)) != 1
        || EVP_EncryptUpdate(ctx.get(), U(out), &len, U(text), int(text.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), U(out) + len, &fin) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, U(out) + len + fin) != 1)
        return {};
    out.truncate(len + fin + TagBytes);
    // Example: "abc" gives 3 cipher bytes and a 16-byte tag; with the 12-byte nonce that is 31
    // bytes, which is 44 Base64 characters, or 53 with the prefix.
    return Prefix + QString::fromLatin1((nonce + out).toBase64());
}

QString TProtectedValue::Unprotect(const QString &stored)
{
    if (!IsProtected(stored))
        return stored;
    const auto result = QByteArray::fromBase64Encoding(stored.mid(Prefix.size()).toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray *decoded = &result.decoded;
    // Anything that is not valid Base64, or is shorter than nonce plus tag (28 bytes, which is
    // what an empty password gives), is rejected with an empty result.
    if (!result || decoded->size() < NonceBytes + TagBytes)
        return {};
    // Key(false) is used because without an existing key nothing could decrypt, so no key is made
    // here.
    const QByteArray key = Key(false);
    if (key.isEmpty())
        return {};
    const QByteArray nonce = decoded->left(NonceBytes);
    const QByteArray cipher = decoded->mid(NonceBytes, decoded->size() - NonceBytes - TagBytes);
    QByteArray tag = decoded->right(TagBytes);
    TCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out(cipher.size() + 1, '\0');
    int len = 0, fin = 0;
    // The expected tag is set before DecryptFinal_ex so that Final checks it; a different key or
    // altered bytes fail there and give an empty result.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, U(key), U(nonce)) != 1
        || EVP_DecryptUpdate(ctx.get(), U(out), &len, U(cipher), int(cipher.size())) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, U(tag)) != 1
        || EVP_DecryptFinal_ex(ctx.get(), U(out) + len, &fin) != 1)
        return {};
    out.truncate(len + fin);
    return QString::fromUtf8(out);
}
