/*
 * Velmora plug-in interface, version 1.
 *
 * A plug-in is a shared library (ELF, same architecture as velmdi) named "*.so", placed in
 *   - the "plugins" directory beside the velmdi program, or
 *   - the "plugins" directory of the user's Velmora home
 *     ($VELMORA_HOME/plugins, else $XDG_DATA_HOME/velmora/plugins, usually
 *     ~/.local/share/velmora/plugins).
 * Both are read once, after the main window has come up, each in name order, the program's
 * own directory first.
 *
 * Every entry point has C linkage and the platform's default calling convention. All of them
 * are called on the program's GUI thread; a plug-in that starts threads of its own must not
 * call back into the program from them.
 *
 * Exports:
 *   VELUnload     required. Called once when the program ends. A library without it is
 *                 refused and unloaded at once ("Loaded plugins" lists it with the reason).
 *   RunVelVis     optional. For plug-ins that show windows of their own. Receives the
 *                 program's application object: a QApplication* of the Qt 6 library the
 *                 program runs on; treat it as opaque unless you build against the same Qt.
 *   RunVelNonVis  optional. For plug-ins without a window. Receives the window id of the
 *                 main window (see "Window ids" below).
 *   VELNotify     optional. Receives every notice (see "Notices" below).
 * RunVelVis and RunVelNonVis return the plug-in's display name, a NUL-terminated UTF-8 string
 * that the program copies at once (a static string is fine); NULL adds no name. A library
 * exporting both is started through both and contributes two names.
 *
 * A C++ exception that escapes an entry point is caught by the program and written to its
 * exception log (home/velmdi.err); it does not end the program. Do not rely on it: an
 * exception crossing a C interface is a bug in the plug-in.
 *
 * Menu commands: a file beside the library with the same name and the extension ".ini"
 * instead of ".so" (libfoo.so -> libfoo.ini). Sections "file", "tools", "edit", "window" and
 * "help" add commands at the end of the main window's menu of that name:
 *
 *   [tools]
 *   menu.count=1
 *   menu1.proc=ShowMyWindow        ; an export: void ShowMyWindow(void)
 *   menu1.caption=My command
 *   menu1.hint=Shown in the status bar
 *   menu1.shortcut=Ctrl+F5         ; empty for none
 *
 * A ".proc" naming no export of the library is passed over; the other commands still appear.
 *
 * FTP client windows: a plug-in opens and drives them with the program's named messages, one
 * text line each, handed to VELPostMessage() (exported by velmdi itself, declared below) or
 * written, ending in a line feed, to the program's single-instance socket by another process of
 * the same user. Both ways reach the same reader. A line is at most 4095 bytes of UTF-8: the
 * message name, then words separated by blanks. A number is written in decimal. A text field is
 * written as "=" followed by the text percent-encoded (RFC 3986: every byte outside A-Z a-z 0-9
 * "-" "." "_" "~" as %XX), so that it holds no blank or line break; an empty text is a lone "=".
 *
 *   VEL_START_FTPCLI <visible>      open a client window; 0 = hidden at once, 1 = visible.
 *                                   Its window id arrives in slot 0 of notice 32766.
 *   VEL_FTPCLI_SETPARAMS <id> =<server> =<user> =<password> <tries> <pause> =<local folder>
 *                        =<remote folder>
 *                                   fill in the window's connection fields: tries 0 means
 *                                   until logged in, pause is in seconds; an empty local
 *                                   folder keeps the one shown. The port is the server
 *                                   profile's, else 21. A line with fewer or more words, or a
 *                                   field in the wrong form, is ignored as a whole.
 *   VEL_FTPCLI_CONNECT <id>         press its Connect button
 *   VEL_FTPCLI_CLOSE <id>           close it (it disconnects first)
 *   VEL_FTPCLI_ADDACTION <id>       no effect
 *   VEL_FTPCLI_OPENURL =<url>       open a visible client window on an ftp://, ftps:// or
 *                                   ftpes:// URL and connect it
 *
 * For example, for window 7, anonymous on ftp.example.org, three tries five seconds apart:
 *   VEL_FTPCLI_SETPARAMS 7 =ftp.example.org = = 3 5 = =%2Fpub%2Fmy%20files
 *
 * Messages are queued: they are acted on once the program's event loop runs again, never
 * inside the VELPostMessage() call. A message to an id that is no FTP client window has no
 * effect. Follow the window with notices 32767 (connected), 32768 (logged in), 32771
 * (listing done), 32769 (disconnected), 32770 (closing).
 */
