#pragma once

// How FTP jobs reach their servers when the FTP proxy is enabled. The numbers are those that
// [proxies] FTPproxyType_ItemIndex and a download's options block store.
enum class TFtpProxyKind {
    HttpStyle = 0,   // the HTTP proxy fetches the file (downloads only)
    Passive = 1,     // no proxy, passive data connections
    Host = 2,
    HostUser = 3,
    Open = 4,
    Site = 5,
    UserSite = 6,
};

// The kind a stored number names. An upload's options block counts from Passive, as the upload
// dialog's list has no HTTP style. A number out of range reads as HttpStyle.
constexpr TFtpProxyKind FtpProxyKindOf(int stored, bool upload = false)
{
    const int index = stored + (upload ? 1 : 0);
    return index >= 0 && index <= int(TFtpProxyKind::UserSite) ? TFtpProxyKind(index) : TFtpProxyKind::HttpStyle;
}
