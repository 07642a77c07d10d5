#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QUrl;

// Starts the desktop's program for a file, folder or address (or a program of the user's
// choice) without waiting for it; failed hears, in the user's words, when nothing could open
// the target: the program is missing or ended with a failure. The window stays responsive.
class TDesktopOpener
{
public:
    using TFailed = std::function<void(const QString &reason)>;

    // xdg-open with the URL; a local file as its path.
    static void Open(const QUrl &url, QObject *context, TFailed failed);
    static void Run(const QString &program, const QStringList &args, QObject *context, TFailed failed);
    // The opener program; tests put a stand-in here.
    static void SetOpenProgram(const QString &program);
};
