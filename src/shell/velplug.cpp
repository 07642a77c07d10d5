/*
 * Finds plug-in libraries in the configured folders, screens each folder and file by owner,
 * permission bits and ELF header, and opens the ones that pass with dlopen. Start drives the whole
 * pass. It reads every folder once and either refuses each candidate, with a reason in FRefused,
 * or loads it into FLibraries. It then runs each loaded library's entry points and turns its .ini
 * menu file into commands. A command and the function pointer it runs share an index, the tag,
 * which RunCommand later takes. Stop calls each VELUnload once and sets FReleased, after which
 * Start, RunCommand and NotifyPlugins return at once.
 */
#include "shell/velplug.h"

#include "options/inifile.h"
#include "platform/paths.h"
#include "shell/exceptionlog.h"
#include "shell/pluginnotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Indexed by TMenu, so its order must match the enum: FileMenu reads the section "file", HelpMenu
// the section "help".
const char *const kSections[Tvelplug::MenuCount] = {"file", "tools", "edit", "window", "help"};

// The bytes of an ELF header that say what the file is and what it runs on.
struct TElfKind
{
    bool Elf = false;
    char Class = 0, Data = 0;
    quint16 Type = 0, Machine = 0;
};

// The result keeps Elf false and zero fields when the file cannot be opened, is shorter than 20
// bytes or lacks the ELF magic. Twenty bytes cover the identification bytes plus e_type at offset
// 16 and e_machine at offset 18.
TElfKind ReadElfKind(const QString &path)
{
    TElfKind kind;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kind;
    const QByteArray head = file.read(20);
    if (head.size() < 20 || !head.startsWith("\x7f" "ELF"))
        return kind;
    kind.Elf = true;
    kind.Class = head[4];
    kind.Data = head[5];
    const auto half = [&](int at) {
        // Reads a two-byte field in the file's own byte order: when Data is 2 the byte at the
        // lower offset is the high one. With Data 1 the bytes 03 00 at offset 16 give Type 3.
        const auto lo = quint8(head[kind.Data == 2 ? at + 1 : at]), hi = quint8(head[kind.Data == 2 ? at : at + 1]);
        return quint16(lo | hi << 8);
    };
    kind.Type = half(16);
    kind.Machine = half(18);
    return kind;
}

const TElfKind &OwnKind()
{
    // The running program's own header is read once, on first use, and kept for every later
    // comparison.
    static const TElfKind kind = ReadElfKind(QStringLiteral("/proc/self/exe"));
    return kind;
}

// Code is only taken from what no other local user can change: the user's own or root's.
bool OwnedByUs(const struct stat &st)
{
    // Compares against the effective uid, the user the process runs as.
    return st.st_uid == geteuid() || st.st_uid == 0;
}

// Why nothing in dir may be loaded; empty when it may be a source of plug-ins.
QString FolderProblem(const QString &dir)
{
    struct stat st{};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0)
        return QStringLiteral("folder cannot be read");
    if (!OwnedByUs(st))
        return QStringLiteral("folder owned by another user");
    // A folder is refused for the group or the other write bit, a file inside it only for the
    // other write bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("folder writable by group or others");
    return {};
}

// Why the file at path (in the canonical folder dir) may not be loaded; empty when it may.
QString FileProblem(const QString &path, const QString &dir)
{
    const QFileInfo info(path);
    // A link passes only when its final target lies directly in the same canonical folder. The
    // stat below follows the link, so the owner and mode checked are the target's.
    if (info.isSymLink() && QFileInfo(info.canonicalFilePath()).absolutePath() != dir)
        return QStringLiteral("link points outside the folder");
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("cannot be read");
    if (!OwnedByUs(st))
        return QStringLiteral("owned by another user");
    if (st.st_mode & S_IWOTH)
        return QStringLiteral("writable by others");
    return {};
}

// dlsym also finds what the library's dependencies define (libc's abort, say); a menu command
// must be the plug-in's own code.
bool DefinedIn(void *handle, void *address)
{
    link_map *own = nullptr;
    // The library's own link map entry. dladdr1 then reports which loaded object holds address,
    // and the two entries must be the same; any failure counts as not defined in it.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 || !own)
        return false;
    Dl_info info{};
    link_map *where = nullptr;
    return dladdr1(address, &info, reinterpret_cast<void **>(&where), RTLD_DL_LINKMAP) != 0 && where == own;
}
} // namespace

