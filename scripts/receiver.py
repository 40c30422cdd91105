#!/usr/bin/env python3
"""A reference receiving server for Supportal's uploads, for tests and the demonstration.

It accepts what the support servlet accepts: POST "/SupportalServlet" with the headers
Username, Password and Entity and a multipart/form-data body whose one part "file" is a tar
archive of type application/tar, and answers 200 with "OK\\r\\n". Each request gets a folder
of its own under the store folder:

  head.bin       the request line and headers as received, the Password value masked with '*'
  part-head.bin  the body from its first delimiter through the blank line that ends the part's
                 head, byte for byte; part-tail.bin: the body after the part's data
  archive.tar    the part's data (left out with --digest-only, which keeps only its MD5)
  receipt.json   what was received: user name, location code, sizes, MD5 and SHA-256, the
                 archive's members; never the password (only its length, and whether it
                 matched --password-sha256)
  files/         the members extracted safely: plain names, regular files, nothing outside

The multipart body is parsed here, as a stream, without Python's email package (whose parser
drops the backslashes of a Windows path in a filename). Options make the server answer
otherwise, for tests: a status, a reply, chunked, no length, a redirect, a reset or a stall.
Standard library only; listens on 127.0.0.1 only.
"""

import argparse
import hashlib
import http
import json
import os
import re
import socket
import socketserver
import ssl
import struct
import sys
import tarfile
import threading
import time

SERVLET_PATH = "/SupportalServlet"
MAX_HEAD_BYTES = 64 * 1024
CHUNK = 256 * 1024


class BadRequest(Exception):
    """A request the servlet would refuse: the status to answer and why."""

    def __init__(self, status, reason):
        super().__init__(reason)
        self.status = status
        self.reason = reason


class Stop(Exception):
    """The connection ends without an answer (a reset, a stall, the peer went away)."""


# ---- Multipart/form-data, parsed as a stream --------------------------------------------------

class MultipartParser:
    """Splits a multipart body fed in pieces into parts. For each part it keeps the raw head
    bytes (from its delimiter through the blank line), the parsed head fields, and the data,
    which goes to sink_for(part) as it arrives (never held whole in memory)."""

    def __init__(self, boundary, sink_for, md5_only=False):
        self.md5_only = md5_only
        self.delimiter = b"--" + boundary
        self.inner = b"\r\n" + self.delimiter
        self.sink_for = sink_for
        self.state = "preamble"
        self.pending = b""
        self.parts = []
        self.part = None
        self.sink = None
        self.tail = b""          # raw bytes from the last part's end through the end
        self.preamble = 0

    def feed(self, data):
        self.pending += data
        while True:
            if self.state == "preamble":
                if not self._preamble():
                    return
            elif self.state == "head":
                if not self._head():
                    return
            elif self.state == "data":
                if not self._data():
                    return
            elif self.state == "after":
                if not self._after():
                    return
            else:  # epilogue: kept as part of the tail
                self.tail += self.pending
                self.pending = b""
                return

    def _preamble(self):
        # The first delimiter starts the body or follows a line break of a preamble.
        if self.pending.startswith(self.delimiter):
            at = 0
        else:
            found = self.pending.find(self.inner)
            if found < 0:
                keep = len(self.inner) - 1
                self.preamble += max(0, len(self.pending) - keep)
                self.pending = self.pending[-keep:] if len(self.pending) > keep else self.pending
                return False
            at = found + 2
        self.preamble += at
        self.pending = self.pending[at:]
        self.state = "head"
        return True

    def _head(self):
        end = self.pending.find(b"\r\n\r\n")
        if end < 0:
            if len(self.pending) > MAX_HEAD_BYTES:
                raise BadRequest(400, "part head too long")
            return False
        raw = self.pending[:end + 4]
        self.pending = self.pending[end + 4:]
        first, *lines = raw[:-4].split(b"\r\n")
        rest = first[len(self.delimiter):]
        if not first.startswith(self.delimiter) or rest.strip(b" \t"):
            raise BadRequest(400, "malformed delimiter line")
        self.part = {"raw_head": raw, "fields": parse_part_fields(lines), "size": 0,
                     "md5": hashlib.md5(), "sha256": None if self.md5_only else hashlib.sha256()}
        self.parts.append(self.part)
        self.sink = self.sink_for(self.part)
        self.state = "data"
        return True

    def _emit(self, data):
        if data:
            self.part["size"] += len(data)
            self.part["md5"].update(data)
            if self.part["sha256"]:
                self.part["sha256"].update(data)
            if self.sink:
                self.sink.write(data)

    def _data(self):
        found = self.pending.find(self.inner)
        if found < 0:
            keep = len(self.inner) - 1
            if len(self.pending) > keep:
                self._emit(self.pending[:-keep])
                self.pending = self.pending[-keep:]
            return False
        self._emit(self.pending[:found])
        self.tail = self.pending[found:found + len(self.inner)]
        self.pending = self.pending[found + len(self.inner):]
        if self.sink:
            self.sink.close()
            self.sink = None
        self.state = "after"
        return True

    def _after(self):
        if len(self.pending) < 2:
            return False
        if self.pending.startswith(b"--"):
            self.state = "epilogue"
            return True
        # Another part: transport padding, then a line break, then its head.
        end = self.pending.find(b"\r\n")
        if end < 0:
            return False
        if self.pending[:end].strip(b" \t"):
            raise BadRequest(400, "malformed delimiter line")
        self.pending = self.delimiter + self.pending
        self.tail = b""
        self.state = "head"
        return True

    def finish(self):
        if self.state != "epilogue":
            raise BadRequest(400, "body ends before the closing delimiter (%s)" % self.state)
        self.tail += self.pending
        self.pending = b""


