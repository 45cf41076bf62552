#!/usr/bin/python3
# A small FTP server of our own for the replies real servers rarely send:
# hostile names in listings, a refused SYST, an odd FEAT, a control
# connection that drops. Plain FTP, passive mode (PASV and EPSV), binary
# transfers; Python's standard library only. Every command received is
# appended to the log file ("PASS <hidden>" for passwords), as ftpserver.py
# does, so a test counts what went over the wire.
#
#   ftpscripted.py SCENARIO.json PORT [--log FILE] [--ready FILE]
#
# PORT 0 lets the system pick a free port; --ready names a file written once
# the server listens, holding "<pid> <port>".
#
# The scenario (every key optional). Strings stand for bytes: each character
# U+0000..U+00FF is one byte, so names may hold any byte (CR, LF, UTF-8 or
# Latin-1 sequences) and are served exactly as given.
#   "user", "password"  the login accepted (any login when "user" is absent)
#   "welcome"           the greeting line (default "220 Scripted FTP server")
#   "syst"              the SYST reply line (default "215 UNIX Type: L8")
#   "feat"              a list of feature lines sent between "211-Features:"
#                       and "211 End", or one reply line (e.g. "500 ...");
#                       default: " EPSV", " PASV", " SIZE" (+ " MLSD" with mlsd)
#   "mlsd"              true: MLSD is answered (default: "500 Unknown command")
#   "tree"              {"/": [entry, ...], "/sub": [...]}: the folders and
#                       their entries, in listing order. An entry is an object:
#       "name"    the entry's name (what CWD, RETR, SIZE, DELE... look for)
#       "data"    the file's content (a file; the default is empty)
#       "size"    the size shown in the generated lines (default: len(data))
#       "dir"     true: a folder (its path joins the tree, empty if absent)
#       "link"    a folder path, absolute or relative to this folder, that
#                 CWD into this name goes to (e.g. "." for "loop -> .")
#       "line"    the LIST line sent verbatim instead of a generated one;
#                 an entry with only "line" is listed and nothing else
#       "mlsd"    the MLSD line sent verbatim instead of a generated one
#       "stall_after"  RETR sends this many bytes of "data", then sends
#                 nothing more (the data connection stays open) until the
#                 client closes it: a download caught in its middle
#   "replies"           {"RETR missing.txt": "550 No such file", "SIZE": ...}:
#                       a reply for the exact command line, else for the verb;
#                       a list of strings is a multi-line reply. It replaces
#                       the command's work (no data connection is used).
#   "links_in_path"     true: CWD through a link keeps the link's name in the
#                       current folder (PWD after "CWD loop" twice is
#                       "/loop/loop", ".." goes back by name), as servers
#                       that do not resolve links show it; by default PWD
#                       names the folder the link leads to
#   "drop_after"        close the control connection, without a reply, when
#                       the N-th command of a connection arrives (before it is
#                       done); "drop_times" connections are dropped (default 1),
#                       so a reconnection then works
import argparse
import json
import os
import posixpath
import socket
import socketserver
import sys
import threading

LOCK = threading.Lock()
STATE = {}


def b(text):
    return text.encode("latin-1")


def norm(path):
    path = posixpath.normpath(path)
    slash = b"/" if isinstance(path, bytes) else "/"
    if path.startswith(slash * 2):
        path = slash + path.lstrip(slash)
    return path


def load(scenario):
    tree = {}
    for folder, entries in scenario.get("tree", {}).items():
        tree[b(norm(folder))] = [dict(e) for e in entries]
    tree.setdefault(b"/", [])
    # Folders named by entries exist even when the scenario lists nothing in them.
    for folder, entries in list(tree.items()):
        for e in entries:
            if e.get("dir") and "name" in e and "link" not in e:
                tree.setdefault(join(folder, b(e["name"])), [])
    return tree


def join(folder, name):
    return folder + name if folder.endswith(b"/") else folder + b"/" + name


def entry_name(e):
    return b(e["name"]) if "name" in e else None


def find(tree, folder, name):
    for e in tree.get(folder, []):
        if entry_name(e) == name:
            return e
    return None


def split(path):
    head, _, tail = path.rpartition(b"/")
    return (head or b"/"), tail


