"""The servers the sync tests run against, on 127.0.0.x only: Radicale and Xandikos (the Debian
packages) in a temporary folder, Radicale with or without a password, and a small stub CalDAV
server for the faults and hostile answers a real server rarely gives. Also the third client: plain
HTTP requests made directly to a server."""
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


def wait_for(process, port, log):
    for _ in range(400):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            if process.poll() is not None:
                raise RuntimeError("the server did not start: " + open(log.name).read())
            time.sleep(0.05)
    raise RuntimeError("the server did not answer: " + open(log.name).read())


def stop_process(process, log, folder):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
    log.close()
    shutil.rmtree(folder, ignore_errors=True)


class Radicale:
    """Radicale on 127.0.0.1 with its collections in a temporary folder; stopped by stop()."""
    name = "radicale"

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
        wait_for(self.process, self.port, self.log)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        stop_process(self.process, self.log, self.folder)


class Xandikos:
    """Xandikos on 127.0.0.1 with its collections in a temporary folder (no password: it keeps
    none); stopped by stop(). Its sync token is a hash of the collection's contents."""
    name = "xandikos"

    def __init__(self, password=None):
        assert password is None, "xandikos keeps no passwords"
        self.folder = tempfile.mkdtemp(prefix="orv-xandikos-")
        self.port = free_port()
        self.log = open(os.path.join(self.folder, "log"), "w")
        self.process = subprocess.Popen(
            ["xandikos", "-d", os.path.join(self.folder, "data"), "-l", "127.0.0.1", "-p",
             str(self.port), "--autocreate"], stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(self.process, self.port, self.log)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        stop_process(self.process, self.log, self.folder)


SERVERS = {"radicale": Radicale, "xandikos": Xandikos}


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
    """A small CalDAV server of its own, for faults and for hostile answers. Its multistatus answers
    are written as real servers write theirs, in the `style` chosen, and the client reads them with
    its real XML reader. By default it keeps no sync token (an ETag listing instead).

    `fault`: None, "412" (every write refused), "noetag" (writes answer without an ETag), "500"
    (every request), "slow" (each answer after `delay` seconds), "drop" (the connection closed
    without an answer).
    `style`: "prefixed" (D: and C:), "default" (DAV: the default namespace), "odd" (other
    prefixes, and a decoy getetag in another namespace), "propstat404" (each response's first
    propstat a 404 of another property), "padded" (statuses with a line break and indentation),
    "entities" (calendar data written with character references).
    `tokens`: keep sync tokens; `refuse_token`: 403 for any token given; `truncate`: a full
    listing names half the items and a 507 for the collection.
    `hrefs`: "path", "absolute" (this origin), or an origin to name every item on instead.
    `redirect`: (status, origin) every request is sent on to; `moved`: (status, old, new) a path
    prefix sent on to another on this origin.
    `password`: the one Basic authentication must carry (user anna), else 401.
    Every request is kept in `log` as (method, path, Authorization header)."""

    def __init__(self, host="127.0.0.1", tls=False):
        self.items = {}  # path -> (etag, data)
        self.counter = 0
        self.fault = None
        self.delay = 2.0
        self.requests = 0
        self.connections = 0  # TCP connections taken: a client that keeps one alive makes one
        self.before_multiget = None  # called while a multiget waits for its answer
        self.before_write = None  # called as each PUT or DELETE arrives, before it is done
        self.style = "prefixed"
        self.tokens = False
        self.refuse_token = False
        self.truncate = False
        self.hrefs = "path"
        self.redirect = None
        self.moved = None
        self.password = None
        self.log = []
        self.version = 0
        self.changed = {}  # path -> version of its last change (a deletion too)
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
                path = urllib.parse.urlparse(self.path).path
                stub.log.append((self.command, path, self.headers.get("Authorization")))
                if stub.fault == "drop":
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                if stub.fault == "slow":
                    time.sleep(stub.delay)
                if stub.fault == "500":
                    return self.answer(500, b"broken")
                if stub.redirect is not None:
                    status, origin = stub.redirect
                    return self.answer(status, b"", {"Location": origin + self.path})
                if stub.moved is not None and path.startswith(stub.moved[1]):
                    status, old, new = stub.moved
                    return self.answer(status, b"", {"Location": new + path[len(old):]})
                if stub.password is not None:
                    import base64
                    good = "Basic " + base64.b64encode(f"anna:{stub.password}".encode()).decode()
                    if self.headers.get("Authorization") != good:
                        return self.answer(401, b"", {"WWW-Authenticate": 'Basic realm="stub"'})
                xml = {"Content-Type": "application/xml; charset=utf-8"}
                if self.command == "PROPFIND":
                    return self.answer(207, stub.listing(None), xml)
                if self.command == "REPORT":
                    if "sync-collection" in body:
                        if not stub.tokens:
                            return self.answer(501, b"no sync tokens here")
                        token = re.search(r"<D:sync-token>(.*?)</D:sync-token>", body).group(1)
                        if token and (stub.refuse_token or not token.startswith("http://stub/")):
                            return self.answer(403, b'<?xml version="1.0"?><D:error xmlns:D="DAV:">'
                                               b'<D:valid-sync-token/></D:error>', xml)
                        since = int(token.rsplit("/", 1)[1]) if token else None
                        return self.answer(207, stub.listing(since), xml)
                    paths = [urllib.parse.urlparse(unescape(h)).path
                             for h in re.findall(r"<D:href>(.*?)</D:href>", body)]
                    if stub.before_multiget is not None:
                        stub.before_multiget()
                    return self.answer(207, stub.multistatus(
                        [(p, stub.items[p][0], stub.items[p][1]) for p in paths
                         if p in stub.items]), xml)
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
                        stub.delete(path)
                        return self.answer(204)
                    etag = stub.put(path, body)
                    headers = {} if stub.fault == "noetag" else {"ETag": etag}
                    return self.answer(204 if exists else 201, b"", headers)
                return self.answer(405)

            do_PROPFIND = do_REPORT = do_PUT = do_DELETE = do_GET = handle_one

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                # A client that went away before its answer (one ended on purpose) is no fault.
                if not isinstance(sys.exc_info()[1], ConnectionError):
                    super().handle_error(request, client_address)

        self.server = Server((host, 0), Handler)
        self.scheme = "http"
        if tls:
            # A certificate no authority signed (made for these tests, for 127.0.0.1 alone).
            import ssl
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                 "self-signed.pem"))
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
            self.scheme = "https"
        self.host = host
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def put(self, path, data):
        """Stores an item as a client's write does; its new ETag."""
        self.counter += 1
        etag = f'"s{self.counter}"'
        self.items[path] = (etag, data)
        self.version += 1
        self.changed[path] = self.version
        return etag

    def delete(self, path):
        del self.items[path]
        self.version += 1
        self.changed[path] = self.version

    def href(self, path):
        if self.hrefs == "path":
            return path
        if self.hrefs == "absolute":
            return self.url(path)
        return self.hrefs + path

    def listing(self, since):
        """Every item (since None), or what changed since the version given."""
        if since is None:
            entries = [(p, e, None) for p, (e, _) in sorted(self.items.items())]
            truncated = self.truncate
            if truncated:
                entries = entries[:len(entries) // 2]
        else:
            entries = [(p, self.items[p][0] if p in self.items else None, None)
                       for p, v in sorted(self.changed.items()) if v > since]
            truncated = False
        token = f"http://stub/sync/{self.version}" if self.tokens else None
        return self.multistatus(entries, token, truncated)

    def multistatus(self, entries, token=None, truncated=False):
        """A multistatus of (path, etag or None for a 404, data or None), written in the style."""
        style = self.style
        if style == "default":
            d, c = "", "C:"
            out = ['<?xml version="1.0" encoding="utf-8"?>\n<multistatus xmlns="DAV:" '
                   'xmlns:C="urn:ietf:params:xml:ns:caldav">']
        elif style == "odd":
            d, c = "lp1:", "cal:"
            out = ['<?xml version="1.0"?>\n<lp1:multistatus xmlns:lp1="DAV:" '
                   'xmlns:cal="urn:ietf:params:xml:ns:caldav" xmlns:D="urn:x-not-dav">']
        else:
            d, c = "D:", "C:"
            out = ['<?xml version="1.0" encoding="utf-8"?>\n<D:multistatus xmlns:D="DAV:" '
                   'xmlns:C="urn:ietf:params:xml:ns:caldav">']

        def status(line):
            if style == "padded":
                return f"<{d}status>\n        {line}\n      </{d}status>"
            return f"<{d}status>{line}</{d}status>"

        for path, etag, data in entries:
            out.append(f"\n  <{d}response>\n    <{d}href>{self.href(path)}</{d}href>")
            if etag is None:
                out.append("\n    " + status("HTTP/1.1 404 Not Found"))
                out.append(f"\n  </{d}response>")
                continue
            if style == "propstat404":
                out.append(f"<{d}propstat><{d}prop><{d}displayname/><{c}calendar-color "
                           f'xmlns:{c[:-1]}="http://apple.com/ns/ical/"/></{d}prop>'
                           + status("HTTP/1.1 404 Not Found") + f"</{d}propstat>")
            out.append(f"<{d}propstat><{d}prop><{d}getetag>{etag}</{d}getetag>")
            if style == "odd":
                out.append('<D:getetag>"decoy"</D:getetag>')
            if data is not None:
                if style == "entities":
                    escaped = "".join("&#13;" if ch == "\r" else "&amp;" if ch == "&" else
                                      "&lt;" if ch == "<" else "&gt;" if ch == ">" else
                                      f"&#x{ord(ch):X};" if ord(ch) > 127 else ch for ch in data)
                else:
                    escaped = data.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                out.append(f"<{c}calendar-data>{escaped}</{c}calendar-data>")
            out.append(f"</{d}prop>" + status("HTTP/1.1 200 OK") + f"</{d}propstat></{d}response>")
        if truncated:
            out.append(f"<{d}response><{d}href>/cal/</{d}href>"
                       + status("HTTP/1.1 507 Insufficient Storage") + f"</{d}response>")
        if token is not None:
            out.append(f"<{d}sync-token>{token}</{d}sync-token>")
        out.append(f"\n</{d}multistatus>\n")
        return "".join(out).encode()

    def url(self, path):
        return f"{self.scheme}://{self.host}:{self.port}{path}"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
