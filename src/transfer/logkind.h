#pragma once

// The kinds of queue log lines (each can be shown or hidden; the colour follows the kind). The
// numbers are what the plug-ins' log-line notice and the log filter settings carry.
// The Job kinds belong to a job's line, which names the job by its row.
enum class TLogKind : int {
    Error = 0,          // the program's non-fatal errors
    Normal = 1,
    Fatal = 2,
    Information = 3,
    JobError = 4,
    JobNormal = 5,
    JobFatal = 6,       // also the FTP server's 4xx replies
    JobInformation = 7,
};

constexpr bool IsJobKind(TLogKind kind)
{
    return kind >= TLogKind::JobError;
}
