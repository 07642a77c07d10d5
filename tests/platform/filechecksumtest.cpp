/*
 * Tests TExpectedChecksum::Parse on the forms users paste, and that each parse reads back from its
 * stored text. It also tests HashFile's digests, its error on a missing file, and its stop when
 * the progress callback returns false.
 */
#include "platform/filechecksum.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The SHA-256 hex digest that HashesFiles expects for a file holding "abc". The parse rows reuse
// it.
const QByteArray kSha256Abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
}

TEST(ExpectedChecksum, ReadsWhatUsersPaste)
{
    using A = TChecksumAlgorithm;
    // Rows cover each prefix style: a colon, an equals sign, a space, a checksum-tool line with a
    // file name, and a bare digest. With no name, the algorithm follows from the length, 64 hex
    // digits for SHA-256 and 40 for SHA-1.
    const struct { QString text; A algorithm; } rows[] = {
        {"sha256:" + kSha256Abc.toUpper(), A::Sha256},
        {"sha-256=" + kSha256Abc, A::Sha256},
        {"SHA-256 " + kSha256Abc, A::Sha256},
        {" " + kSha256Abc + "  velmora-1.0.tar.gz\n", A::Sha256},   // a sha256sum line
        {kSha256Abc + " *image.iso", A::Sha256},
        {kSha256Abc, A::Sha256},
        {"md5:900150983cd24fb0d6963f7d28e17f72", A::Md5},
        {"a9993e364706816aba3e25717850c26c9cd0d89d", A::Sha1},
    };
    for (const auto &row : rows) {
        const auto parsed = TExpectedChecksum::Parse(row.text);
        ASSERT_TRUE(parsed.has_value()) << row.text.toStdString();
        EXPECT_EQ(parsed->Algorithm, row.algorithm) << row.text.toStdString();
        // Hex is stored in lower case even when it was pasted in upper case.
        EXPECT_EQ(parsed->Hex, parsed->Hex.toLower());
        EXPECT_EQ(TExpectedChecksum::Parse(parsed->ToText()), parsed) << "stored form reads back";
    }
    // Rejected inputs are empty text, a digest that is too short, a SHA-256-length digest labelled
    // md5, an unknown algorithm, a non-hex last character, and plain words.
    const QByteArray bad[] = {"", "sha256:abc", "md5:" + kSha256Abc, "crc32:cbf43926",
                              "sha256:" + kSha256Abc.left(63) + "g", "just words"};
    for (const QByteArray &text : bad)
        EXPECT_FALSE(TExpectedChecksum::Parse(QString::fromLatin1(text)).has_value()) << text.constData();
}

TEST(ExpectedChecksum, HashesFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("abc");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    const struct { TChecksumAlgorithm algorithm; QByteArray hex; } rows[] = {
        {TChecksumAlgorithm::Md5, "900150983cd24fb0d6963f7d28e17f72"},
        {TChecksumAlgorithm::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {TChecksumAlgorithm::Sha256, kSha256Abc},
        {TChecksumAlgorithm::Sha512, "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(HashFile(path, row.algorithm).Hex, row.hex) << ChecksumAlgorithmName(row.algorithm).toStdString();

    // A missing file gives an empty digest and a non-empty Error, so the caller checks Error
    // rather than a return flag.
    const TFileChecksum missing = HashFile(dir.filePath("none"), TChecksumAlgorithm::Sha256);
    EXPECT_TRUE(missing.Hex.isEmpty());
    EXPECT_FALSE(missing.Error.isEmpty());
    // The callback sees all three bytes of the file done before it returns false. The result then
    // has no digest and the Error "Stopped".
    const TFileChecksum stopped = HashFile(path, TChecksumAlgorithm::Sha256, [](qint64 done, qint64 total) {
        EXPECT_EQ(done, 3);
        EXPECT_EQ(total, 3);
        return false;
    });
    EXPECT_TRUE(stopped.Hex.isEmpty());
    EXPECT_EQ(stopped.Error, "Stopped");
}
