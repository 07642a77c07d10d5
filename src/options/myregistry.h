#pragma once
#include <QString>
#include <functional>
#include <memory>

class TIniFile;
class TRegistryStore;

// Registry roots; on this system each is a top-level key of the registry store.
enum class HKeys {
    kHKEY_CLASSES_ROOT,
    kHKEY_CURRENT_USER,
    kHKEY_LOCAL_MACHINE,
    kHKEY_USERS,
    kHKEY_CURRENT_CONFIG,
    kHKEY_DYN_DATA,
};

// Writes named values either into an ini file (SaveToINI; a bare file name lies in the config
// directory, beside velmdi.ini) or into the registry store under
// RootKey\RegPath. The mode is fixed when Open runs. Errors go to OnError; without a handler a
// report meant for a box goes to the message-box hook (the UI installs one) and others are dropped.
class TMyRegistry
{
public:
    using TErrorEvent = std::function<void(TMyRegistry *sender, bool isBox, const QString &message)>;
    using TMessageBoxHook = std::function<void(const QString &title, const QString &text)>;

    TMyRegistry();
    ~TMyRegistry();
    TMyRegistry(const TMyRegistry &) = delete;
    TMyRegistry &operator=(const TMyRegistry &) = delete;

    bool SaveToINI() const { return FSaveToINI; }
    void SetSaveToINI(bool value) { FSaveToINI = value; }
    QString INIFile() const { return FINIFile; }
    void SetINIFile(const QString &value) { FINIFile = value; }
    QString RegPath() const { return FRegPath; }
    void SetRegPath(const QString &value) { FRegPath = value; }
    HKeys RootKey() const { return FRootKey; }
    void SetRootKey(HKeys value) { FRootKey = value; }
    bool CanCreate() const { return FCanCreate; }
    void SetCanCreate(bool value) { FCanCreate = value; }
    QString Version() const { return QStringLiteral("v1.01"); }

    TErrorEvent OnError;

    bool Open();
    void Close();
    bool ValueExists(const QString &section, const QString &name);
    void WriteString(const QString &section, const QString &name, const QString &value);
    void DeleteValue(const QString &section, const QString &name);
    // Reading back what WriteString stored; def when it is missing or cannot be read.
    QString ReadString(const QString &section, const QString &name, const QString &def = QString());

    static QString RootKeyName(HKeys root);   // "HKEY_CURRENT_USER", ...
    // Where boxes go without an OnError handler; the default writes to standard error.
    static void SetMessageBoxHook(TMessageBoxHook hook);

private:
    enum class TMode { Closed, Ini, Registry };
    QStringList KeyOf(const QString &section) const;
    // The key of a section, created first when CanCreate allows; false when it is not there.
    bool OpenKey(const QString &section);
    void Error(bool isBox, const QString &message);

    bool FSaveToINI = false;
    QString FINIFile;
    QString FRegPath;
    HKeys FRootKey = HKeys::kHKEY_LOCAL_MACHINE;
    bool FCanCreate = true;
    TMode FMode = TMode::Closed;
    std::unique_ptr<TIniFile> FIni;
    std::unique_ptr<TRegistryStore> FRegistry;
};
