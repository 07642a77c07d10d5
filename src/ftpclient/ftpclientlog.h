#pragma once
#include <QStringList>
#include <functional>

// The FTP client window's log: one row per non-blank line of each text, at most MaxRows rows
// (the oldest goes first). Passwords in URLs are masked before a row is kept.
class TFtpClientLog
{
public:
    enum TColour { Plain, Red, Pink, Green };
    static constexpr int MaxRows = 301;

    // Adds the trimmed non-blank lines of text; a text holding "Invalid socket" is dropped.
    // Returns the number of rows added.
    int Addline(const QString &text);
    void Clear();
    const QStringList &Rows() const { return FRows; }

    // Replies 5xx red, 4xx pink; the program's own messages (not starting with a reply digit,
    // first three characters unchanged by upper-casing) green.
    static TColour Colour(const QString &row);

    std::function<void(const QString &row)> OnRowAdded;
    std::function<void()> OnFirstRowRemoved;
    std::function<void()> OnCleared;

private:
    QStringList FRows;
};
