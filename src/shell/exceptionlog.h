#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

// Exceptions that reach the event loop are never shown: they are appended to the program's
// ".err" file in the home directory. Errors while writing the log are ignored.
class TExceptionLog
{
public:
    // The log file: home/velmdi.err.
    static QString FileName();

    // The lines of one entry. sender may be null; address is printed as 8 hex digits.
    static QStringList FormatEntry(const QDateTime &when, const QObject *sender, const QString &exceptionClass,
                                   const QString &message, quintptr address);

    // Runs work; an exception escaping from it is logged against sender and swallowed.
    // False when one was caught.
    static bool Guard(const QObject *sender, const std::function<void()> &work);

    static void Append(const QStringList &lines);

    // Fatal Qt messages and std::terminate also leave an entry before the process ends.
    static void InstallProcessHandlers();
};
