#pragma once

// The kinds of queue log lines (each can be shown or hidden; the colour follows the kind).
// Kinds 4 to 7 belong to a job: their text is the job's URL, a comma and the message.
enum TLogKind : int {
    lkError = 0,        // the program's non-fatal errors
    lkNormal = 1,
    lkFatal = 2,
    lkInformation = 3,
    lkJobError = 4,
    lkJobNormal = 5,
    lkJobFatal = 6,     // also the FTP server's 4xx replies
    lkJobInformation = 7,
};
