/*
 * Parses and computes checksums with OpenSSL's EVP digests. One table ties each algorithm to its
 * shown name, its typed key and its hex length. Parse matches typed text against that table, and
 * ToText and ChecksumAlgorithmName read names from it. HashFile streams a file through the
 * matching digest in 1 MiB reads.
 */
#include "platform/filechecksum.h"

#include <QFile>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct TAlgorithmInfo
{
    TChecksumAlgorithm Algorithm;
    const char *Name;        // as shown
    const char *Key;         // as typed: "sha256", "sha-256"
    int HexLength;
};

constexpr TAlgorithmInfo kAlgorithms[] = {
    {TChecksumAlgorithm::Md5, "MD5", "md5", 32},
    {TChecksumAlgorithm::Sha1, "SHA-1", "sha1", 40},
    {TChecksumAlgorithm::Sha256, "SHA-256", "sha256", 64},
    {TChecksumAlgorithm::Sha512, "SHA-512", "sha512", 128},
};

const TAlgorithmInfo &InfoOf(TChecksumAlgorithm algorithm)
{
    for (const auto &info : kAlgorithms)
        if (info.Algorithm == algorithm)
            return info;
    // Reached only for a value outside the four in the table; SHA-256 is the fallback, as in
    // DigestOf.
    return kAlgorithms[2];
}

const EVP_MD *DigestOf(TChecksumAlgorithm algorithm)
{
    switch (algorithm) {
    case TChecksumAlgorithm::Md5: return EVP_md5();
    case TChecksumAlgorithm::Sha1: return EVP_sha1();
    case TChecksumAlgorithm::Sha256: return EVP_sha256();
    case TChecksumAlgorithm::Sha512: return EVP_sha512();
    }
    return EVP_sha256();
}

bool IsHex(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    return hex.match(text).hasMatch();
}

}   // namespace

std::optional<TExpectedChecksum> TExpectedChecksum::Parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString key, hex;
    // "algorithm:HEX", "algorithm=HEX" or "algorithm HEX".
    static const QRegularExpression named(QStringLiteral("^([A-Za-z][A-Za-z0-9-]*)\\s*[:= ]\\s*([0-9A-Fa-f]+)$"));
    // A checksum file line: HEX, then two spaces or " *", then the name.
    static const QRegularExpression sumLine(QStringLiteral("^([0-9A-Fa-f]+)(?:\\s+\\*?.*)?$"));
    if (const auto m = named.match(trimmed); m.hasMatch()) {
        // Case and hyphens are dropped, so "SHA-256", "sha-256" and "sha256" all match the key
        // sha256.
        key = m.captured(1).toLower().remove(QLatin1Char('-'));
        hex = m.captured(2);
    } else if (const auto m = sumLine.match(trimmed); m.hasMatch()) {
        // No key here: the length alone picks the algorithm below.
        hex = m.captured(1);
    } else {
        return std::nullopt;
    }
    if (!IsHex(hex))
        return std::nullopt;
    // The first entry whose key fits and whose hex length equals the text's wins; with no key, 64
    // digits give SHA-256 and 40 give SHA-1, and a length such as 50 gives none.
    for (const auto &info : kAlgorithms) {
        const bool keyFits = key.isEmpty() || key == QLatin1String(info.Key);
        if (keyFits && hex.size() == info.HexLength)
            return TExpectedChecksum{info.Algorithm, hex.toLower().toLatin1()};
    }
    return std::nullopt;
}

QString TExpectedChecksum::ToText() const
{
    // SHA-256 becomes "sha-256=…", which Parse reads back because it removes the hyphen before
    // matching the key sha256.
    return QString::fromLatin1(InfoOf(Algorithm).Name).toLower() + QLatin1Char('=') + QString::fromLatin1(Hex);
}

QString ChecksumAlgorithmName(TChecksumAlgorithm algorithm)
{
    return QString::fromLatin1(InfoOf(algorithm).Name);
}

TFileChecksum HashFile(const QString &path, TChecksumAlgorithm algorithm,
                       const std::function<bool(qint64 done, qint64 total)> &progress)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {{}, QString::fromLocal8Bit(std::strerror(errno))};
    // st_size is the total handed to progress, read once before hashing starts.
    struct stat info {};
    ::fstat(fd, &info);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), DigestOf(algorithm), nullptr);
    std::vector<unsigned char> buffer(1 << 20);
    qint64 done = 0;
    TFileChecksum result;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A read cut short by a signal is tried again rather than treated as an error.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.Error = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        // End of file: the digest is finished and stored as lower-case hex, whose length depends
        // on the algorithm, for example 64 digits for SHA-256.
        if (got == 0) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(context.get(), digest, &length);
            result.Hex = QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), size_t(got));
        done += got;
        // Called after every chunk; done can exceed total if the file grows while it is read.
        if (progress && !progress(done, qint64(info.st_size))) {
            result.Error = QStringLiteral("Stopped");
            break;
        }
    }
    ::close(fd);
    return result;
}
