#!/usr/bin/env python3
"""A loopback stand-in for the VirusTotal API of the hash-tool tests.

Usage: vtserver.py <folder>. Listens on 127.0.0.1, port 0, and prints the
port on the first line of its output. A request to /<status>/<name>/... is
answered with that HTTP status and the bytes of <folder>/<name> (no body when
the file does not exist). Every request is recorded in <folder>/requests.log
(method and raw path, one a line) and its body in <folder>/body-<n>.bin.

The name "by-resource" answers a report request like the service: one report
per resource of the query (an object for one, an array for several), taken
from <folder>/res-<resource in lower case> when that file exists, else a
report of a file the service does not know. When <folder>/status-<n> exists,
it holds the status of the n-th request instead of the one in the path.
"""
import json
import os
import sys
from urllib.parse import parse_qs, urlsplit
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
COUNT = [0]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        COUNT[0] += 1
        with open(os.path.join(FOLDER, "body-%d.bin" % COUNT[0]), "wb") as f:
            f.write(body)
        with open(os.path.join(FOLDER, "requests.log"), "a") as f:
            f.write("%s %s %s\n" % (self.command, self.path, self.headers.get("Content-Type") or ""))
        parts = self.path.split("/")
        status = int(parts[1]) if len(parts) > 2 and parts[1].isdigit() else 404
        name = os.path.join(FOLDER, os.path.basename(parts[2])) if len(parts) > 2 else ""
        override = os.path.join(FOLDER, "status-%d" % COUNT[0])
        if os.path.isfile(override):
            with open(override) as f:
                status = int(f.read().strip())
        data = b""
        if len(parts) > 2 and parts[2] == "by-resource":
            data = by_resource(self.path)
        elif name and os.path.isfile(name):
            with open(name, "rb") as f:
                data = f.read()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = answer
    do_POST = answer


def by_resource(path):
    query = parse_qs(urlsplit(path).query)
    resources = [r for r in ",".join(query.get("resource", [])).split(",") if r]
    reports = []
    for r in resources:
        stored = os.path.join(FOLDER, "res-" + os.path.basename(r.lower()))
        if os.path.isfile(stored):
            with open(stored) as f:
                report = json.load(f)
        else:
            report = {"response_code": 0, "verbose_msg": "The requested resource is not among the finished, "
                      "queued or pending scans"}
        report["resource"] = r
        reports.append(report)
    return json.dumps(reports[0] if len(reports) == 1 else reports).encode()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
