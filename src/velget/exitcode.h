#pragma once

// velget's exit status: what kind of failure ended the run, so that scripts can tell a bad
// command line from a network that is down, a server that says no and a disk that is full.
enum class TExitCode : int {
    Ok = 0,           // every file is complete
    Usage = 2,        // bad options or URL; nothing was fetched
    Network = 3,      // no connection, a time-out, a refused certificate, every attempt used
    Refused = 4,      // the server answered and would not give the file (HTTP 4xx/5xx, FTP 4xx/5xx)
    LocalWrite = 5,   // the file could not be created or written
};

// Several files failing for different reasons: the run reports the gravest, the highest code.
inline TExitCode Graver(TExitCode a, TExitCode b)
{
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}
