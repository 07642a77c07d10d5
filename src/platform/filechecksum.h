#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

enum class TChecksumAlgorithm { Md5, Sha1, Sha256, Sha512 };

// The digest a user expects a downloaded file to have.
struct TExpectedChecksum
{
    TChecksumAlgorithm Algorithm = TChecksumAlgorithm::Sha256;
    QByteArray Hex;   // lower case, as long as the algorithm's digest

    // Reads "sha256:HEX", "sha-256=HEX", "SHA-256 HEX", a line of a sha256sum file ("HEX  name"
    // or "HEX *name") and a bare HEX (the algorithm told by its length). None when the text is
    // none of these or the length does not fit the algorithm.
    static std::optional<TExpectedChecksum> Parse(const QString &text);
    // "sha-256=HEX": the form stored with a job and read back by Parse.
    QString ToText() const;
    bool operator==(const TExpectedChecksum &other) const = default;
};

// "MD5", "SHA-1", "SHA-256", "SHA-512".
QString ChecksumAlgorithmName(TChecksumAlgorithm algorithm);

struct TFileChecksum
{
    QByteArray Hex;   // empty when the file could not be read
    QString Error;    // why not
};

// Hashes a whole file. progress is called now and then with the bytes done; returning false stops
// the work (Error "Stopped"). Meant for a worker thread: touches nothing but the file.
TFileChecksum HashFile(const QString &path, TChecksumAlgorithm algorithm,
                       const std::function<bool(qint64 done, qint64 total)> &progress = {});
