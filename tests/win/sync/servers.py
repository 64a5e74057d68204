"""The servers the sync tests run against, on 127.0.0.1 only: Radicale (the Debian package) in a
temporary folder, with or without a password, and a small stub CalDAV server for the faults a
real server rarely gives. Also the third client: plain HTTP requests made directly to a server."""
import http.client
import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Radicale:
    """Radicale on 127.0.0.1 with its collections in a temporary folder; stopped by stop()."""

    def __init__(self, password=None):
        self.folder = tempfile.mkdtemp(prefix="orv-radicale-")
        self.port = free_port()
        self.user, self.password = "anna", password
        rights = os.path.join(self.folder, "rights")
        with open(rights, "w") as f:
            f.write("[all]\nuser: .*\ncollection: .*\npermissions: RrWw\n")
        auth = "type = none\n"
        if password is not None:
            users = os.path.join(self.folder, "users")
            with open(users, "w") as f:
                f.write(f"anna:{password}\n")
            auth = f"type = htpasswd\nhtpasswd_filename = {users}\nhtpasswd_encryption = plain\n"
        config = os.path.join(self.folder, "config")
        with open(config, "w") as f:
            f.write(f"[server]\nhosts = 127.0.0.1:{self.port}\n[auth]\n{auth}"
                    f"[rights]\ntype = from_file\nfile = {rights}\n"
                    f"[storage]\nfilesystem_folder = {self.folder}/collections\n"
                    "[logging]\nlevel = warning\n")
        self.log = open(os.path.join(self.folder, "log"), "w")
        self.process = subprocess.Popen(["radicale", "--config", config], stdout=self.log,
                                        stderr=subprocess.STDOUT)
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                break
            except OSError:
                if self.process.poll() is not None:
                    raise RuntimeError("radicale did not start: " + open(self.log.name).read())
                time.sleep(0.05)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Client:
    """The third client: writes to the server directly, as a phone does."""

    def __init__(self, port, user=None, password=None):
        self.port = port
        self.headers = {}
        if user is not None:
            import base64
            token = base64.b64encode(f"{user}:{password}".encode()).decode()
            self.headers["Authorization"] = "Basic " + token

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        all_headers = dict(self.headers)
        all_headers.update(headers or {})
        connection.request(method, path, body=body.encode() if isinstance(body, str) else body,
                           headers=all_headers)
        answer = connection.getresponse()
        data = answer.read()
        connection.close()
        return answer.status, answer.getheader("ETag"), data.decode("utf-8", "replace")

    def make_calendar(self, path):
        self.request("MKCOL", path[:path.rstrip("/").rfind("/") + 1])  # the owner's, once
        status, _, body = self.request("MKCALENDAR", path)
        assert status in (201, 200), (status, body)

    def put(self, path, ics, etag=None):
        headers = {"Content-Type": "text/calendar; charset=utf-8"}
        if etag is not None:
            headers["If-Match"] = etag
        status, etag, body = self.request("PUT", path, ics, headers)
        assert status in (201, 204), (status, body)
        return etag

    def get(self, path):
        return self.request("GET", path)

    def delete(self, path):
        status, _, _ = self.request("DELETE", path)
        assert status in (200, 204), status

    def items(self, collection):
        """href -> (etag, calendar data) of every item of the collection."""
        body = ('<?xml version="1.0"?><C:calendar-query xmlns:D="DAV:" '
                'xmlns:C="urn:ietf:params:xml:ns:caldav"><D:prop><D:getetag/><C:calendar-data/>'
                '</D:prop><C:filter><C:comp-filter name="VCALENDAR"/></C:filter>'
                '</C:calendar-query>')
        status, _, text = self.request("REPORT", collection, body,
                                       {"Depth": "1", "Content-Type": "application/xml"})
        assert status == 207, (status, text)
        found = {}
        for response in re.findall(r"<(?:\w+:)?response>(.*?)</(?:\w+:)?response>", text, re.S):
            href = re.search(r"<(?:\w+:)?href>(.*?)</", response, re.S).group(1)
            etag = re.search(r"<(?:\w+:)?getetag>(.*?)</", response, re.S)
            data = re.search(r"<(?:\w+:)?calendar-data[^>]*>(.*?)</", response, re.S)
            if data:
                found[href] = (etag.group(1) if etag else None, unescape(data.group(1)))
        return found


def unescape(text):
    return (text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"')
            .replace("&#13;", "\r").replace("&amp;", "&"))