def parse_part_fields(lines):
    """The part's header fields by lower-case name: value as text (Latin-1, unchanged)."""
    fields = {}
    for line in lines:
        name, colon, value = line.partition(b":")
        if not colon:
            raise BadRequest(400, "malformed part header line")
        fields[name.strip().decode("latin-1").lower()] = value.strip().decode("latin-1")
    return fields


def disposition_parameters(value):
    """Content-Disposition parameters. A quoted value is taken literally up to the next quote:
    browsers and this program do not escape the backslashes of a Windows path."""
    kind, _, rest = value.partition(";")
    params = {}
    for match in re.finditer(r'\s*([^=;\s]+)\s*=\s*("([^"]*)"|[^;]*)\s*;?', rest):
        params[match.group(1).lower()] = match.group(3) if match.group(3) is not None \
            else match.group(2).strip()
    return kind.strip().lower(), params


# ---- Reading a request -------------------------------------------------------------------------

class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def read_head(self):
        while b"\r\n\r\n" not in self.buffer:
            if len(self.buffer) > MAX_HEAD_BYTES:
                raise BadRequest(431, "request head too long")
            data = self.sock.recv(65536)
            if not data:
                if self.buffer:
                    raise Stop("peer closed inside the request head")
                return None
            self.buffer += data
        end = self.buffer.index(b"\r\n\r\n") + 4
        head, self.buffer = self.buffer[:end], self.buffer[end:]
        return head

    def recv(self, limit):
        if self.buffer:
            data, self.buffer = self.buffer[:limit], self.buffer[limit:]
            return data
        return self.sock.recv(min(limit, CHUNK))

    def read_exact(self, count):
        data = b""
        while len(data) < count:
            more = self.recv(count - len(data))
            if not more:
                raise Stop("peer closed inside the body")
            data += more
        return data

    def read_line(self):
        line = b""
        while not line.endswith(b"\r\n"):
            line += self.read_exact(1)
            if len(line) > 1024:
                raise BadRequest(400, "chunk size line too long")
        return line


def parse_head(head):
    """(method, target, version, [(name, value)...]) of a raw request head."""
    lines = head[:-4].split(b"\r\n")
    parts = lines[0].decode("latin-1").split(" ")
    if len(parts) != 3:
        raise BadRequest(400, "malformed request line")
    headers = []
    for line in lines[1:]:
        name, colon, value = line.partition(b":")
        if not colon:
            raise BadRequest(400, "malformed header line")
        headers.append((name.decode("latin-1"), value.strip().decode("latin-1")))
    return parts[0], parts[1], parts[2], headers


def header(headers, name):
    for key, value in headers:
        if key.lower() == name.lower():
            return value
    return None


def mask_password(head):
    """The head with the Password header's value replaced by as many '*'."""
    return re.sub(rb"(?im)^(password[ \t]*:[ \t]*)([^\r\n]*)",
                  lambda m: m.group(1) + b"*" * len(m.group(2)), head)


# ---- The server ------------------------------------------------------------------------------