Tvelplug::Tvelplug(QStringList directories, QObject *parent)
    : QObject(parent), FDirectories(std::move(directories))
{
    setObjectName(QStringLiteral("velplug1"));
}

Tvelplug::~Tvelplug()
{
    Stop();
}

QStringList Tvelplug::DefaultDirectories()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("plugins")),
            QDir(VelPaths::HomeDir()).filePath(QStringLiteral("plugins"))};
}

QString Tvelplug::ElfProblem(const QString &path)
{
    const TElfKind kind = ReadElfKind(path);
    constexpr quint16 sharedObject = 3;   // ET_DYN
    if (!kind.Elf || kind.Type != sharedObject)
        return QStringLiteral("not a shared object");
    const TElfKind &own = OwnKind();
    // Class, byte order and machine must all equal the running program's, so a mismatched library
    // is refused before dlopen ever sees it.
    if (kind.Class != own.Class || kind.Data != own.Data || kind.Machine != own.Machine)
        return QStringLiteral("wrong architecture");
    return {};
}

void Tvelplug::Start(void *application, VelWindowId mainWindow)
{
    if (FReleased)
        return;
    // the same directory named twice (home beside the program) is read once
    QSet<QString> seen;
    for (const QString &dir : FDirectories) {
        // The canonical path is empty for a folder that does not exist, so such a folder is
        // skipped without a refusal; canonical paths also merge two names for one folder.
        const QString canonical = QFileInfo(dir).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        const QFileInfoList files = QDir(canonical).entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
        // Checked once per folder; when it fails, every .so file there is refused with the
        // folder's reason instead of its own.
        const QString folderProblem = FolderProblem(canonical);
        for (const QFileInfo &file : files) {
            if (const QString problem = folderProblem.isEmpty() ? FileProblem(file.absoluteFilePath(), canonical)
                                                                : folderProblem;
                !problem.isEmpty())
                FRefused.append({file.fileName(), problem});
            else
                Load(file.absoluteFilePath());
        }
    }
    // Runs only after all folders are loaded, library by library in load order: RunVis with the
    // application, then RunNonVis with the main window, then the menu file.
    for (const TLibrary &library : std::as_const(FLibraries)) {
        if (library.RunVis)
            Call([&] { AddName(library, library.RunVis(application)); });
        if (library.RunNonVis)
            Call([&] { AddName(library, library.RunNonVis(mainWindow)); });
        ReadMenuFile(library);
    }
    if (OnDone)
        OnDone();
}

void Tvelplug::Load(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    if (const QString problem = ElfProblem(path); !problem.isEmpty()) {
        FRefused.append({fileName, problem});
        return;
    }
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
    // at a later call; RTLD_LOCAL keeps this library's symbols from resolving those of libraries
    // opened later.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        FRefused.append({fileName, QStringLiteral("cannot be loaded: ") + QString::fromLocal8Bit(error ? error : "")});
        return;
    }
    TLibrary library;
    library.Handle = handle;
    library.FileName = path;
    library.Unload = reinterpret_cast<VELUnloadProc>(dlsym(handle, "VELUnload"));
    // VELUnload is the one required export; without it the handle is closed and nothing is kept.
    // The other three may each be missing and are then skipped.
    if (!library.Unload) {
        dlclose(handle);
        FRefused.append({fileName, QStringLiteral("missing VELUnload")});
        return;
    }
    library.RunVis = reinterpret_cast<RunVelVisProc>(dlsym(handle, "RunVelVis"));
    library.RunNonVis = reinterpret_cast<RunVelNonVisProc>(dlsym(handle, "RunVelNonVis"));
    library.Notify = reinterpret_cast<VELNotifyProc>(dlsym(handle, "VELNotify"));
    FLibraries.append(library);
}

void Tvelplug::AddName(const TLibrary &library, const char *name)
{
    // A null name records nothing and calls no handler.
    if (!name)
        return;
    const QString text = QString::fromUtf8(name);
    FNames.append(text);
    if (OnPluginLoaded)
        OnPluginLoaded(library.FileName, text);
}

