#pragma once
#include <QString>
#include <QStringList>

// The add-download dialog's text, checked before any job is made from it: each result holds
// either what to use or the reason, worded for the user, why it cannot be used.
struct TUrlsCheck
{
    QStringList Urls;
    QString Error;
};

struct TDirCheck
{
    QString Dir;   // absolute, "~" expanded
    QString Error;
};

class TAddInput
{
public:
    // One URL per line or blank-separated word. A word without a scheme that starts with a host
    // name or address (a port and path may follow) gets "http://"; any other word refuses all.
    static TUrlsCheck SplitUrls(const QString &text);
    // The destination folder: "~" and "~/..." name the home folder; a relative path is refused,
    // and so is a folder that cannot be created or written. Missing folders are made.
    static TDirCheck CheckDestDir(const QString &text, const QString &home);
};