class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        options = self.server.options
        sock = self.request
        if self.server.tls:
            try:
                sock = self.server.tls.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError) as error:
                self.server.log("tls handshake failed: %s" % error)
                return
        connection = Connection(sock)
        try:
            while self.one_request(connection, options):
                pass
        except (Stop, ConnectionError, ssl.SSLError, OSError) as error:
            self.server.log("connection ended: %s" % error)
        finally:
            try:
                sock.close()
            except OSError:
                pass

    def one_request(self, connection, options):
        """Handles one request; False when the connection is to end."""
        head = connection.read_head()
        if head is None:
            return False
        folder = self.server.new_folder()
        receipt = {"accepted": False}
        with open(os.path.join(folder, "head.bin"), "wb") as f:
            f.write(mask_password(head))
        try:
            method, target, version, headers = parse_head(head)
            receipt.update(method=method, path=target, version=version,
                           headers=[[k, "*" * len(v) if k.lower() == "password" else v]
                                    for k, v in headers])
            if header(headers, "Expect") and header(headers, "Expect").lower() == "100-continue":
                connection.sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.read_upload(connection, folder, method, target, headers, receipt, options)
        except BadRequest as bad:
            receipt["refused"] = bad.reason
            self.server.log("refused: %s" % bad.reason)
            write_receipt(folder, receipt)
            self.answer(connection, bad.status, bad.reason + "\r\n", close=True)
            return False
        except Stop as stop:
            receipt["ended"] = str(stop)
            write_receipt(folder, receipt)
            raise
        receipt["accepted"] = True
        self.server.log("upload %s: %s bytes from %r" % (os.path.basename(folder),
                                                        receipt["part"]["size"],
                                                        receipt["username"]))
        write_receipt(folder, receipt)
        if options.stall_reply and self.server.take_stall():
            self.stall(connection, options)
        close = (options.no_length or options.reply_length is not None
                 or (header(headers, "Connection") or "").lower() == "close"
                 or version == "HTTP/1.0")
        if options.redirect:
            status = options.status if 300 <= options.status < 400 else 302
            self.answer(connection, status, "Moved\r\n", close,
                        extra=[("Location", options.redirect)])
        else:
            self.answer(connection, options.status, options.reply, close)
        return not close

    def read_upload(self, connection, folder, method, target, headers, receipt, options):
        if method != "POST":
            raise BadRequest(405, "only POST is accepted")
        if target.split("?")[0] != SERVLET_PATH:
            raise BadRequest(404, "no servlet at " + target)
        username, password, entity = (header(headers, n) for n in ("Username", "Password", "Entity"))
        receipt.update(username=username, location=entity,
                       password_length=None if password is None else len(password))
        length = header(headers, "Content-Length")
        coding = header(headers, "Transfer-Encoding")
        receipt.update(content_length=None if length is None else int(length),
                       transfer_encoding=coding)
        content_type = header(headers, "Content-Type") or ""
        match = re.match(r'\s*multipart/form-data\s*;\s*boundary=("?)([^";]+)\1\s*$',
                         content_type, re.I)
        if not match:
            raise BadRequest(415, "not multipart/form-data with a boundary")
        boundary = match.group(2).encode("latin-1")
        receipt["boundary"] = match.group(2)

        store = not options.digest_only

        def sink_for(part):
            if store and not any(p is not part and p.get("stored") for p in parser.parts):
                part["stored"] = True
                return open(os.path.join(folder, "archive.tar"), "wb")
            return None

        parser = MultipartParser(boundary, sink_for, md5_only=not store)
        received = 0
        if coding and coding.lower() == "chunked":
            while True:
                size = int(connection.read_line().split(b";")[0].strip(), 16)
                if size == 0:
                    while connection.read_line() != b"\r\n":
                        pass
                    break
                received = self.take(connection, parser, size, received, options)
                if connection.read_exact(2) != b"\r\n":
                    raise BadRequest(400, "malformed chunk")
        elif length is not None:
            received = self.take(connection, parser, int(length), received, options)
        else:
            raise BadRequest(411, "no Content-Length")
        receipt["body_length"] = received
        parser.finish()
        with open(os.path.join(folder, "part-head.bin"), "wb") as f:
            f.write(parser.parts[0]["raw_head"] if parser.parts else b"")
        with open(os.path.join(folder, "part-tail.bin"), "wb") as f:
            f.write(parser.tail)

        receipt["parts"] = [describe_part(p) for p in parser.parts]
        receipt["preamble_length"] = parser.preamble
        if not username or password is None or not entity:
            raise BadRequest(401, "the Username, Password and Entity headers are required")
        if options.password_sha256 and \
                hashlib.sha256(password.encode("latin-1")).hexdigest() != options.password_sha256:
            raise BadRequest(401, "wrong password")
        receipt["password_checked"] = bool(options.password_sha256)
        files = [p for p in parser.parts
                 if disposition_parameters(p["fields"].get("content-disposition", ""))[1]
                 .get("name") == "file"]
        if len(parser.parts) != 1 or len(files) != 1:
            raise BadRequest(400, "expected one part named \"file\"")
        part = receipt["part"] = receipt["parts"][0]
        if part["content_type"] != "application/tar":
            raise BadRequest(415, "the part is not application/tar")
        if part["declared_length"] is not None and part["declared_length"] != part["size"]:
            raise BadRequest(400, "the part's Content-Length differs from its data")
        if store:
            receipt["members"], receipt["extracted"], receipt["skipped"] = \
                extract(os.path.join(folder, "archive.tar"), os.path.join(folder, "files"))

    def take(self, connection, parser, count, received, options):
        """Reads `count` body bytes into the parser; resets or stalls where asked."""
        while count > 0:
            if options.reset_after is not None and received >= options.reset_after:
                self.reset(connection)
            if options.stall_after is not None and received >= options.stall_after:
                self.stall(connection, options)
            limit = count
            for mark in (options.reset_after, options.stall_after):
                if mark is not None and mark > received:
                    limit = min(limit, mark - received)
            data = connection.recv(limit)
            if not data:
                raise Stop("peer closed inside the body")
            parser.feed(data)
            received += len(data)
            count -= len(data)
        return received

    def reset(self, connection):
        self.server.log("resetting the connection")
        raw = connection.sock
        try:
            raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        raw.close()
        raise Stop("reset by the server")

    def stall(self, connection, options):
        self.server.log("stalling for %s s" % options.stall_seconds)
        deadline = time.monotonic() + options.stall_seconds
        while time.monotonic() < deadline:
            time.sleep(0.1)
        raise Stop("stalled")

    def answer(self, connection, status, body, close, extra=()):
        options = self.server.options
        data = body.encode("latin-1")
        try:
            phrase = http.HTTPStatus(status).phrase
        except ValueError:
            phrase = "Status"
        lines = ["HTTP/1.1 %d %s" % (status, phrase), "Content-Type: %s" % options.reply_type]
        lines += ["%s: %s" % pair for pair in extra]
        if options.chunked:
            lines.append("Transfer-Encoding: chunked")
            payload = (b"%x\r\n%s\r\n" % (len(data), data) if data else b"") + b"0\r\n\r\n"
        else:
            if options.reply_length is not None:
                lines.append("Content-Length: %s" % options.reply_length)
                close = True
            elif not options.no_length:
                lines.append("Content-Length: %d" % len(data))
            payload = data
        if close:
            lines.append("Connection: close")
        connection.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + payload)


