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
    // A line of the program; kind: one of the kinds that are not a job's.
    virtual void Addline(TLogKind kind, const QString &text) = 0;
    // A line of the job at row (-1: it has left the queue) whose URL is url; kind: a Job kind.
    virtual void JobLine(TLogKind kind, int row, const QString &url, const QString &message) = 0;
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