def event(uid, start, summary, extra=""):
    """A calendar object of one event; `start` a DATE (all-day) or a UTC DATE-TIME."""
    value = f"DTSTART;VALUE=DATE:{start}" if "T" not in start else f"DTSTART:{start}"
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//third client//EN\r\nBEGIN:VEVENT\r\n"
            f"UID:{uid}\r\nDTSTAMP:20260101T000000Z\r\n{value}\r\nSUMMARY:{summary}\r\n{extra}"
            "END:VEVENT\r\nEND:VCALENDAR\r\n")


def summaries(items):
    """The SUMMARY of each item, sorted."""
    found = []
    for _, data in items.values():
        m = re.search(r"^SUMMARY:(.*?)\r?$", data, re.M)
        found.append(m.group(1) if m else None)
    return sorted(found)


class Stub:
    """A small CalDAV server of its own, for faults: no sync token (an ETag listing instead), and
    `fault` one of None, "412" (every write refused), "noetag" (writes answer without an ETag),
    "500" (every request), "slow" (each answer after `delay` seconds), "drop" (the connection
    closed without an answer)."""

    def __init__(self):
        self.items = {}  # href -> (etag, data)
        self.counter = 0
        self.fault = None
        self.delay = 2.0
        self.requests = 0
        self.connections = 0  # TCP connections taken: a client that keeps one alive makes one
        self.before_multiget = None  # called while a multiget waits for its answer
        self.before_write = None  # called as each PUT or DELETE arrives, before it is done
        stub = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                stub.connections += 1

            def answer(self, status, body=b"", headers=None):
                self.send_response(status)
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def handle_one(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length).decode("utf-8") if length else ""
                stub.requests += 1
                if stub.fault == "drop":
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                if stub.fault == "slow":
                    time.sleep(stub.delay)
                if stub.fault == "500":
                    return self.answer(500, b"broken")
                path = urllib.parse.urlparse(self.path).path
                if self.command == "PROPFIND":
                    return self.answer(207, stub.multistatus(
                        [(h, e, None) for h, (e, _) in stub.items.items()]),
                        {"Content-Type": "application/xml"})
                if self.command == "REPORT":
                    if "sync-collection" in body:
                        return self.answer(501, b"no sync tokens here")
                    hrefs = [unescape(h) for h in re.findall(r"<D:href>(.*?)</D:href>", body)]
                    if stub.before_multiget is not None:
                        stub.before_multiget()
                    return self.answer(207, stub.multistatus(
                        [(h, stub.items[h][0], stub.items[h][1]) for h in hrefs
                         if h in stub.items]), {"Content-Type": "application/xml"})
                exists = path in stub.items
                if self.command in ("PUT", "DELETE"):
                    if stub.before_write is not None:
                        stub.before_write()
                    if stub.fault == "412":
                        return self.answer(412)
                    if self.headers.get("If-None-Match") == "*" and exists:
                        return self.answer(412)
                    match = self.headers.get("If-Match")
                    if match is not None and (not exists or stub.items[path][0] != match):
                        return self.answer(412)
                    if self.command == "DELETE":
                        if not exists:
                            return self.answer(404)
                        del stub.items[path]
                        return self.answer(204)
                    stub.counter += 1
                    etag = f'"s{stub.counter}"'
                    stub.items[path] = (etag, body)
                    headers = {} if stub.fault == "noetag" else {"ETag": etag}
                    return self.answer(204 if exists else 201, b"", headers)
                return self.answer(405)

            do_PROPFIND = do_REPORT = do_PUT = do_DELETE = do_GET = handle_one

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                # A client that went away before its answer (one ended on purpose) is no fault.
                if not isinstance(sys.exc_info()[1], ConnectionError):
                    super().handle_error(request, client_address)

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def multistatus(self, entries):
        out = ['<?xml version="1.0"?><D:multistatus xmlns:D="DAV:" '
               'xmlns:C="urn:ietf:params:xml:ns:caldav">']
        for href, etag, data in entries:
            out.append(f"<D:response><D:href>{href}</D:href><D:propstat><D:prop>"
                       f"<D:getetag>{etag}</D:getetag>")
            if data is not None:
                escaped = data.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                out.append(f"<C:calendar-data>{escaped}</C:calendar-data>")
            out.append("</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>")
        out.append("</D:multistatus>")
        return "".join(out).encode()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