void Tvelplug::ReadMenuFile(const TLibrary &library)
{
    const QFileInfo file(library.FileName);
    // The menu file sits beside the library: plugins/foo.so reads plugins/foo.ini, and
    // plugins/foo.v2.so reads plugins/foo.v2.ini.
    const QString iniName = file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral(".ini"));
    if (!QFileInfo::exists(iniName))
        return;
    for (const TMenuEntry &entry : MenuEntries(TIniFile(iniName))) {
        void *symbol = dlsym(library.Handle, entry.Proc.constData());
        // A name the library does not export is skipped without a refusal entry.
        if (!symbol)
            continue;
        if (!DefinedIn(library.Handle, symbol)) {
            FRefused.append({QFileInfo(iniName).fileName(), QStringLiteral("%1=%2 is not a function of %3")
                                                                .arg(entry.Key, QString::fromUtf8(entry.Proc), file.fileName())});
            continue;
        }
        auto *address = reinterpret_cast<VelMenuProc>(symbol);
        // The tag is the size of FProcs before the append, which makes it the index of the pointer
        // appended next: the first command gets 0, the second 1.
        FCommands.append({entry.Menu, entry.Caption, entry.Hint, entry.Shortcut, int(FProcs.size())});
        FProcs.append(address);
    }
}

QList<Tvelplug::TMenuEntry> Tvelplug::MenuEntries(const TIniFile &ini)
{
    // Matches menuN.proc in any letter case, with N from 1 to nine digits and no leading zero, so
    // toInt cannot overflow.
    static const QRegularExpression procKey(QStringLiteral("^menu([1-9][0-9]{0,8})\\.proc$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<TMenuEntry> entries;
    for (int menu = 0; menu < MenuCount; ++menu) {
        const QString section = QLatin1String(kSections[menu]);
        // A missing count reads as 0, which admits no numbers at all.
        const int count = ini.ReadInteger(section, QStringLiteral("menu.count"), 0);
        // the numbers the section holds, not every number up to a count that may be damaged
        QList<int> numbers;
        for (const QString &key : ini.ReadSection(section)) {
            const QRegularExpressionMatch m = procKey.match(key.trimmed());
            // With menu.count=2 and the keys menu1.proc, menu3.proc and Menu1.proc, numbers holds
            // 1 and 1, and after sorting and removing duplicates just 1.
            if (m.hasMatch() && m.captured(1).toInt() <= count)
                numbers.append(m.captured(1).toInt());
        }
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        for (int n : numbers) {
            const QString key = QStringLiteral("menu") + QString::number(n);
            const QByteArray proc = ini.ReadString(section, key + QStringLiteral(".proc")).trimmed().toUtf8();
            // A blank proc drops the entry, while caption, hint and shortcut may each be empty.
            if (proc.isEmpty())
                continue;
            entries.append({TMenu(menu), ini.ReadString(section, key + QStringLiteral(".caption")),
                            ini.ReadString(section, key + QStringLiteral(".hint")),
                            ini.ReadString(section, key + QStringLiteral(".shortcut")).trimmed(), proc,
                            QStringLiteral("[%1] %2.proc").arg(section, key)});
        }
    }
    return entries;
}

void Tvelplug::RunCommand(int tag)
{
    // Tags handed out before Stop can still arrive here; FReleased and the range check make them
    // do nothing.
    if (FReleased || tag < 0 || tag >= FProcs.size())
        return;
    const VelMenuProc proc = FProcs[tag];
    Call([proc] { proc(); });
}

void Tvelplug::NotifyPlugins(int code, const TPluginNotice &notice)
{
    if (FReleased)
        return;
    // a plug-in may end the program from inside its notice, which stops them all
    const QList<TLibrary> libraries = FLibraries;
    for (const TLibrary &library : libraries)
        if (library.Notify && !FReleased)
            Call([&] { library.Notify(uint32_t(code), notice.Record()); });
}

void Tvelplug::Stop()
{
    if (FReleased)
        return;
    // Set before any VELUnload runs, so a plug-in that calls back into the host during its unload
    // finds everything stopped.
    FReleased = true;
    // the libraries stay mapped: code of theirs may still be on a stack or in a timer
    for (const TLibrary &library : std::as_const(FLibraries))
        Call([&] { library.Unload(); });
    FLibraries.clear();
    // With FProcs emptied every tag is out of range, and no handle is ever passed to dlclose.
    FProcs.clear();
}

void Tvelplug::Call(const std::function<void()> &entry)
{
    TExceptionLog::Guard(this, entry);
}
