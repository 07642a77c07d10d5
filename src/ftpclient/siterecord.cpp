/*
 * Converts site records to and from their fixed binary layout and reads or writes whole files of
 * them. Encode places each field at its offset in a zero-filled buffer using the short-string and
 * directory helpers, and Decode reads the fields back from the same offsets. Parse splits a byte
 * array into consecutive Size-byte blocks and hands each block to Decode. Cut is the only place
 * text gets shortened, so every stored string ends on a whole UTF-8 character.
 */
#include "ftpclient/siterecord.h"

#include "platform/privatefiles.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {
// Each short string takes 256 bytes (one length byte plus 255), so the four of them end at 1024.
// RemoteDir's 520 bytes end at 1544, and its 4-byte length runs to 1548. LocalDir repeats that
// pattern up to 2072, and the 4-byte port ends the record at 2076, which is Size.
constexpr int kDescription = 0;
constexpr int kHost = 256;
constexpr int kUser = 512;
constexpr int kPassword = 768;
constexpr int kRemoteDir = 1024;
constexpr int kRemoteDirLength = 1544;
constexpr int kLocalDir = 1548;
constexpr int kLocalDirLength = 2068;
constexpr int kPort = 2072;

void PutShort(char *record, int offset, const QString &text)
{
    const QByteArray bytes = TSiteRecord::Cut(text, TSiteRecord::ShortStringMax);
    // The size always fits one byte because Cut returns at most ShortStringMax (255) bytes.
    record[offset] = char(quint8(bytes.size()));
    std::memcpy(record + offset + 1, bytes.constData(), size_t(bytes.size()));
}

QString GetShort(const char *record, int offset)
{
    // The length byte is read unsigned, so it is at most 255 and never reaches past the 256-byte
    // field.
    return QString::fromUtf8(record + offset + 1, quint8(record[offset]));
}

void PutDirectory(char *record, int offset, int lengthOffset, const QString &text)
{
    const QByteArray bytes = TSiteRecord::Cut(text, TSiteRecord::DirectoryMax);
    std::memcpy(record + offset, bytes.constData(), size_t(bytes.size()));
    // The length is written after the 520-byte text area, not before it as in the short strings.
    qToLittleEndian<qint32>(qint32(bytes.size()), record + lengthOffset);
}

QString GetDirectory(const char *record, int offset, int lengthOffset)
{
    // a length outside the field is damage: read what the field holds
    const qint32 length = std::clamp(qFromLittleEndian<qint32>(record + lengthOffset), 0, TSiteRecord::DirectoryMax);
    return QString::fromUtf8(record + offset, length);
}
} // namespace

QByteArray TSiteRecord::Cut(const QString &text, int max)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= max)
        return bytes;
    // Example with max 4: "aéé" is 61 C3 A9 C3 A9. bytes[4] is A9, a continuation byte, so end
    // backs up to 3, where C3 starts a character, and the result is "aé" in 3 bytes.
    qsizetype end = max;
    // back up over continuation bytes to the start of the character that does not fit
    while (end > 0 && (quint8(bytes[end]) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

QByteArray TSiteRecord::Encode() const
{
    // The zero fill is what leaves every byte past a field's length at zero.
    QByteArray record(Size, '\0');
    char *data = record.data();
    PutShort(data, kDescription, Description);
    PutShort(data, kHost, Host);
    PutShort(data, kUser, UserName);
    PutShort(data, kPassword, Password);
    PutDirectory(data, kRemoteDir, kRemoteDirLength, RemoteDir);
    PutDirectory(data, kLocalDir, kLocalDirLength, LocalDir);
    qToLittleEndian<qint32>(Port, data + kPort);
    return record;
}

TSiteRecord TSiteRecord::Decode(const char *bytes)
{
    TSiteRecord r;
    r.Description = GetShort(bytes, kDescription);
    r.Host = GetShort(bytes, kHost);
    r.UserName = GetShort(bytes, kUser);
    r.Password = GetShort(bytes, kPassword);
    r.RemoteDir = GetDirectory(bytes, kRemoteDir, kRemoteDirLength);
    r.LocalDir = GetDirectory(bytes, kLocalDir, kLocalDirLength);
    // The port is taken as stored, with no range check.
    r.Port = qFromLittleEndian<qint32>(bytes + kPort);
    return r;
}

QList<TSiteRecord> TSiteRecord::ReadFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty list, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Parse(file.readAll());
}

QList<TSiteRecord> TSiteRecord::Parse(const QByteArray &bytes)
{
    QList<TSiteRecord> records;
    // Example: 5000 bytes give records at 0 and 2076; the next start, 4152, would need bytes up to
    // 6228, so the 848-byte tail is dropped.
    for (qsizetype at = 0; at + Size <= bytes.size(); at += Size)
        records << Decode(bytes.constData() + at);
    return records;
}

bool TSiteRecord::WriteFile(const QString &path, const QList<TSiteRecord> &records)
{
    QSaveFile file(path);
    if (!PrivateFiles::Open(file))
        return false;
    file.setPermissions(PrivateFiles::FileMode);
    for (const TSiteRecord &r : records)
        if (file.write(r.Encode()) != Size)
            return false;
    return file.commit() && QFile::setPermissions(path, PrivateFiles::FileMode);
}
