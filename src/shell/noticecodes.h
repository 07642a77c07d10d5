/*
 * Fixed notice numbers shared with the plug-ins, which receive these exact values, so changing one
 * changes what every plug-in sees. They run from 32750 to 32780, with 32752 and 32762 not defined
 * here.
 */
#pragma once

// The codes of the notices the plug-ins receive (see include/velmora/velplug.h for their slots).
namespace NoticeCode {
constexpr int JobStarting = 32750;
constexpr int JobTransferring = 32751;
constexpr int ShedSound = 32753;
constexpr int ShedDownload = 32754;
constexpr int ShedReminder = 32755;
constexpr int ShedRunProgram = 32756;
constexpr int PluginsStarted = 32757;
constexpr int ProgramClosing = 32758;
constexpr int QueueCreated = 32759;
constexpr int QueueDestroyed = 32760;
constexpr int JobFailed = 32761;
constexpr int JobConnected = 32763;
constexpr int UploadComplete = 32764;
constexpr int DownloadComplete = 32765;
constexpr int FtpClientCreated = 32766;
constexpr int FtpConnected = 32767;
constexpr int FtpLoggedIn = 32768;
constexpr int FtpDisconnected = 32769;
constexpr int FtpClosing = 32770;
constexpr int FtpListingDone = 32771;
constexpr int FtpFileReceived = 32772;
constexpr int FtpJobsDone = 32773;
constexpr int FtpLocalFileError = 32774;
constexpr int FtpError = 32775;
constexpr int AddDownloadCreated = 32776;
constexpr int UploadDialogCreated = 32777;
constexpr int LogLine = 32778;
constexpr int DialupUp = 32779;
constexpr int DialupDown = 32780;
} // namespace NoticeCode
