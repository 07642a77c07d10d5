/*
 * Maps each options field to its stored ini key through one table, Bind, which reads or writes
 * depending on which pointer of TBinder is set. Load starts from a default-built TOptionsSettings,
 * so a missing key keeps that field's default, while Save writes every field. Also holds the fixed
 * choice lists for FTP proxy types and SFTP types, and the captions of the log checks.
 */
#include "options/optionssettings.h"

#include "options/inifile.h"

namespace {
const QString Proxies = QStringLiteral("proxies");
const QString Options = QStringLiteral("Options");
// The backslash is part of the section name itself.
const QString LogChecksSection = QStringLiteral("Options\\ToptionsWndLogChecks");

// "HTTPQNoProxy" gives section "proxies.HTTPQNoProxy_Lines", a list section of its own.
QString Lines(const QString &control)
{
    return QStringLiteral("proxies.") + StoredKey(control, QStringLiteral("Lines"));
}

// One stored property of a control, read into or written from a field.
struct TBinder
{
    // With Out set every call writes; otherwise every call reads from In.
    TIniFile *Out = nullptr;
    const TIniFile *In = nullptr;

    void Bool(const QString &section, const char *control, const char *prop, bool &v)
    {
        const QString key = StoredKey(QLatin1String(control), QLatin1String(prop));
        // Reading passes the field's current value as the default, so a missing or unparsable key
        // leaves the field as it was.
        Out ? Out->WriteBool(section, key, v) : void(v = In->ReadBool(section, key, v));
    }
    void Int(const QString &section, const char *control, const char *prop, int &v)
    {
        const QString key = StoredKey(QLatin1String(control), QLatin1String(prop));
        Out ? Out->WriteInteger(section, key, v) : void(v = In->ReadInteger(section, key, v));
    }
    void Text(const QString &section, const char *control, const char *prop, QString &v)
    {
        const QString key = StoredKey(QLatin1String(control), QLatin1String(prop));
        Out ? Out->WriteString(section, key, v) : void(v = In->ReadString(section, key, v));
    }
    void Password(const QString &section, const char *control, QString &v)
    {
        const QString key = StoredKey(QLatin1String(control), QStringLiteral("Text"));
        Out ? Out->WriteProtected(section, key, v) : void(v = In->ReadProtected(section, key, v));
    }
    void List(const char *control, QStringList &v)
    {
        const QString section = Lines(QLatin1String(control));
        // Reading replaces the field wholesale: a missing section gives an empty list, not the
        // field's earlier value.
        Out ? Out->WriteList(section, v) : void(v = In->ReadList(section));
    }

    // The whole table, in one place for both directions.
    void Bind(TOptionsSettings &s)
    {
        Bool(Proxies, "EnableHTTPproxy", "Checked", s.EnableHTTPproxy);
        Text(Proxies, "HTTPproxySite", "Text", s.HTTPproxySite);
        Int(Proxies, "HTTPproxyPort", "Value", s.HTTPproxyPort);
        Text(Proxies, "HTTPpuser", "Text", s.HTTPpuser);
        Password(Proxies, "HTTPppassword", s.HTTPppassword);
        List("HTTPQNoProxy", s.HTTPQNoProxy);

        Bool(Proxies, "EnableFTPproxy", "Checked", s.EnableFTPproxy);
        Text(Proxies, "FTPproxySite", "Text", s.FTPproxySite);
        Int(Proxies, "FTPproxyPort", "Value", s.FTPproxyPort);
        Int(Proxies, "FTPproxyType", "ItemIndex", s.FTPproxyType);
        Text(Proxies, "FTPpuser", "Text", s.FTPpuser);
        Password(Proxies, "FTPppassword", s.FTPppassword);
        List("FTPQNoProxy", s.FTPQNoProxy);

        Int(Proxies, "GetDataTimeout", "Value", s.GetDataTimeout);
        Int(Proxies, "Conpause", "Value", s.Conpause);
        Int(Proxies, "ConTimeout", "Value", s.ConTimeout);
        Int(Proxies, "Loglines", "Value", s.Loglines);
        Int(Proxies, "GiveUpAfter", "Value", s.GiveUpAfter);
        // As many Item keys as LogChecks holds, stored as 1 or 0, with no Count key, which is the
        // check-list form that ReadList reads up to the first gap.
        for (int i = 0; i < int(s.LogChecks.size()); ++i) {
            const QString key = QStringLiteral("Item%1").arg(i);
            if (Out)
                Out->WriteInteger(LogChecksSection, key, s.LogChecks[i] ? 1 : 0);
            else
                s.LogChecks[i] = In->ReadInteger(LogChecksSection, key, s.LogChecks[i] ? 1 : 0) != 0;
        }

        Bool(Options, "SFTP", "Checked", s.SFTP);
        Text(Options, "SFTPserver", "Text", s.SFTPserver);
        Int(Options, "SFTPport", "Value", s.SFTPport);
        Int(Options, "SFTPtype", "ItemIndex", s.SFTPtype);
        Text(Options, "SFTPuser", "Text", s.SFTPuser);
        Password(Options, "SFTPpassword", s.SFTPpassword);
        List("FTPcliNoProxy", s.FTPcliNoProxy);

        Int(Options, "Autosave", "Value", s.Autosave);
        // Two properties of one control give two keys, viewer_FileName and viewer_InitialDir.
        Text(Options, "viewer", "FileName", s.ViewerFileName);
        Text(Options, "viewer", "InitialDir", s.ViewerInitialDir);
        Text(Options, "descname", "Text", s.Descname);
        Int(Options, "hchime", "ItemIndex", s.Hchime);
        Int(Options, "Autosizing", "ItemIndex", s.Autosizing);
        Text(Options, "TrustFile", "Text", s.TrustFile);
        Bool(Options, "StartHidden", "Checked", s.StartHidden);
        Bool(Options, "AllowHttpsToHttp", "Checked", s.AllowHttpsToHttp);
    }
};
} // namespace

TOptionsSettings TOptionsSettings::Load(const TIniFile &ini)
{
    TOptionsSettings s;
    TBinder{nullptr, &ini}.Bind(s);
    return s;
}

void TOptionsSettings::Save(TIniFile &ini) const
{
    // Bind takes a non-const reference for the read direction, so the write direction runs on a
    // copy.
    TOptionsSettings copy = *this;
    TBinder{&ini, nullptr}.Bind(copy);
}

const QStringList &TOptionsSettings::FTPproxyTypes()
{
    static const QStringList types{QStringLiteral("HTTP style"), QStringLiteral("Passive"), QStringLiteral("proxyHost"),
                                   QStringLiteral("proxyHostUser"), QStringLiteral("proxyOpen"),
                                   QStringLiteral("proxySite"), QStringLiteral("proxyUserSite")};
    return types;
}

const QStringList &TOptionsSettings::SFTPtypes()
{
    // Item i here is item i+1 of FTPproxyTypes, because the first entry is dropped.
    static const QStringList types = FTPproxyTypes().mid(1);
    return types;
}

const QStringList &TOptionsSettings::LogCheckCaptions()
{
    static const QStringList captions{QStringLiteral("Show non fatal download error messages"),
                                      QStringLiteral("Show fatal download error messages"),
                                      QStringLiteral("Show download informational messages"),
                                      QStringLiteral("Show download normal messages"),
                                      QStringLiteral("Show non fatal VEL error messages"),
                                      QStringLiteral("Show fatal VEL error messages"),
                                      QStringLiteral("Show VEL informational messages"),
                                      QStringLiteral("Show VEL normal messages")};
    return captions;
}
