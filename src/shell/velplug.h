#pragma once
#include "velmora/velplug.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

class TIniFile;
class TPluginNotice;

// The plug-in host: loads the shared libraries of the plug-in directories, starts them, reads
// their menu files and hands every notice to them. The menu commands it finds are put into the
// main window's menus by its owner. Every entry of a plug-in is called on the GUI thread; an
// exception escaping from one is written to the exception log.
class Tvelplug : public QObject
{
public:
    enum TMenu { FileMenu, ToolsMenu, EditMenu, WindowMenu, HelpMenu, MenuCount };

    struct TCommand
    {
        TMenu Menu = FileMenu;
        QString Caption, Hint, Shortcut;
        int Tag = 0;   // what RunCommand takes
    };
    // One command as a plug-in's menu file lists it.
    struct TMenuEntry
    {
        TMenu Menu = FileMenu;
        QString Caption, Hint, Shortcut;
        QByteArray Proc;   // the exported function it runs
        QString Key;       // where the file names it, for messages: "[tools] menu1.proc"
    };
    struct TRefused
    {
        QString FileName, Reason;
    };

    // directories: searched in this order, each in name order. Only a folder of the user or root
    // that no group or other may write is read, and in it only files of the user or root that
    // others may not write, linked to from nowhere outside it; the rest is refused with its reason.
    explicit Tvelplug(QStringList directories, QObject *parent = nullptr);
    ~Tvelplug() override;

    // "plugins" beside the program, then "plugins" in the home directory.
    static QStringList DefaultDirectories();
    // Why the file cannot be a plug-in of this program; empty when it may be one.
    static QString ElfProblem(const QString &path);
    // The commands of a menu file, menu by menu, each menu's in number order (1 up to its
    // menu.count); entries without a function name are left out.
    static QList<TMenuEntry> MenuEntries(const TIniFile &ini);

    // Loads and starts the plug-ins; does nothing once they were stopped.
    void Start(void *application, VelWindowId mainWindow);
    // Tells every plug-in that it is unloaded; afterwards no entry is called again.
    void Stop();
    bool LibrariesReleased() const { return FReleased; }

    QStringList PluginsNames() const { return FNames; }
    const QList<TRefused> &Refused() const { return FRefused; }
    const QList<TCommand> &Commands() const { return FCommands; }
    void RunCommand(int tag);

    // VELNotify of every plug-in that has it, in load order.
    void NotifyPlugins(int code, const TPluginNotice &notice);

    std::function<void(const QString &fileName, const QString &name)> OnPluginLoaded;
    std::function<void()> OnDone;

private:
    struct TLibrary
    {
        void *Handle = nullptr;
        QString FileName;
        VELUnloadProc Unload = nullptr;
        RunVelVisProc RunVis = nullptr;
        RunVelNonVisProc RunNonVis = nullptr;
        VELNotifyProc Notify = nullptr;
    };

    void Load(const QString &path);
    void AddName(const TLibrary &library, const char *name);
    void ReadMenuFile(const TLibrary &library);
    // Runs one entry of a plug-in; an exception is logged, never passed on.
    void Call(const std::function<void()> &entry);

    QStringList FDirectories;
    QList<TLibrary> FLibraries;
    QList<TRefused> FRefused;
    QStringList FNames;
    QList<TCommand> FCommands;
    QList<VelMenuProc> FProcs;   // by command tag
    bool FReleased = false;
};
