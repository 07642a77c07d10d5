#pragma once

// Enumerations shared by the FTP engine, its listing parser and its owners.
// Their ordinals are stored in site files and compared, so the order is fixed.

enum TMFtpServerType {
    ftpstAutoDetect,
    ftpstDefault,
    ftpstUNIX,
    ftpstULTRIX,
    ftpstClix,
    ftpstChameleon,
    ftpstNCSA,
    ftpstQVT,
    ftpstBSD,
    ftpstSunOS,
    ftpstVmsMultinet,
    ftpstVmsUcx,
    ftpstMVS,
    ftpstVM,
    ftpstVMVPS,
    ftpstMSFTP,
    ftpstNetTerm,
    ftpstServU,
    ftpstWFTPD,
    ftpWarFTPD,
    ftpstNetware,
    ftpstNetPresenz,
};

enum TMFtpProxyType {
    proxyNone,
    proxyHost,
    proxyHostUser,
    proxyOpen,
    proxySite,
    proxyUserSite,
};

// How a session is protected: ftp:// plain, ftps:// TLS from the first byte, ftpes:// TLS
// asked for with AUTH TLS. Listings and files travel encrypted as well (PROT P).
enum TMFtpSecurity {
    secNone,
    secImplicit,
    secExplicit,
};

enum TTransferType {
    AsciiTransfer,
    BinaryTransfer,
};

enum TMFtpOperation {
    opNone = 0,
    opLogin = 1,
    opChangeDir = 2,
    opMakeDir = 3,
    opRemoveDir = 4,
    opDeleteFile = 5,
    opGetFile = 7,
    opPutFile = 8,
    opList = 9,
    opRename = 10,
    opParentDir = 11,
};

enum FtpInfo {
    infoConnected = 0,
    infoDisconnected = 1,
    infoResolving = 2,
    infoReply = 3,
    infoCommand = 4,
    infoBusy = 5,
    infoCanResume = 6,
    infoResumeFailed = 7,
    infoData = 8,
    infoTransferDone = 10,
    infoListingReady = 11,
    infoLoggedIn = 13,
    infoFileSize = 14,
    infoCommandFailed = 15,
    infoListingLine = 16,
    infoCannotResume = 17,
    infoRetrying = 18,
    infoResolved = 19,
    infoNothingToDo = 21,
    infoDifferentFile = 22,   // a resume found that the local file (text) is not the server's
    infoLineDropped = 23,     // a listing line was left out (text says which and why)
};

enum FtpError {
    errNone = 0,
    errNetworkDown = 1,
    errInvalidAddress = 2,
    errSocket = 3,
    errGeneral = 4,
    errConnectionAborted = 5,
    errConnectionReset = 6,
    errTimedOut = 7,
    errOutOfSockets = 8,
    errNetworkUnreachable = 9,
    errAddressNotAvailable = 10,
    errConnectionRefused = 11,
    errProtocol = 12,
    errHostNotFound = 15,
    errHostUnreachable = 17,
    errNoServer = 18,
    errLocalFile = 20,
    errLocalWrite = 21,
    errLocalRead = 22,
    errNoRemoteName = 23,
    errGreeting = 25,
    errLogin = 26,
    errDataConnection = 27,
    errTls = 28,   // TLS refused or failed, or the certificate did not pass its checks
};

enum TMFtpInfoNeeded {
    needAccount = 0,
    needServer = 1,
    needResumeMode = 4,
    needPassword = 5,
    needUsername = 6,
};
