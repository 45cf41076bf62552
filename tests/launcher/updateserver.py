#!/usr/bin/env python3
# Loopback HTTP server for the update-check tests. Serves files of a folder;
# "/status/<code>" answers that code with a small body, "/hang" accepts the
# request and never answers. Prints the port on its first line once it listens.
import http.server
import os
import sys
import threading
import time

root = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/hang":
            time.sleep(3600)
            return
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            body = b"<html>error</html>"
            self.send_response(code)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        name = os.path.join(root, os.path.basename(path))
        if not os.path.isfile(name):
            self.send_error(404)
            return
        with open(name, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