#ifndef VELMORA_VELPLUG_H
#define VELMORA_VELPLUG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEL_PLUGIN_INTERFACE_VERSION 1

/*
 * Window ids: every window that sends notices has a small positive number, unique for the
 * life of the program and never reused. It is what slot 0 carries and what messages address.
 */
typedef uintptr_t VelWindowId;

/*
 * The notice record: 13 pointer-sized slots, nothing between them (8 bytes each on 64-bit
 * Linux, byte offset = 8 * slot). A slot holds a number (cast from intptr_t), a window id, an
 * object reference (an opaque pointer to the sending window's QObject), or the address of a
 * NUL-terminated UTF-8 string. Strings are valid only during the VELNotify call: copy what
 * you keep. Slots a notice does not list hold 0.
 */
enum VelNoticeSlot {
    VEL_SLOT_WINDOW = 0,       /* window id of the sender */
    VEL_SLOT_URL = 1,          /* URL, remote path or log text (string) */
    VEL_SLOT_LOCALPATH = 2,    /* local path (string) */
    VEL_SLOT_ROW = 3,          /* queue row index (number) */
    VEL_SLOT_UNUSED = 4,
    VEL_SLOT_PROGRAM = 5,      /* program path (string) */
    VEL_SLOT_PARAMETERS = 6,   /* program parameters (string) */
    VEL_SLOT_REMINDER = 7,     /* reminder text (string) */
    VEL_SLOT_DIRECTORY = 8,    /* destination directory (string) */
    VEL_SLOT_SOUNDFILE = 9,    /* sound file (string) */
    VEL_SLOT_NUMBER = 10,      /* volume 0..60 or -1 for a rising volume; or log kind 0..7 */
    VEL_SLOT_SERVER = 11,      /* FTP server name (string) */
    VEL_SLOT_OBJECT = 12,      /* object reference of the sender */
    VEL_NOTICE_SLOTS = 13
};

typedef struct VelNotice {
    uintptr_t Slot[VEL_NOTICE_SLOTS];
} VelNotice;

/*
 * Notice codes and the slots they set:
 *   32750 queue         a job is about to be started automatically   0, 1 URL, 2 local path, 3 row
 *   32751 queue         a job entered a transferring state           1, 2, 3
 *   32753 scheduler     a play-sound event ran                       9 sound file, 10 volume
 *   32754 scheduler     a download event ran                         1 URL, 8 directory
 *   32755 scheduler     a reminder event ran                         7 reminder text
 *   32756 scheduler     a run-program event ran                      5 program, 6 parameters
 *   32757 main window   all plug-ins have been started               -
 *   32758 main window   the program is closing                       -
 *   32759 queue         the queue window was created                 0, 12
 *   32760 queue         the queue window is being destroyed          0
 *   32761 queue         a job failed                                 1, 2, 3
 *   32763 queue         a job is connected or waiting between tries  1, 2, 3
 *   32764 queue         an upload completed                          1, 2, 3
 *   32765 queue         a download completed                         1, 2, 3
 *   32766 FTP client    a client window was created                  0, 12
 *   32767 FTP client    connected to the server, logging in          0, 11 server
 *   32768 FTP client    logged in                                    0, 11
 *   32769 FTP client    disconnected                                 0, 11
 *   32770 FTP client    the window is closing                        0
 *   32771 FTP client    a directory listing is complete              0, 11
 *   32772 FTP client    a file of its job list has been received     0, 1 remote path, 2 local file
 *   32773 FTP client    its job list has become empty                0
 *   32774 FTP client    a local file error                           0
 *   32775 FTP client    any other FTP error                          0
 *   32776 add-download dialog created                                0, 12
 *   32777 upload dialog created                                      0, 12
 *   32778 queue         a queue log line was added                   0, 1 text, 10 kind 0..7
 *   32779 queue         a dial-up connection came up                 -
 *   32780 queue         the dial-up connection went down             -
 * Codes 32752 and 32762 are not used. The record is passed by value, so the callee receives
 * its own copy of the 13 slots.
 */

typedef void (*VELUnloadProc)(void);
typedef const char *(*RunVelVisProc)(void *application);
typedef const char *(*RunVelNonVisProc)(VelWindowId mainWindow);
typedef void (*VELNotifyProc)(uint32_t code, VelNotice notice);
typedef void (*VelMenuProc)(void);

/* Provided by velmdi: queues one message line (see "FTP client windows" above). */
void VELPostMessage(const char *line);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_VELPLUG_H */
