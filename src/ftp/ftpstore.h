#pragma once
#include "ftp/ftpreply.h"

#include <QString>

class TFtpTransfer;

// An upload on the session's transfer: TYPE, SIZE where the server can resume (a file there
// already is resumed or overwritten, as the owner says), REST and STOR, and the file sent once
// STOR has been taken; closing the data connection ends the file.
class TFtpStore
{
public:
    explicit TFtpStore(TFtpTransfer &transfer);

    void Start(const QString &localName, const QString &remoteName);
    void AfterType();
    void OnSize(const TFtpReply &reply);
    // Runs on each writable notification and sends until the socket would block, so the event
    // loop stays live between sends without nesting handlers.
    void SendData();

private:
    void StartUpload();
    void Finish();

    TFtpTransfer &T;
};
