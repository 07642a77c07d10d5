/*
 * Stores named string values either in an ini file or in a registry store, the choice fixed by
 * Open from SaveToINI. Each operation switches on the mode; while Closed, writes and deletes do
 * nothing and reads give the default. Ini writes are flushed to disk right away, while registry
 * keys are created on demand when CanCreate allows. Failures go through Error to OnError or to the
 * message-box hook shared by all instances.
 */
#include "options/myregistry.h"

#include "options/inifile.h"
#include "platform/paths.h"
#include "platform/registrystore.h"

#include <QStringList>
#include <cstdio>

namespace {

// A function-local static, so the stderr default exists on first use; setting an empty hook
// silences box reports that have no OnError handler.
TMyRegistry::TMessageBoxHook &BoxHook()
{
    static TMyRegistry::TMessageBoxHook hook = [](const QString &title, const QString &text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    };
    return hook;
}

} // namespace

TMyRegistry::TMyRegistry() = default;

TMyRegistry::~TMyRegistry()
{
    Close();
}

QString TMyRegistry::RootKeyName(HKeys root)
{
    switch (root) {
    case HKeys::kHKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKeys::kHKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKeys::kHKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKeys::kHKEY_USERS: return QStringLiteral("HKEY_USERS");
    case HKeys::kHKEY_CURRENT_CONFIG: return QStringLiteral("HKEY_CURRENT_CONFIG");
    case HKeys::kHKEY_DYN_DATA: return QStringLiteral("HKEY_DYN_DATA");
    }
    // An enum value outside the listed ones gives an empty name.
    return {};
}

void TMyRegistry::SetMessageBoxHook(TMessageBoxHook hook)
{
    BoxHook() = std::move(hook);
}

void TMyRegistry::Error(bool isBox, const QString &message)
{
    // A report that is not meant for a box, with no handler set, is dropped.
    if (OnError)
        OnError(this, isBox, message);
    else if (isBox && BoxHook())
        BoxHook()(QStringLiteral("Error"), message);
}

bool TMyRegistry::Open()
{
    // Reopening first flushes and drops the previous backend; a failed Open leaves the mode
    // Closed.
    Close();
    if (FSaveToINI) {
        if (FINIFile.trimmed().isEmpty()) {
            Error(true, QStringLiteral("INI file does not exist !!"));
            return false;
        }
        // A bare name means the one settings place, as the system's ini functions have it.
        const QString path = FINIFile.contains(QLatin1Char('/')) ? FINIFile : VelPaths::ConfigDir() + QLatin1Char('/') + FINIFile;
        FIni = std::make_unique<TIniFile>(path);
        FMode = TMode::Ini;
        return true;
    }
    if (FRegPath.trimmed().isEmpty()) {
        Error(true, QStringLiteral("You must insert a registry string !!"));
        return false;
    }
    // The trailing backslash is stored back into RegPath, so RegPath + section joins as a path and
    // later Opens add nothing more.
    if (!FRegPath.endsWith(QLatin1Char('\\')))
        FRegPath += QLatin1Char('\\');
    FRegistry = std::make_unique<TRegistryStore>();
    FMode = TMode::Registry;
    return true;
}

void TMyRegistry::Close()
{
    FIni.reset();   // writes what is pending; a failure here is not reported
    FRegistry.reset();
    FMode = TMode::Closed;
}

QStringList TMyRegistry::KeyOf(const QString &section) const
{
    // The root's name followed by whatever TRegistryStore::Split makes of RegPath plus section.
    return QStringList{RootKeyName(FRootKey)} + TRegistryStore::Split(FRegPath + section);
}

bool TMyRegistry::OpenKey(const QString &section)
{
    const QStringList key = KeyOf(section);
    // A key is created only when it is missing and CanCreate is set.
    return FRegistry->KeyExists(key) || (FCanCreate && FRegistry->CreateKey(key));
}

bool TMyRegistry::ValueExists(const QString &section, const QString &name)
{
    switch (FMode) {
    // In ini mode a key holding an empty value counts as absent, unlike in registry mode.
    case TMode::Ini: return !FIni->ReadString(section, name).isEmpty();
    case TMode::Registry: return OpenKey(section) && FRegistry->ValueExists(KeyOf(section), name);
    case TMode::Closed: break;
    }
    return false;
}

void TMyRegistry::WriteString(const QString &section, const QString &name, const QString &value)
{
    switch (FMode) {
    case TMode::Ini:
        FIni->WriteString(section, name, value);
        // Every write rewrites the file at once, and a failure names the file.
        if (!FIni->UpdateFile())
            Error(true, QStringLiteral("Unable to write to ") + FIni->FileName());
        break;
    case TMode::Registry:
        if (!OpenKey(section) || !FRegistry->WriteString(KeyOf(section), name, value))
            Error(true, QStringLiteral("Failed to set data for '") + name + QLatin1Char('\''));
        break;
    case TMode::Closed:
        break;
    }
}

void TMyRegistry::DeleteValue(const QString &section, const QString &name)
{
    switch (FMode) {
    case TMode::Ini:
        FIni->DeleteKey(section, name);
        // A failed write after a delete is not reported.
        FIni->UpdateFile();
        break;
    case TMode::Registry: {
        const QString failed = QStringLiteral("The key ") + name + QStringLiteral(" was not deleted");
        if (!OpenKey(section) || !FRegistry->DeleteValue(KeyOf(section), name)) {
            Error(false, failed);
            break;
        }
        // A subkey of the same name goes too; its absence is reported the same quiet way.
        if (!FRegistry->DeleteKey(KeyOf(section) + QStringList{name}))
            Error(false, failed);
        break;
    }
    case TMode::Closed:
        break;
    }
}

QString TMyRegistry::ReadString(const QString &section, const QString &name, const QString &def)
{
    switch (FMode) {
    case TMode::Ini: return FIni->ReadString(section, name, def);
    case TMode::Registry: return FRegistry->ReadString(KeyOf(section), name).value_or(def);
    case TMode::Closed: break;
    }
    return def;
}
