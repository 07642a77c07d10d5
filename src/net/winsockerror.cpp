#include "net/winsockerror.h"

#include <cerrno>
#include <netdb.h>

namespace {
int FromErrno(int errnum)
{
    switch (errnum) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: case ENOTSOCK: return 10038;   // a closed handle is "not a socket" to the owners
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: case EPIPE: return 10054;   // a send after the peer reset
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return 20000 + errnum;
    }
}
} // namespace

int WinsockError(const TNetSocket &socket)
{
    switch (socket.Fault()) {
    case TNetSocket::TFault::None: return 0;
    case TNetSocket::TFault::System: return FromErrno(socket.LastError());
    case TNetSocket::TFault::Lookup: return socket.LastError() == EAI_AGAIN ? 11002 : 11001;   // try again / host not found
    case TNetSocket::TFault::Setup: return kSetupFailed;
    }
    return 0;
}