def describe_part(part):
    disposition = part["fields"].get("content-disposition", "")
    kind, params = disposition_parameters(disposition)
    declared = part["fields"].get("content-length")
    return {"disposition": kind, "name": params.get("name"), "filename": params.get("filename"),
            "content_type": part["fields"].get("content-type"),
            "declared_length": int(declared) if declared and declared.isdigit() else None,
            "size": part["size"], "md5": part["md5"].hexdigest(),
            "sha256": part["sha256"].hexdigest() if part["sha256"] else None}


def extract(archive, target):
    """Lists the archive's members and extracts the regular files with plain names into
    `target`; returns (members, extracted names, skipped [name, why])."""
    members, extracted, skipped = [], [], []
    os.makedirs(target, exist_ok=True)
    try:
        with tarfile.open(archive, "r:") as tar:
            for info in tar:
                members.append({"name": info.name, "size": info.size, "mtime": info.mtime,
                                "mode": info.mode, "type": info.type.decode("latin-1"),
                                "uname": info.uname, "gname": info.gname})
                name = info.name
                if not info.isreg():
                    skipped.append([name, "not a regular file"])
                elif (not name or name in (".", "..") or "/" in name or "\\" in name
                      or "\0" in name or ":" in name):
                    skipped.append([name, "not a plain name"])
                else:
                    path = os.path.join(target, name)
                    if os.path.dirname(os.path.abspath(path)) != os.path.abspath(target):
                        skipped.append([name, "outside the folder"])
                        continue
                    try:
                        with tar.extractfile(info) as source, open(path, "xb") as out:
                            while True:
                                data = source.read(CHUNK)
                                if not data:
                                    break
                                out.write(data)
                        extracted.append(name)
                    except FileExistsError:
                        skipped.append([name, "a member of that name came before"])
    except tarfile.TarError as error:
        skipped.append(["", "unreadable archive: %s" % error])
    return members, extracted, skipped


