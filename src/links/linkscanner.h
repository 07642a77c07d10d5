#pragma once
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <set>

// Finds the link targets of an HTML page fed to it in pieces of any size: the value of the first
// HREF-like or SRC-like attribute of every tag, made absolute against the page's directory URL,
// without fragment. It cuts the text at each ">" and looks at the words before it, so it never
// goes back over text it has seen: the work is linear in the page size whatever the page holds,
// and memory stays bounded (a word longer than MaxWord never becomes a link).
class TLinkScanner
{
public:
    // base: the page's directory URL, ending in "/" (see BaseUrl).
    explicit TLinkScanner(const QString &base);

    static constexpr qsizetype MaxWord = 64 * 1024;

    void Feed(const char *data, qsizetype size);
    // The links found so far, sorted, each once. Text after the last ">" is never a tag.
    QStringList Links() const;

    // A page URL's directory: scheme and host kept, everything after the last "/" of the path
    // dropped (query and fragment first), always ending in "/".
    static QString BaseUrl(const QString &pageUrl);
    // One attribute value as written in the page, made absolute; empty when it names nothing.
    QString Resolve(QString value) const;

private:
    enum class TAttr { Searching, AwaitEquals, AwaitValue, Done };

    void EndWord(const char *from, const char *to);
    void Carry(const char *from, const char *to);
    void EndSegment();
    void TakeValue(const char *value, qsizetype size);

    QString FBase;     // "http://host/dir/"
    QString FOrigin;   // "http://host"
    QString FScheme;   // "http:"
    std::set<QString> FLinks;
    QSet<QByteArray> FSeenValues;   // values as written: a page repeats its links

    // the segment since the last ">"
    bool FInTag = false;   // a "<" was seen: words count from there
    QByteArray FWord;   // the start of a word that goes on in the next piece
    bool FWordTooLong = false;
    bool FWordHit = false;   // the word holds HREF or SRC (any case)
    quint32 FLastFour = 0;   // the word's last four bytes, upper case
    TAttr FAttr = TAttr::Searching;
    QByteArray FValue;   // the tag's link as written, taken when the segment ends
    bool FHasValue = false;
};
