/*
 * Keeps, per URL, how a download identifies itself to HTTP servers, in a registry store under the
 * key "VelUrls" with one subkey per URL text, and turns stored choices into the User-Agent and
 * Referer texts to send. Read and Write both build their key through UrlKey, so an entry written
 * for a URL is found again only by exactly the same text. UserAgent and Referer are static and
 * touch no stored state.
 */
#include "transfer/velurls.h"

namespace {
TRegistryStore::TKey UrlKey(const QString &url)
{
    return {QStringLiteral("VelUrls"), url};
}
} // namespace

TVelUrls::TVelUrls(const QString &storePath) : FStore(storePath) {}

std::optional<TUrlIdentity> TVelUrls::Read(const QString &url) const
{
    const TRegistryStore::TKey key = UrlKey(url);
    // Nothing only when the subkey itself is absent; a subkey with some values missing still gives
    // an identity, with 0, an empty string or a null date for each missing one.
    if (!FStore.KeyExists(key))
        return std::nullopt;
    TUrlIdentity identity;
    identity.IdHTTP = FStore.ReadInteger(key, QStringLiteral("IdHTTP")).value_or(0);
    identity.CustomId = FStore.ReadString(key, QStringLiteral("CustomId")).value_or(QString());
    identity.Referrer = FStore.ReadInteger(key, QStringLiteral("Referrer")).value_or(0);
    identity.Custom_Ref = FStore.ReadString(key, QStringLiteral("Custom_Ref")).value_or(QString());
    identity.Date = FStore.ReadDate(key, QStringLiteral("Date")).value_or(QDateTime());
    return identity;
}

bool TVelUrls::Write(const QString &url, const TUrlIdentity &identity)
{
    const TRegistryStore::TKey key = UrlKey(url);
    // Each later write is placed before "&& ok", so it still runs after an earlier failure; ok
    // ends false if any write failed.
    bool ok = FStore.WriteInteger(key, QStringLiteral("IdHTTP"), identity.IdHTTP);
    // Any other choice removes a stale CustomId; the result of DeleteValue is not counted in ok.
    if (identity.IdHTTP == 5)
        ok = FStore.WriteString(key, QStringLiteral("CustomId"), identity.CustomId) && ok;
    else
        FStore.DeleteValue(key, QStringLiteral("CustomId"));
    ok = FStore.WriteInteger(key, QStringLiteral("Referrer"), identity.Referrer) && ok;
    if (identity.Referrer > 0)
        ok = FStore.WriteString(key, QStringLiteral("Custom_Ref"), identity.Custom_Ref) && ok;
    else
        FStore.DeleteValue(key, QStringLiteral("Custom_Ref"));
    // The stored Date is always the current time; identity.Date is ignored.
    return FStore.WriteDate(key, QStringLiteral("Date"), QDateTime::currentDateTime()) && ok;
}

QString TVelUrls::UserAgent(int idHTTP, const QString &customId, const QString &ownAgent)
{
    // Only 1 to 5 have their own text; 0, negative and any other number fall to ownAgent.
    switch (idHTTP) {
    // the stored choice is a position: the browsers of each slot are today's
    case 1: return QStringLiteral("Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0");
    case 2: return QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                  "Chrome/126.0.0.0 Safari/537.36");
    case 3: return QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                  "Chrome/126.0.0.0 Safari/537.36 Edg/126.0.0.0");
    case 4: return QStringLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                                  "Version/17.5 Safari/605.1.15");
    case 5: return customId;
    default: return ownAgent;
    }
}

QString TVelUrls::Referer(int referrer, const QString &customRef)
{
    return referrer > 0 ? customRef : QString();
}
