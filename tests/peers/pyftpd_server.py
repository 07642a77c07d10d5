"""A pyftpdlib server for the tests: anonymous read-only and one user with full rights,
both rooted at ROOT. Usage: pyftpd_server.py PORT ROOT USER PASS [CERT KEY]
With CERT and KEY the control and data connections must be TLS (AUTH TLS, PROT P); then
PYFTPD_REFUSE=PBSZ or PYFTPD_REFUSE=PROT in the environment makes it refuse that command."""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import ActiveDTP, FTPHandler
from pyftpdlib.servers import FTPServer


# pyftpdlib 1.5.7 keeps an active-mode connector after it has handed its socket to the data
# channel, and closes it at the session's next PORT: that unregisters whatever socket has the
# same descriptor number by then, often another session's new data connection, which stalls
# until its time-out. Forget the connector once it has handed over.
def _connected_once(handle_connect):
    def wrapper(self):
        handle_connect(self)
        if self.cmd_channel._dtp_connector is self and self.cmd_channel.data_channel is not None:
            self.cmd_channel._dtp_connector = None
    return wrapper


ActiveDTP.handle_connect = _connected_once(ActiveDTP.handle_connect)


def main():
    port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = FTPHandler
    if len(sys.argv) > 6:
        from pyftpdlib.handlers import TLS_FTPHandler
        handler = TLS_FTPHandler
        handler.certfile = sys.argv[5]
        handler.keyfile = sys.argv[6]
        handler.tls_control_required = True
        handler.tls_data_required = True
        refuse = os.environ.get("PYFTPD_REFUSE", "")
        if refuse == "PBSZ":
            handler.ftp_PBSZ = lambda self, line: self.respond("503 PBSZ not accepted here.")
        elif refuse == "PROT":
            handler.ftp_PROT = lambda self, line: self.respond("536 PROT P not accepted here.")
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    # Bad logins are tested on purpose: no penalty delay unless asked for.
    handler.auth_failed_timeout = float(os.environ.get("AUTH_FAILED_DELAY", "0"))
    server = FTPServer(("127.0.0.1", port), handler)
    print("READY %d" % port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