def list_line(e):
    if "line" in e:
        return b(e["line"])
    name = entry_name(e)
    if e.get("dir"):
        return b"drwxr-xr-x    2 ftp      ftp          4096 Jan 01  2020 " + name
    size = e.get("size", len(e.get("data", "")))
    return b"-rw-r--r--    1 ftp      ftp      %12d Jan 01  2020 " % size + name


def mlsd_line(e):
    if "mlsd" in e:
        return b(e["mlsd"])
    if "name" not in e:
        return None
    if e.get("dir"):
        return b"type=dir;modify=20200101000000;UNIX.mode=0755; " + entry_name(e)
    size = e.get("size", len(e.get("data", "")))
    return b"type=file;size=%d;modify=20200101000000;UNIX.mode=0644; " % size + entry_name(e)


class Handler(socketserver.StreamRequestHandler):
    timeout = 60

    def reply(self, text):
        if isinstance(text, list):
            data = b"".join(b(t) + b"\r\n" for t in text)
        else:
            data = (b(text) if isinstance(text, str) else text) + b"\r\n"
        self.wfile.write(data)
        self.wfile.flush()

    def log(self, line):
        path = STATE["log"]
        if not path:
            return
        shown = b"PASS <hidden>" if line[:5].upper() == b"PASS " or line.upper() == b"PASS" else line
        with LOCK:
            with open(path, "ab") as f:
                f.write(shown + b"\n")

    def walk(self, base, arg):
        """The real folder reached from the real folder base through arg,
        following links; None when there is none."""
        tree = STATE["tree"]
        path = b"/" if arg.startswith(b"/") else base
        for part in arg.split(b"/"):
            if part in (b"", b"."):
                continue
            if part == b"..":
                path = split(path)[0]
                continue
            e = find(tree, path, part)
            if e is not None and "link" in e:
                target = b(e["link"])
                path = norm(target if target.startswith(b"/") else join(path, target))
            else:
                path = join(path, part)
            if path not in tree:
                return None
        return path

    def real_cwd(self):
        return self.walk(b"/", self.cwd) if STATE["scenario"].get("links_in_path") else self.cwd

    def resolve(self, arg):
        """(shown path, real folder) a CWD argument leads to; None when none."""
        if STATE["scenario"].get("links_in_path"):
            shown = norm(arg if arg.startswith(b"/") else join(self.cwd, arg))
            real = self.walk(b"/", shown)
            return None if real is None else (shown, real)
        real = self.walk(self.cwd, arg)
        return None if real is None else (real, real)

    def folder(self, arg):
        r = self.resolve(arg) if arg else (self.cwd, self.real_cwd())
        return None if r is None else r[1]

    def file_path(self, arg):
        """(real folder, name) of a file argument; the folder is None when
        it does not exist."""
        head, slash, name = arg.rpartition(b"/")
        if not slash:
            return self.real_cwd(), name
        return self.folder(head or b"/"), name

    def open_data(self):
        if self.pasv is None:
            self.reply("425 Use PASV or EPSV first")
            return None
        listener, self.pasv = self.pasv, None
        listener.settimeout(15)
        try:
            conn, _ = listener.accept()
        except OSError:
            self.reply("425 Cannot open data connection")
            return None
        finally:
            listener.close()
        return conn

    def send_data(self, data, opening, stall_after=None):
        if self.pasv is None:
            self.reply("425 Use PASV or EPSV first")
            return
        self.reply(opening)
        conn = self.open_data()
        if conn is None:
            return
        if stall_after is not None:
            try:
                conn.sendall(data[:stall_after])
                conn.settimeout(120)
                while conn.recv(65536):
                    pass
            except OSError:
                pass
            conn.close()
            self.reply("426 Connection closed; transfer aborted")
            return
        try:
            conn.sendall(data)
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            conn.close()
            self.reply("426 Connection closed; transfer aborted")
            return
        conn.close()
        self.reply("226 Transfer complete")

    def receive_data(self, folder, name):
        if self.pasv is None:
            self.reply("425 Use PASV or EPSV first")
            return
        self.reply("150 Ok to send data")
        conn = self.open_data()
        if conn is None:
            return
        chunks = []
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
        conn.close()
        data = b"".join(chunks).decode("latin-1")
        with LOCK:
            tree = STATE["tree"]
            if folder not in tree:
                self.reply("553 No such directory")
                return
            e = find(tree, folder, name)
            if e is None:
                tree[folder].append({"name": name.decode("latin-1"), "data": data})
            else:
                for key in ("line", "mlsd", "size"):
                    e.pop(key, None)
                e["data"] = data
        self.reply("226 Transfer complete")

    def handle(self):
        self.cwd = b"/"
        self.pasv = None
        self.user = None
        self.logged = False
        self.rnfr = None
        sc = STATE["scenario"]
        self.reply(sc.get("welcome", "220 Scripted FTP server"))
        count = 0
        while True:
            raw = self.rfile.readline(65536)
            if not raw:
                break
            line = raw.rstrip(b"\r\n")
            self.log(line)
            count += 1
            drop = sc.get("drop_after")
            if drop and count >= drop:
                with LOCK:
                    dropping = STATE["dropped"] < sc.get("drop_times", 1)
                    if dropping:
                        STATE["dropped"] += 1
                if dropping:
                    break
            verb, _, arg = line.partition(b" ")
            verb = verb.upper()
            replies = sc.get("replies", {})
            key = line.decode("latin-1")
            if key in replies or verb.decode("latin-1") in replies:
                if self.pasv is not None:
                    self.pasv.close()
                    self.pasv = None
                self.reply(replies.get(key, replies.get(verb.decode("latin-1"))))
                if verb == b"QUIT":
                    break
                continue
            if not self.command(verb, arg):
                break
        if self.pasv is not None:
            self.pasv.close()

    def command(self, verb, arg):
        sc = STATE["scenario"]
        tree = STATE["tree"]
        if verb == b"QUIT":
            self.reply("221 Goodbye")
            return False
        if verb == b"USER":
            self.user = arg
            self.reply("331 Password required")
            return True
        if verb == b"PASS":
            want_user = sc.get("user")
            if want_user is None or (self.user == b(want_user) and arg == b(sc.get("password", ""))):
                self.logged = True
                self.reply("230 Logged in")
            else:
                self.reply("530 Login incorrect")
            return True
        if verb == b"SYST":
            self.reply(sc.get("syst", "215 UNIX Type: L8"))
            return True
        if verb == b"FEAT":
            feat = sc.get("feat")
            if feat is None:
                feat = [" EPSV", " PASV", " SIZE"] + ([" MLSD"] if sc.get("mlsd") else [])
            if isinstance(feat, str):
                self.reply(feat)
            else:
                self.reply(["211-Features:"] + feat + ["211 End"])
            return True
        if not self.logged:
            self.reply("530 Please login with USER and PASS")
            return True
        # Transfers run outside the lock, so a second login is never held up.
        with LOCK:
            result = self.logged_in_command(verb, arg, sc, tree)
        if isinstance(result, tuple):
            if result[0] == "send":
                self.send_data(result[1], result[2], result[3] if len(result) > 3 else None)
            else:
                self.receive_data(result[1], result[2])
            return True
        return result

    def logged_in_command(self, verb, arg, sc, tree):
        if verb == b"NOOP":
            self.reply("200 NOOP ok")
        elif verb == b"PWD" or verb == b"XPWD":
            self.reply(b'257 "' + self.cwd.replace(b'"', b'""') + b'" is the current directory')
        elif verb in (b"CWD", b"XCWD", b"CDUP"):
            path = self.resolve(b".." if verb == b"CDUP" else arg)
            if path is None:
                self.reply("550 No such directory")
            else:
                self.cwd = path[0]
                self.reply("250 Directory changed")
        elif verb == b"TYPE":
            self.reply("200 Type set")
        elif verb in (b"MODE", b"STRU", b"OPTS"):
            self.reply("200 OK")
        elif verb == b"ALLO":
            self.reply("202 No storage allocation necessary")
        elif verb == b"PASV" or verb == b"EPSV":
            if self.pasv is not None:
                self.pasv.close()
            self.pasv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.pasv.bind(("127.0.0.1", 0))
            self.pasv.listen(1)
            port = self.pasv.getsockname()[1]
            if verb == b"PASV":
                self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
            else:
                self.reply("229 Entering Extended Passive Mode (|||%d|)" % port)
        elif verb in (b"LIST", b"NLST", b"MLSD"):
            if verb == b"MLSD" and not sc.get("mlsd"):
                self.reply("500 Unknown command")
                return True
            # Options such as "-la" are no folder.
            target = arg if arg and not arg.startswith(b"-") else b""
            folder = self.folder(target)
            if folder is None:
                self.reply("550 No such directory")
                return True
            entries = tree.get(folder, [])
            if verb == b"LIST":
                lines = [list_line(e) for e in entries]
            elif verb == b"NLST":
                lines = [entry_name(e) for e in entries if "name" in e]
            else:
                lines = [m for m in (mlsd_line(e) for e in entries) if m is not None]
            return ("send", b"".join(line + b"\r\n" for line in lines), "150 Here comes the listing")
        elif verb == b"RETR":
            e = find(tree, *self.file_path(arg))
            if e is None or e.get("dir") or "name" not in e:
                self.reply("550 No such file")
                return True
            return ("send", b(e.get("data", "")), "150 Opening BINARY mode data connection", e.get("stall_after"))
        elif verb == b"STOR":
            folder, name = self.file_path(arg)
            if folder not in tree:
                self.reply("553 No such directory")
                return True
            return ("recv", folder, name)
        elif verb == b"SIZE":
            e = find(tree, *self.file_path(arg))
            if e is None or e.get("dir"):
                self.reply("550 Could not get file size")
            else:
                self.reply("213 %d" % e.get("size", len(e.get("data", ""))))
        elif verb == b"MDTM":
            e = find(tree, *self.file_path(arg))
            self.reply("550 No such file" if e is None else "213 20200101000000")
        elif verb == b"DELE":
            folder, name = self.file_path(arg)
            e = find(tree, folder, name)
            if e is None or e.get("dir"):
                self.reply("550 Delete operation failed")
            else:
                tree[folder].remove(e)
                self.reply("250 Delete operation successful")
        elif verb == b"MKD":
            folder, name = self.file_path(arg)
            if folder not in tree or find(tree, folder, name) is not None:
                self.reply("550 Create directory operation failed")
            else:
                tree[folder].append({"name": name.decode("latin-1"), "dir": True})
                tree[join(folder, name)] = []
                self.reply(b'257 "' + join(folder, name) + b'" created')
        elif verb == b"RMD":
            folder, name = self.file_path(arg)
            e = find(tree, folder, name)
            path = join(folder, name)
            if e is None or not e.get("dir") or tree.get(path):
                self.reply("550 Remove directory operation failed")
            else:
                tree[folder].remove(e)
                tree.pop(path, None)
                self.reply("250 Remove directory operation successful")
        elif verb == b"RNFR":
            folder, name = self.file_path(arg)
            if find(tree, folder, name) is None:
                self.reply("550 RNFR command failed")
            else:
                self.rnfr = (folder, name)
                self.reply("350 Ready for RNTO")
        elif verb == b"RNTO":
            if self.rnfr is None:
                self.reply("503 RNFR required first")
                return True
            (ofolder, oname), self.rnfr = self.rnfr, None
            folder, name = self.file_path(arg)
            e = find(tree, ofolder, oname)
            if e is None or folder not in tree or find(tree, folder, name) is not None:
                self.reply("550 Rename failed")
                return True
            tree[ofolder].remove(e)
            e["name"] = name.decode("latin-1")
            e.pop("line", None)
            e.pop("mlsd", None)
            tree[folder].append(e)
            if e.get("dir"):
                old, new = join(ofolder, oname), join(folder, name)
                for key in [k for k in tree if k == old or k.startswith(old + b"/")]:
                    tree[new + key[len(old):]] = tree.pop(key)
            self.reply("250 Rename successful")
        elif verb == b"ABOR":
            self.reply("226 No transfer to abort")
        elif verb == b"REST":
            self.reply("502 Command not implemented")
        else:
            self.reply("500 Unknown command")
        return True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("scenario")
    p.add_argument("port", type=int)
    p.add_argument("--log")
    p.add_argument("--ready")
    a = p.parse_args()

    with open(a.scenario, encoding="utf-8") as f:
        scenario = json.load(f)
    STATE.update(scenario=scenario, tree=load(scenario), log=a.log, dropped=0)

    server = Server(("127.0.0.1", a.port), Handler)
    if a.ready:
        tmp = a.ready + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d %d" % (os.getpid(), server.server_address[1]))
        os.replace(tmp, a.ready)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
