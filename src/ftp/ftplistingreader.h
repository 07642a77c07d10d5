#pragma once
#include "ftp/ftplinebuffer.h"

#include <QByteArray>
#include <QString>

class TMFtp;

// The lines of a listing as they arrive on the data connection: each one decoded, reported and
// parsed into the client's last listing. That listing is also kept in, and taken from, the
// listing cache.
class TFtpListingReader
{
public:
    explicit TFtpListingReader(TMFtp &ftp);

    void Start();
    void Append(const char *data, qint64 length);
    // The data connection closed: the last line may come without its line end.
    void Finish();
    // The cached listing of the current directory, when a fresh one is there.
    bool LoadCache();
    void SaveCache();

private:
    void Take(const QByteArray &raw);
    QString CacheName(bool directories) const;

    TMFtp &F;
    TFtpLineBuffer FLines{65536};
};
