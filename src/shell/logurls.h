#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// The strings of a transfer log that look like addresses, each once, in the order found.
// Log lines are fed one at a time as they arrive.
class TLogUrls
{
public:
    // Looks at one log line; true when it added a string.
    bool Add(const QString &line);
    const QStringList &Strings() const { return FStrings; }
    void Clear();

    // The address a log line holds, or empty.
    static QString Find(const QString &line);

private:
    QStringList FStrings;
    QSet<QString> FSeen;
};
