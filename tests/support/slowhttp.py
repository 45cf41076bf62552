#!/usr/bin/env python3
"""A loopback HTTP server that misbehaves the ways real ones do, for the tests
of the program's web requests.

Usage: slowhttp.py <folder>. Listens on 127.0.0.1, port 0, and prints the port
on its first line. Each request is recorded as one line (method and path) in
<folder>/requests.log the moment it arrives. The first part of the path picks
the behaviour; the rest of the path is ignored:

  /hang/...          reads the request and never answers
  /trickle/<ms>/...  answers 200 with a length of 50 KB, then sends one byte
                     every <ms> milliseconds
  /huge/...          announces a length of 1.5 GB and sends as fast as the
                     client reads
  /endless/...       sends as fast as the client reads, with no length (the
                     end would be the closed connection)
  /body/<n>/...      answers 200 with exactly <n> bytes

Nothing runs for more than two minutes: a client that never hangs up does
not keep the server's threads for ever.
"""
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
LIMIT_S = 120
BLOCK = b"x" * 65536


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        with open(os.path.join(FOLDER, "requests.log"), "a") as f:
            f.write("%s %s\n" % (self.command, self.path))
        parts = self.path.split("?")[0].split("/")
        mode = parts[1] if len(parts) > 1 else ""
        arg = int(parts[2]) if len(parts) > 2 and parts[2].isdigit() else 0
        start = time.monotonic()
        try:
            if mode == "hang":
                time.sleep(LIMIT_S)
            elif mode == "trickle":
                self.head(50 * 1000)
                while time.monotonic() - start < LIMIT_S:
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(max(arg, 1) / 1000.0)
            elif mode in ("huge", "endless"):
                self.head(1500 * 1000 * 1000 if mode == "huge" else None)
                while time.monotonic() - start < LIMIT_S:
                    self.wfile.write(BLOCK)
            elif mode == "body":
                self.head(arg)
                self.wfile.write(b"y" * arg)
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def head(self, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length is None:
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.flush()

    do_GET = answer
    do_POST = answer


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