def write_receipt(folder, receipt):
    path = os.path.join(folder, "receipt.json")
    with open(path + ".tmp", "w") as f:
        json.dump(receipt, f, indent=1, sort_keys=True)
    os.replace(path + ".tmp", path)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, options):
        self.options = options
        self.tls = None
        if options.cert:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(options.cert, options.key)
        self.count = 0
        self.stalls = 0
        self.lock = threading.Lock()
        os.makedirs(options.store, exist_ok=True)
        super().__init__(("127.0.0.1", options.port), Handler)

    def take_stall(self):
        """Whether this request's answer is to stall (--stall-count limits how many do)."""
        with self.lock:
            self.stalls += 1
            return self.options.stall_count <= 0 or self.stalls <= self.options.stall_count

    def new_folder(self):
        with self.lock:
            self.count += 1
            folder = os.path.join(self.options.store, "upload-%04d" % self.count)
        os.makedirs(folder, exist_ok=True)
        return folder

    def log(self, text):
        print(time.strftime("%H:%M:%S"), text, flush=True)


def write_atomically(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: any free one)")
    parser.add_argument("--port-file", help="write the port listened on to this file")
    parser.add_argument("--pid-file", help="write the process id to this file")
    parser.add_argument("--store", default="received", help="folder for the uploads")
    parser.add_argument("--digest-only", action="store_true",
                        help="keep only the part's MD5, not its data (for large uploads)")
    parser.add_argument("--password-sha256",
                        help="answer 401 unless the password's SHA-256 is this (hex)")
    parser.add_argument("--status", type=int, default=200, help="status of the answer")
    parser.add_argument("--reply", default="OK\\r\\n",
                        help="reply body, with \\r, \\n and \\xNN escapes (default OK\\r\\n)")
    parser.add_argument("--reply-type", default="text/plain", help="reply content type")
    parser.add_argument("--chunked", action="store_true", help="send the reply chunked")
    parser.add_argument("--no-length", action="store_true",
                        help="send the reply without a length and close the connection")
    parser.add_argument("--reply-length", metavar="TEXT",
                        help="announce this Content-Length, whatever the reply's length, and close")
    parser.add_argument("--redirect", metavar="URL", help="answer with a redirect to URL")
    parser.add_argument("--reset-after", type=int, metavar="BYTES",
                        help="reset the connection after this many body bytes")
    parser.add_argument("--stall-after", type=int, metavar="BYTES",
                        help="stop reading after this many body bytes")
    parser.add_argument("--stall-reply", action="store_true",
                        help="read the whole request but do not answer")
    parser.add_argument("--stall-count", type=int, default=0, metavar="N",
                        help="with --stall-reply, stall only the first N answers (0: every one)")
    parser.add_argument("--stall-seconds", type=float, default=60,
                        help="how long a stall holds the connection")
    parser.add_argument("--cert", help="serve HTTPS with this PEM certificate (chain)")
    parser.add_argument("--key", help="the certificate's PEM private key")
    parser.add_argument("--lifetime", type=float, default=0,
                        help="exit after this many seconds (0: run until stopped)")
    options = parser.parse_args()
    options.reply = options.reply.encode("latin-1").decode("unicode_escape")
    if options.cert and not options.key:
        parser.error("--cert needs --key")

    server = Server(options)
    port = server.server_address[1]
    if options.pid_file:
        write_atomically(options.pid_file, "%d\n" % os.getpid())
    if options.port_file:
        write_atomically(options.port_file, "%d\n" % port)
    server.log("listening on 127.0.0.1:%d (%s), storing into %s"
               % (port, "https" if options.cert else "http", options.store))
    if options.lifetime > 0:
        timer = threading.Timer(options.lifetime, lambda: os._exit(0))
        timer.daemon = True
        timer.start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
