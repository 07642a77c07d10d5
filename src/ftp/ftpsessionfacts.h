#pragma once
#include "ftp/ftptypes.h"

#include <QString>
#include <optional>

// What a session has learned of its server, shared by the operations that run on it.
struct TFtpSessionFacts
{
    bool CanResume = false;
    bool NoopAccepted = true, SizeAccepted = true, RmdRAccepted = true;   // no 50x to them yet
    std::optional<TTransferType> Type;   // the transfer type the server last agreed to
    QString CurrentDirectory;
    QString LoginDirectory;     // as PWD gave it right after login, when no CWD came first
    QString EnteredDirectory;   // the directory the login's CWD went to, as named; empty when it failed or the directory changed since
};
