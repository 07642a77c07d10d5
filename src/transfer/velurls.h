#pragma once
#include "platform/registrystore.h"
#include <QDateTime>
#include <optional>

// How an HTTP download of one URL identifies itself, as chosen in the add-download dialog.
struct TUrlIdentity
{
    int IdHTTP = 0;        // 0 the program's own agent, 1..4 fixed agents, 5 CustomId
    QString CustomId;
    int Referrer = 0;      // 0 the default referrer, 1 Custom_Ref
    QString Custom_Ref;
    QDateTime Date;        // when the entry was last written
};

// The per-URL identity store: key "VelUrls", one subkey per URL text exactly as typed.
class TVelUrls
{
public:
    explicit TVelUrls(const QString &storePath = TRegistryStore::DefaultPath());

    std::optional<TUrlIdentity> Read(const QString &url) const;   // nothing when the URL has no entry
    // CustomId is kept only for IdHTTP 5 and Custom_Ref only for Referrer above 0 (an entry set
    // back to the first choices loses them); Date is now.
    bool Write(const QString &url, const TUrlIdentity &identity);

    // The User-Agent text of an IdHTTP choice; ownAgent for 0 and for unknown choices.
    static QString UserAgent(int idHTTP, const QString &customId, const QString &ownAgent);
    // The Referer to send: the custom text only while the custom choice is made, else empty
    // (the client's default).
    static QString Referer(int referrer, const QString &customRef);

private:
    TRegistryStore FStore;
};
