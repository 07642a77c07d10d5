#pragma once

// The notices the program sends to its plug-ins, by the numbers plug-ins see (32752 and 32762
// are not used). Plain values: they travel as int.
enum TNoticeCode : int {
    pnJobStarting = 32750,          // queue: a job is about to be started
    pnJobTransferring = 32751,      // queue: a job entered a transferring state
    pnScheduleSound = 32753,         // scheduler: a play-sound event ran
    pnScheduleDownload = 32754,      // scheduler: a download event ran
    pnScheduleReminder = 32755,      // scheduler: a reminder event ran
    pnScheduleProgram = 32756,       // scheduler: a run-program event ran
    pnPluginsStarted = 32757,       // main window: every plug-in has been started
    pnProgramClosing = 32758,       // main window: the program is closing
    pnQueueCreated = 32759,
    pnQueueDestroyed = 32760,
    pnJobFailed = 32761,            // queue: a job is in the error state
    pnJobBetweenAttempts = 32763,   // queue: a job is connected or waits for its next attempt
    pnUploadComplete = 32764,
    pnDownloadComplete = 32765,
    pnFtpClientCreated = 32766,
    pnFtpClientConnected = 32767,
    pnFtpClientLoggedIn = 32768,
    pnFtpClientDisconnected = 32769,
    pnFtpClientClosing = 32770,
    pnFtpClientListed = 32771,
    pnFtpClientFileReceived = 32772,
    pnFtpClientJobsDone = 32773,    // its job list has become empty
    pnFtpClientLocalError = 32774,  // a local file error
    pnFtpClientError = 32775,       // any other FTP error
    pnAddDialogCreated = 32776,
    pnUploadDialogCreated = 32777,
    pnQueueLogLine = 32778,
    pnDialupUp = 32779,
    pnDialupDown = 32780,
};
