#pragma once
#include <QString>

// The per-job options block a transfer runner gets a copy of. Texts are short strings of at
// most 255 characters, so whatever stores into them goes through Short().
struct TransferParams
{
    bool Recurse = false;
    bool ExtractLinks = false;
    bool HTTPProxyEnabled = false;
    QString HTTPProxyServer;
    quint16 HTTPProxyPort = 3128;
    QString HTTPProxyUser;
    QString HTTPProxyPassword;
    bool FTPProxyEnabled = false;
    QString FTPProxyServer;
    quint16 FTPProxyPort = 3128;
    QString FTPProxyUser;
    QString FTPProxyPassword;
    quint16 FTPProxyType = 0;   // stored as FtpProxyKindOf reads it (uploads count from "Passive")
    double Reserved1 = 0;
    double Reserved2 = 0;

    static QString Short(const QString &text) { return text.left(255); }
    // Takes the FTP proxy (flag, server, port, user, password, type) of another block.
    void SetFtpProxy(const TransferParams &from)
    {
        FTPProxyEnabled = from.FTPProxyEnabled;
        FTPProxyServer = Short(from.FTPProxyServer);
        FTPProxyPort = from.FTPProxyPort;
        FTPProxyUser = Short(from.FTPProxyUser);
        FTPProxyPassword = Short(from.FTPProxyPassword);
        FTPProxyType = from.FTPProxyType;
    }
    bool operator==(const TransferParams &) const = default;
};
