#!/usr/bin/python3
# A local FTP server for the tests: plain FTP or explicit FTPS (AUTH TLS,
# PROT P) on 127.0.0.1, one user, the given folder as its root. Every command
# the client sends is appended to a log file (passwords hidden), so a test can
# count what went over the wire (a LIST the cache should have spared, an ABOR
# on cancel). Run with Debian's /usr/bin/python3: pyftpdlib is a Debian
# package that other Python installations on PATH cannot see.
#
#   ftpserver.py ROOT PORT [--tls CERT] [--user U] [--password P]
#                [--log FILE] [--no-mlsd] [--no-epsv] [--masquerade ADDR] [--ready FILE]
#                [--raw-names]
#
# --raw-names serves names that are not UTF-8 as their bytes (and takes such
# bytes back in commands) instead of replacing them with "?".
#
# PORT 0 lets the system pick a free port, so tests running side by side never
# collide. --ready names a file written once the server listens, holding
# "<pid> <port>", so a fixture waits for it instead of polling the port.
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler, TLS_DTPHandler
from pyftpdlib.servers import FTPServer


class TLSDataHandler(TLS_DTPHandler):
    # pyftpdlib 1.5.7 drops a data connection that becomes readable before
    # the transfer command arrives; clients that start the data channel's TLS
    # handshake first (curl, ours) then see a reset. Reading early is harmless.
    def readable(self):
        if not self.receive and not self._initialized:
            return True
        return self.receive


def make_handler(base, log_path, no_mlsd, no_epsv=False):
    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            if log_path:
                shown = "PASS <hidden>" if cmd == "PASS" else line
                with open(log_path, "a", encoding="utf-8", errors="replace") as f:
                    f.write(shown + "\n")
            return super().pre_process_command(line, cmd, arg)

    if no_mlsd:
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k not in ("MLSD", "MLST")}
    if no_epsv:
        # An older server: EPSV is an unknown command, clients fall back to PASV.
        Handler.proto_cmds = {k: v for k, v in Handler.proto_cmds.items() if k != "EPSV"}
    return Handler


def main():
    p = argparse.ArgumentParser()
    p.add_argument("root")
    p.add_argument("port", type=int)
    p.add_argument("--tls")
    p.add_argument("--user", default="probe")
    p.add_argument("--password", default="secret")
    p.add_argument("--log")
    p.add_argument("--no-mlsd", action="store_true")
    p.add_argument("--no-epsv", action="store_true")
    # The address the PASV reply names instead of the server's own (a server
    # behind NAT, or one pointing clients at a third host).
    p.add_argument("--masquerade")
    p.add_argument("--ready")
    p.add_argument("--raw-names", action="store_true")
    a = p.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm="elradfmwMT")

    if a.tls:
        handler = make_handler(TLS_FTPHandler, a.log, a.no_mlsd, a.no_epsv)
        handler.certfile = a.tls
        handler.dtp_handler = TLSDataHandler
        handler.tls_control_required = True
        handler.tls_data_required = True
    else:
        handler = make_handler(FTPHandler, a.log, a.no_mlsd, a.no_epsv)
    handler.authorizer = auth
    if a.raw_names:
        base_handler = handler

        class RawNamesHandler(base_handler):
            unicode_errors = "surrogateescape"

            # Replies name paths too ("257 ..."): their bytes go back as they are.
            def push(self, s):
                if isinstance(s, str):
                    s = s.encode("utf8", "surrogateescape")
                return super(FTPHandler, self).push(s)

        handler = RawNamesHandler
    # Passive data ports come from the system too (pyftpdlib binds port 0).
    handler.permit_foreign_addresses = False
    if a.masquerade:
        handler.masquerade_address = a.masquerade

    server = FTPServer(("127.0.0.1", a.port), handler)
    if a.ready:
        tmp = a.ready + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d %d" % (os.getpid(), server.address[1]))
        os.replace(tmp, a.ready)
    server.serve_forever()


if __name__ == "__main__":
    main()
