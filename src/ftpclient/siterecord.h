#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// One FTP site as sites.dir keeps it: a fixed 2076-byte record. The four short strings are a
// length byte and up to 255 bytes; the two directories are 520 bytes followed by a 32-bit
// little-endian length; the port closes the record. Text is UTF-8, cut to its field on a
// character boundary; bytes past a field's length are written as zeros and ignored on reading.
struct TSiteRecord
{
    static constexpr int Size = 2076;
    static constexpr int ShortStringMax = 255;
    static constexpr int DirectoryMax = 520;
    static constexpr int DefaultPort = 21;

    QString Description;
    QString Host;
    QString UserName;
    QString Password;   // scrambled (passwordscrambler.h), never clear text
    QString RemoteDir;
    QString LocalDir;
    qint32 Port = DefaultPort;

    QByteArray Encode() const;
    // bytes must hold Size bytes.
    static TSiteRecord Decode(const char *bytes);

    // Every whole record of the file, in order; a short tail (a damaged file) ends the reading.
    static QList<TSiteRecord> ReadFile(const QString &path);
    static QList<TSiteRecord> Parse(const QByteArray &bytes);
    // Replaces the file by these records (written whole, then renamed into place), mode 0600.
    static bool WriteFile(const QString &path, const QList<TSiteRecord> &records);

    // The UTF-8 of text, at most max bytes, never splitting a character.
    static QByteArray Cut(const QString &text, int max);

    bool operator==(const TSiteRecord &) const = default;
};
