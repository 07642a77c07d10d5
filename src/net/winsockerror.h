#pragma once
#include "net/netsocket.h"

// The error number of the HTTP client's error event when the proxy tunnel or TLS could not be
// set up (outside every Windows Sockets number); the socket's ErrorText() says why.
constexpr int kSetupFailed = 30000;

// The Windows Sockets number (0: none) for the socket's last failure, as the HTTP client's error
// table and the FTP engine's error texts quote it to owners and users. A system error without a
// number of its own there gets 20000 + errno, outside every Windows Sockets number.
int WinsockError(const TNetSocket &socket);
