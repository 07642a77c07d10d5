#pragma once
#include <QString>

// Percent-decoding in the program's own order: for every byte value from 0 to 255, one
// left-to-right pass replaces "%" + two upper-case hex digits of that value by the byte.
// Lower-case escapes stay; a "%25" can thus yield a new escape that a later pass decodes.
QString UrlDecode(const QString &text);
QByteArray UrlDecodeBytes(const QByteArray &text);
// UrlDecode for a local file name: a decoded byte sequence that is not UTF-8 keeps each byte's
// value as one character (%E9 gives U+00E9), never U+FFFD.
QString UrlDecodeName(const QString &text);
// Removes the "." and ".." segments of an absolute path (RFC 3986, 5.2.4); a query stays as it is.
QString RemoveDotSegments(const QString &path);

// The scheme of an FTP URL in lower case: "ftp", "ftps" (TLS from the first byte) or "ftpes"
// (TLS asked for with AUTH TLS); empty for any other URL.
QString FtpScheme(const QString &url);
// The port an FTP URL of that scheme means when it names none: 990 for "ftps", else 21.
int FtpDefaultPort(const QString &scheme);

// A URL split by the program's one set of rules (the URL properties of the HTTP client).
// Parsing never fails; an ftp://, ftps:// or ftpes:// URL without a port reads port 80 (callers
// make it the FTP one); an https:// URL is Secure with port 443 unless it names one. An IPv6
// address is written in brackets ("http://[::1]:8080/"); Server holds it without them.
// The text is split first and each part decoded afterwards, so an escaped "/", "@", ":" or "?"
// stays data. A fragment ("#...") is dropped.
class TUrl
{
public:
    TUrl() = default;
    explicit TUrl(const QString &url) { SetUrl(url); }

    void SetUrl(const QString &url);
    QString Url() const;        // composed: "http://" or "https://" [user:pass@] server [:port] document
    QString Filename() const;   // the file name the URL suggests
    quint16 DefaultPort() const { return Secure ? 443 : 80; }

    bool Secure = false;
    QString Server;
    quint16 Port = 80;
    QString Document;      // decoded path and query
    QString RawDocument;   // path and query as the URL writes them, escapes kept: what a request asks for
    QString Username;
    QString Password;
};

// Passwords never reach a log or the screen: every "scheme://user:secret@host" in text shows
// as "scheme://user:***@host" (the last "@" before the path ends the user part).
QString MaskUrlPasswords(QString text);

// The longest URL taken in (8 KiB): a longer one comes from no real page or server, and
// showing or hashing it over and over would freeze the windows.
inline constexpr qsizetype MaxUrlLength = 8 * 1024;
inline bool UrlTooLong(const QString &url) { return url.size() > MaxUrlLength; }
// The log line that refuses an over-long URL: its length and its masked start only.
QString UrlTooLongText(const QString &url);

// The URL without its "user:password@": what a request line may carry (the credentials go in
// a header instead). The authority ends at the first "/", as TUrl reads it.
QString UrlWithoutUserInfo(const QString &url);

// A host as it stands in a URL or a Host header: an IPv6 address in brackets.
QString UrlHost(const QString &server);

// The local file name a download URL gives: never empty, never a path outside its directory.
QString UrlFileName(const QString &url);
