#pragma once
#include "ftp/ftpreply.h"

#include <QString>

class TFtpTransfer;

// A download on the session's transfer: TYPE, then for a file there already SIZE and REST so
// that it is resumed (or overwritten, as the owner says), RETR, and the file written as it
// comes. A resume fetches the last bytes we hold once more and compares them before it
// appends: a file that changed on the server, or a local file that was never its beginning,
// is not completed into a mix of two files (then infoDifferentFile, and nothing is written).
class TFtpRetrieve
{
public:
    explicit TFtpRetrieve(TFtpTransfer &transfer);

    void Start(const QString &remoteName, const QString &localName);
    void OnTypeExisting();   // the file is there: resume or overwrite
    void StartNew(bool truncate);
    void OnSize(const TFtpReply &reply);
    void Read();             // the data connection has bytes
    void DifferentFile();

private:
    void WithoutSize();
    void StartResume();
    bool CompareOverlap(const char *data, qint64 n, qint64 *used);

    TFtpTransfer &T;
};
