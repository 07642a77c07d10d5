#pragma once
#include "platform/pluginnotices.h"
#include "transfer/logkind.h"

#include <QString>

// What the queue hands to other parts of the program: its log lines, its notices to the
// plug-ins and its requests to open an FTP client window. Implemented by their owners.

class TQueueLog
{
public:
    virtual ~TQueueLog() = default;
    virtual void Addline(int kind, const QString &text) = 0;   // kind: a TLogKind
};

// The job notice record: row index, URL and local path; the other slots stay zero.
struct TJobNotice
{
    int Row = 0;
    QString Url;
    QString LocalPath;
};

class TNoticeSink
{
public:
    virtual ~TNoticeSink() = default;
    virtual void NotifyPlugins(int code, const TJobNotice &notice) = 0;   // code: a TNoticeCode
};

class TFtpClientSink
{
public:
    virtual ~TFtpClientSink() = default;
    // Open a client window on the site, connect, show it maximised and bring the program to the front.
    virtual void OpenFtpClient(const QString &server, const QString &user, const QString &password,
                               const QString &folder, int port) = 0;
};
