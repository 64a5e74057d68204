#!/usr/bin/env python3
"""orvendale-events sync against real servers: Radicale and Xandikos on 127.0.0.1 (Radicale with
and without a password), a stub server for faults and hostile answers (with a second one on
127.0.0.2, another origin, that must never see a request), and a third client writing to the
server directly.

  sync_test.py WINDOWS_TOOL EMULATOR...      (ORV_SYNC_SERVER=xandikos: the tests that run against
                                              a real server, against Xandikos instead)
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import servers  # noqa: E402

TOOL = None
EMULATOR = []
SERVER = servers.Radicale


class Desktop:
    """A calendar folder: events.txt and orvendale.ini, synced by the Windows tool."""

    def __init__(self, name, url, user=None):
        self.folder = tempfile.mkdtemp(prefix="orv-sync-")
        self.name = name
        self.set_url(url, user)

    def set_url(self, url, user=None):
        ini = f"[calendar:{self.name}]\r\nsync={url}\r\n" + (f"user={user}\r\n" if user else "")
        with open(os.path.join(self.folder, "orvendale.ini"), "w", newline="") as f:
            f.write(ini)

    def path(self, name="events.txt"):
        return os.path.join(self.folder, name)

    def write(self, *lines):
        with open(self.path(), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("utf-8"))

    def lines(self):
        if not os.path.exists(self.path()):
            return []
        with open(self.path(), "rb") as f:
            return sorted(line for line in f.read().decode("utf-8").split("\r\n") if line)

    def run(self, *args, stdin=None, timeout=180):
        done = subprocess.run(EMULATOR + [TOOL] + list(args), cwd=self.folder, input=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                              env=dict(os.environ, TZ="UTC"))
        return done.returncode, done.stdout.decode("utf-8", "replace")

    def start(self, *args):
        """The tool started, not waited for."""
        return subprocess.Popen(EMULATOR + [TOOL] + list(args), cwd=self.folder,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=dict(os.environ, TZ="UTC"))

    def sync(self, *options, timeout=180):
        return self.run("sync", self.name, *options, timeout=timeout)

    def login(self, password):
        return self.run("login", self.name, "--password-stdin", stdin=password.encode() + b"\n")

    def state(self):
        with open(self.path(f"calendars/{self.name}.sync"), "rb") as f:
            return f.read().decode("utf-8")

    def versions(self):
        history = self.path("history")
        if not os.path.isdir(history):
            return 0
        return len([n for n in os.listdir(history) if n != "order.txt"])

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class AgainstAServer(unittest.TestCase):
    """Radicale, or Xandikos (ORV_SYNC_SERVER=xandikos)."""

    @classmethod
    def setUpClass(cls):
        cls.server = SERVER()
        cls.client = servers.Client(cls.server.port)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.collection = f"/anna/{self._testMethodName[:40]}/"
        self.client.make_calendar(self.collection)
        self.desk = Desktop("Home", self.server.url(self.collection))

    def tearDown(self):
        self.desk.remove()

    def server_summaries(self):
        return servers.summaries(self.client.items(self.collection))

    def in_step(self, expected_lines, expected_summaries):
        self.assertEqual(self.desk.lines(), sorted(expected_lines))
        self.assertEqual(self.server_summaries(), sorted(expected_summaries))

    def test_first_sync_both_ways_then_a_quiet_round(self):
        self.client.put(self.collection + "p1.ics", servers.event("p1", "20270305", "Dentist"))
        self.client.put(self.collection + "p2.ics", servers.event("p2", "20270101", "New year"))
        self.desk.write("5.3.2027 Dentist", "24.12.* Christmas", "1.*.* Rent")
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.in_step(["5.3.2027 Dentist", "24.12.* Christmas", "1.*.* Rent", "1.1.2027 New year"],
                     ["Christmas", "Dentist", "New year", "Rent"])
        # Nothing changed on either side: one request, and the file is not rewritten.
        before = os.stat(self.desk.path())
        versions = self.desk.versions()
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.assertIn("nothing changed (1 request)", out)
        after = os.stat(self.desk.path())
        self.assertEqual((before.st_ino, before.st_mtime_ns), (after.st_ino, after.st_mtime_ns))
        self.assertEqual(self.desk.versions(), versions)

    def test_an_edit_a_delete_and_a_new_item_on_each_side(self):
        self.client.put(self.collection + "p1.ics", servers.event(
            "p1", "20270305", "Dentist",
            "DESCRIPTION:bring the x-rays\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:go\r\n"
            "TRIGGER:-PT1H\r\nEND:VALARM\r\n"))
        self.client.put(self.collection + "p2.ics", servers.event("p2", "20270401", "Fool"))
        self.desk.write("1.4.2027 Taxes", "2.4.2027 Call mum")
        self.assertEqual(self.desk.sync()[0], 0)
        # Here: the phone's event edited, a line deleted, a line added.
        # (A line keeps its event when its day or its text changes; both at once make a new one.)
        self.desk.write("1.4.2027 Taxes", "6.3.2027 Dentist", "1.4.2027 Fool", "7.*.* Bins")
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.in_step(["1.4.2027 Taxes", "6.3.2027 Dentist", "1.4.2027 Fool", "7.*.* Bins"],
                     ["Bins", "Dentist", "Fool", "Taxes"])
        _, _, p1 = self.client.get(self.collection + "p1.ics")
        self.assertIn("DTSTART;VALUE=DATE:20270306", p1)
        for kept in ("DESCRIPTION:bring the x-rays", "BEGIN:VALARM", "TRIGGER:-PT1H"):
            self.assertIn(kept, p1, "what the phone set is kept")
        # There: an edit, a delete and a new event.
        items = self.client.items(self.collection)
        for href, (etag, data) in items.items():
            if "SUMMARY:Taxes" in data:
                self.client.put(href, data.replace("SUMMARY:Taxes", "SUMMARY:Taxes filed"), etag)
            if "SUMMARY:Fool" in data:
                self.client.delete(href)
        self.client.put(self.collection + "p9.ics", servers.event("p9", "20270909", "Concert"))
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.in_step(["1.4.2027 Taxes filed", "6.3.2027 Dentist", "7.*.* Bins",
                      "9.9.2027 Concert"], ["Bins", "Concert", "Dentist", "Taxes filed"])

    def test_both_sides_editing_one_item_keeps_both(self):
        self.client.put(self.collection + "p1.ics", servers.event("p1", "20270305", "Dentist"))
        self.assertEqual(self.desk.sync()[0], 0)
        self.desk.write("5.3.2027 Dentist at 10")
        _, etag, data = self.client.get(self.collection + "p1.ics")
        self.client.put(self.collection + "p1.ics", data.replace("Dentist", "Dentist at 11"), etag)
        code, out = self.desk.sync()
        self.assertEqual(code, 1, out)
        self.assertEqual(out.count("changed on both sides, both kept"), 1, out)
        self.in_step(["5.3.2027 Dentist at 10", "5.3.2027 Dentist at 11"],
                     ["Dentist at 10", "Dentist at 11"])
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.assertNotIn("both kept", out, "said once")

    def test_a_timed_event_arrives_on_its_local_day_and_a_weekly_one_is_never_touched(self):
        self.client.put(self.collection + "t.ics",
                        servers.event("t", "20270305T093000Z", "Standup",
                                      "DTEND:20270305T094500Z\r\n"))
        weekly = servers.event("w", "20270301", "Gym", "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n")
        self.client.put(self.collection + "w.ics", weekly)
        _, weekly_etag, _ = self.client.get(self.collection + "w.ics")
        self.desk.write("1.3.2027 Gym")
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.assertIn("1 of the server's events shown read-only", out)
        self.assertEqual(self.desk.lines(), ["1.3.2027 Gym", "5.3.2027 9:30 Standup"])
        # Deleting the line that looks like the weekly event leaves the weekly event alone.
        self.desk.write("5.3.2027 9:30 Standup")
        self.assertEqual(self.desk.sync()[0], 0)
        self.assertEqual(self.desk.sync()[0], 0)
        _, etag, data = self.client.get(self.collection + "w.ics")
        self.assertEqual(etag, weekly_etag)
        self.assertIn("RRULE:FREQ=WEEKLY;BYDAY=MO", data)
        self.assertEqual(self.server_summaries(), ["Gym", "Standup"])

    def test_the_phones_deletion_of_what_the_desktop_just_sent_arrives(self):
        # The token kept after a round that wrote is the one after its writes: a server whose token
        # is a hash of the contents gives the old one again once the phone undoes the write.
        self.desk.write("1.1.2027 Keep")
        self.assertEqual(self.desk.sync()[0], 0)
        self.desk.write("1.1.2027 Keep", "2.2.2027 Added")
        self.assertEqual(self.desk.sync()[0], 0)
        for href, (_, data) in self.client.items(self.collection).items():
            if "SUMMARY:Added" in data:
                self.client.delete(href)
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.assertIn("1 removed here", out)
        self.in_step(["1.1.2027 Keep"], ["Keep"])
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.assertIn("nothing changed", out)

    def test_each_round_keeps_the_file_as_it_was_under_history(self):
        self.desk.write("1.1.2027 A")
        self.assertEqual(self.desk.sync()[0], 0)
        self.client.put(self.collection + "x.ics", servers.event("x", "20270202", "B"))
        self.desk.write("1.1.2027 A", "3.3.2027 C")
        self.assertEqual(self.desk.sync()[0], 0)
        self.in_step(["1.1.2027 A", "2.2.2027 B", "3.3.2027 C"], ["A", "B", "C"])
        self.assertEqual(self.desk.versions(), 1, "the version before the round is kept")


class AgainstAHostileServer(unittest.TestCase):
    """A server's answer is evidence to check, not an order: whatever the stub answers, the
    password reaches no other origin (the second stub, on 127.0.0.2, must never be asked), and
    nothing is deleted here that the server did not delete."""

    def setUp(self):
        self.stub = servers.Stub()
        self.other = servers.Stub("127.0.0.2")
        self.name = "Stub%d" % random.randrange(1 << 30)
        self.desk = Desktop(self.name, self.stub.url("/cal/"), user="anna")
        self.stub.password = self.other.password = "s3cret"
        code, out = self.desk.login("s3cret")
        self.assertEqual(code, 0, out)

    def tearDown(self):
        self.assertEqual(self.other.log, [], "nothing ever reached the other origin")
        self.stub.stop()
        self.other.stop()
        self.desk.remove()

    def sync_eight(self):
        """Eight lines in step with the stub, which keeps sync tokens."""
        self.stub.tokens = True
        self.desk.write(*[f"{d}.3.2027 Line {d}" for d in range(1, 9)])
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.assertEqual(len(self.stub.items), len(self.desk.lines()))
        return self.desk.lines()

    def test_answers_as_servers_write_them_are_read_alike(self):
        for style in ("prefixed", "default", "odd", "propstat404", "padded", "entities"):
            with self.subTest(style=style):
                self.stub.items.clear()
                self.stub.changed.clear()
                self.stub.style = style
                for f in os.listdir(self.desk.folder):
                    if f != "orvendale.ini":
                        shutil.rmtree(self.desk.path(f), ignore_errors=True)
                self.stub.put("/cal/p.ics", servers.event("p", "20270401", "Tom & Jerry <3"))
                lines = self.sync_eight()
                self.assertIn("1.4.2027 Tom & Jerry <3", lines)
                # The phone deletes its event and one of ours, and adds another.
                self.stub.delete("/cal/p.ics")
                self.stub.delete(sorted(p for p in self.stub.items if p != "/cal/p.ics")[0])
                self.stub.put("/cal/q.ics", servers.event("q", "20270402", "Phone's new"))
                code, out = self.desk.sync()
                self.assertEqual(code, 0, out)
                self.assertIn("2 removed here", out)
                self.assertEqual(len(self.desk.lines()), 8)
                self.assertIn("2.4.2027 Phone's new", self.desk.lines())
                code, out = self.desk.sync()
                self.assertEqual(code, 0, out)
                self.assertIn("nothing changed (1 request)", out)

    def test_a_listing_cut_short_after_a_refused_token_deletes_nothing(self):
        lines = self.sync_eight()
        self.stub.refuse_token = True
        self.stub.truncate = True
        code, out = self.desk.sync()
        self.assertEqual(code, 1, out)
        self.assertIn("cut its listing short (507): nothing is deleted from it", out)
        self.assertEqual(self.desk.lines(), lines)
        self.assertEqual(len(self.stub.items), 8)
        code, out = self.desk.run("calendars")
        self.assertIn("cut its listing short", out)

    def test_a_round_that_would_remove_most_lines_waits_for_the_person(self):
        lines = self.sync_eight()
        for path in sorted(self.stub.items)[:6]:
            self.stub.delete(path)
        code, out = self.desk.sync()
        self.assertEqual(code, 1, out)
        self.assertIn("would remove 6 of the 8 lines", out)
        self.assertIn(f"orvendale-events sync {self.name} --allow-deletions", out)
        self.assertEqual(self.desk.lines(), lines, "nothing removed")
        self.assertEqual(self.desk.sync()[0], 1, "asked again until allowed")
        code, out = self.desk.sync("--allow-deletions")
        self.assertEqual(code, 0, out)
        self.assertIn("6 removed here", out)
        self.assertEqual(len(self.desk.lines()), 2)
        # The person's own deletions here are theirs, however many.
        self.desk.write()
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.assertEqual(self.stub.items, {})

    def test_hrefs_on_another_origin_are_left_alone_and_on_this_one_followed(self):
        self.stub.put("/cal/a.ics", servers.event("a", "20270501", "Theirs"))
        self.desk.write("1.1.2027 Mine")
        self.stub.hrefs = self.other.url("")
        code, out = self.desk.sync()
        self.assertEqual(code, 1, out)
        self.assertIn("1 item named outside the collection left alone", out)
        self.assertEqual(self.desk.lines(), ["1.1.2027 Mine"])
        self.stub.hrefs = "absolute"
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.assertEqual(self.desk.lines(), ["1.1.2027 Mine", "1.5.2027 Theirs"])

    def test_a_redirect_is_followed_once_on_its_origin_and_never_elsewhere(self):
        for status in (301, 302, 307, 308):
            with self.subTest(status=status, to="another origin"):
                self.stub.redirect = (status, self.other.url(""))
                self.desk.write("1.1.2027 Mine")
                code, out = self.desk.sync()
                self.assertEqual(code, 2, out)
                self.assertIn("127.0.0.2", out)
                self.assertIn("another server: not followed", out)
                self.assertEqual(self.desk.lines(), ["1.1.2027 Mine"])
                self.stub.redirect = None
            with self.subTest(status=status, to="this origin"):
                self.stub.moved = (status, "/old/", "/cal/")
                self.desk.set_url(self.stub.url("/old/"), "anna")
                self.stub.put(f"/cal/s{status}.ics", servers.event("s", "20270601", f"S{status}"))
                code, out = self.desk.sync()
                self.assertEqual(code, 1 if status in (301, 308) else 0, out)
                if status in (301, 308):
                    self.assertIn("moved for good to " + self.stub.url("/cal/"), out)
                self.assertIn(f"1.6.2027 S{status}", self.desk.lines())
                self.assertIn("Mine", servers.summaries(self.stub.items))
                self.stub.moved = None
                self.desk.set_url(self.stub.url("/cal/"), "anna")

    def test_a_password_goes_only_to_the_origin_it_was_given_for(self):
        self.desk.write("1.1.2027 Mine")
        self.assertEqual(self.desk.sync()[0], 0)
        # sync= edited to another server: its password is not that one's.
        self.desk.set_url(self.other.url("/cal/"), "anna")
        code, out = self.desk.sync()
        self.assertEqual(code, 2, out)
        self.assertIn(f"orvendale-events login {self.name}", out)
        code, out = self.desk.run("calendars")
        self.assertEqual(code, 1, out)
        self.assertIn("not synced: sync= now names " + self.other.url(""), out)
        self.assertEqual(self.other.log, [])
        code, out = self.desk.login("s3cret")
        self.assertEqual(code, 0, out)
        code, out = self.desk.sync()
        self.assertEqual(code, 0, out)
        self.assertTrue(self.other.log and all(auth for _, _, auth in self.other.log))
        self.other.log.clear()

    def test_a_certificate_no_authority_signed_is_said_and_nothing_is_sent(self):
        secure = servers.Stub(tls=True)
        try:
            self.desk.set_url(secure.url("/cal/"), "anna")
            self.desk.write("1.1.2027 Mine")
            code, out = self.desk.login("s3cret")
            self.assertEqual(code, 0, out)
            code, out = self.desk.sync()
            self.assertEqual(code, 2, out)
            self.assertIn("secure connection refused", out)
            self.assertEqual(secure.log, [], "no request got past the handshake")
        finally:
            secure.stop()

    def test_plain_http_carries_a_password_only_to_this_computer(self):
        # 192.0.2.1 is a documentation address: it is refused before any connection is made.
        self.desk.set_url("http://192.0.2.1/cal/", "anna")
        for args in (("login", self.name, "--password-stdin"), ("sync", self.name)):
            code, out = self.desk.run(*args, stdin=b"s3cret\n")
            self.assertEqual(code, 2, out)
            self.assertIn("https://", out)
        code, out = self.desk.run("calendars")
        self.assertEqual(code, 1, out)
        self.assertIn("in clear: use the server's https:// address", out)


class WithAPassword(unittest.TestCase):
    def test_login_keeps_the_password_and_a_wrong_one_is_said(self):
        server = servers.Radicale(password="s3cret")
        try:
            client = servers.Client(server.port, "anna", "s3cret")
            client.make_calendar("/anna/work/")
            client.put("/anna/work/e.ics", servers.event("e", "20270505", "Review"))
            name = "Work%d" % random.randrange(1 << 30)
            desk = Desktop(name, server.url("/anna/work/"), user="anna")
            code, out = desk.sync()
            self.assertEqual(code, 2, out)
            self.assertIn("orvendale-events login " + name, out)
            code, out = desk.run("login", name, "--password-stdin", stdin=b"wrong\n")
            self.assertEqual(code, 0, out)
            code, out = desk.sync()
            self.assertEqual(code, 2, out)
            self.assertIn("refused the user name or password", out)
            self.assertEqual(desk.lines(), [])
            code, out = desk.run("calendars")
            self.assertEqual(code, 1, out)
            self.assertIn("the server refused the user name or password since", out,
                          "calendars says the state")
            code, out = desk.run("login", name, "--password-stdin", stdin=b"s3cret\n")
            self.assertEqual(code, 0, out)
            code, out = desk.sync()
            self.assertEqual(code, 0, out)
            self.assertEqual(desk.lines(), ["5.5.2027 Review"])
            code, out = desk.run("calendars")
            self.assertEqual(code, 0, out)
            self.assertRegex(out, r"sync http://127.0.0.1:\d+/anna/work/ as anna\r?\n"
                             r"  every 5 minutes\r?\n  updated \d+:\d\d; 1 added here")
            for root, _, files in os.walk(desk.folder):
                for file in files:
                    with open(os.path.join(root, file), "rb") as f:
                        self.assertNotIn(b"s3cret", f.read(), "never in a file: " + file)
            desk.remove()
        finally:
            server.stop()


class AgainstFaults(unittest.TestCase):
    """Each fault: nothing lost on either side, the state said, the next round in step."""

    def test_each_fault_loses_nothing_and_the_next_round_recovers(self):
        for fault in ("412", "noetag", "500", "slow", "drop"):
            with self.subTest(fault=fault):
                stub = servers.Stub()
                desk = Desktop("Stub", stub.url("/cal/"))
                try:
                    stub.items["/cal/s.ics"] = ('"s0"', servers.event("s", "20270707", "Server"))
                    desk.write("1.1.2027 Mine")
                    self.assertEqual(desk.sync()[0], 0)
                    self.assertEqual(desk.lines(), ["1.1.2027 Mine", "7.7.2027 Server"])
                    desk.write("1.1.2027 Mine edited", "7.7.2027 Server", "2.2.2027 New")
                    stub.fault = fault
                    code, out = desk.sync()
                    if fault in ("noetag", "slow"):
                        self.assertEqual(code, 0, out)
                    else:
                        self.assertIn(code, (1, 2), out)
                        with open(desk.path("calendars/Stub.sync"), "rb") as f:
                            self.assertRegex(f.read().decode(), r"round\t\d+\t[^\n]*\t[^\t\n]+\n",
                                             "the problem is kept to be said")
                    self.assertEqual(desk.lines(),
                                     ["1.1.2027 Mine edited", "2.2.2027 New", "7.7.2027 Server"])
                    stub.fault = None
                    code, out = desk.sync()
                    self.assertEqual(code, 0, out)
                    self.assertEqual(desk.lines(),
                                     ["1.1.2027 Mine edited", "2.2.2027 New", "7.7.2027 Server"])
                    self.assertEqual(servers.summaries(stub.items),
                                     ["Mine edited", "New", "Server"])
                    stub.requests = 0
                    code, out = desk.sync()
                    self.assertEqual(code, 0, out)
                    self.assertIn("nothing changed", out)
                    self.assertEqual(stub.requests, 1, "a quiet round lists the ETags once")
                finally:
                    stub.stop()
                    desk.remove()


class DuringARound(unittest.TestCase):
    def test_a_change_to_the_file_during_a_round_is_never_overwritten(self):
        stub = servers.Stub()
        desk = Desktop("Stub", stub.url("/cal/"))
        try:
            desk.write("1.1.2027 Mine")
            self.assertEqual(desk.sync()[0], 0)
            stub.items["/cal/s.ics"] = ('"s0"', servers.event("s", "20270707", "Server"))
            # The person saves while the round waits for the server's events.
            stub.before_multiget = lambda: desk.write("1.1.2027 Mine", "4.4.2027 Typed meanwhile")
            code, out = desk.sync()
            self.assertEqual(code, 1, out)
            self.assertIn("changed during the round", out)
            self.assertEqual(desk.lines(), ["1.1.2027 Mine", "4.4.2027 Typed meanwhile"])
            stub.before_multiget = None
            code, out = desk.sync()
            self.assertEqual(code, 0, out)
            self.assertEqual(desk.lines(),
                             ["1.1.2027 Mine", "4.4.2027 Typed meanwhile", "7.7.2027 Server"])
            self.assertEqual(servers.summaries(stub.items), ["Mine", "Server", "Typed meanwhile"])
        finally:
            stub.stop()
            desk.remove()


class Connections(unittest.TestCase):
    def test_a_round_keeps_its_connections_alive(self):
        stub = servers.Stub()
        desk = Desktop("Stub", stub.url("/cal/"))
        try:
            desk.write(*[f"{day}.3.2027 Item {day}" for day in range(1, 29)])
            code, out = desk.sync()
            self.assertEqual(code, 0, out)
            # A sync report the stub refuses, its ETag listing, and one PUT per line.
            self.assertIn("(30 requests)", out)
            self.assertEqual(len(stub.items), 28)
            # A new connection per request costs a handshake each (a TLS one on a provider's
            # server): the few sent at once each reuse theirs.
            self.assertLessEqual(stub.connections, 5, "connections kept alive and reused")
        finally:
            stub.stop()
            desk.remove()


class CutOff(unittest.TestCase):
    def test_a_round_ended_while_sending_makes_nothing_twice(self):
        stub = servers.Stub()
        desk = Desktop("Stub", stub.url("/cal/"))
        try:
            lines = [f"{day}.1.2027 Item {day}" for day in range(1, 21)]
            desk.write(*lines)
            process = desk.start("sync", "Stub")
            writes = []

            def end_the_tool():
                # The tool ends at its sixth new item, which the server still takes: the tool
                # never learns that it arrived.
                writes.append(1)
                if len(writes) == 6:
                    process.kill()
                    process.wait(timeout=30)

            stub.before_write = end_the_tool
            process.wait(timeout=180)
            stub.before_write = None
            arrived = servers.summaries(stub.items)
            self.assertTrue(0 < len(arrived) < len(lines), arrived)
            # Meanwhile the person edits a line whose event arrived, and deletes another.
            edited, deleted = arrived[0], arrived[1]
            now = []
            for line in lines:
                if line.endswith(" " + deleted):
                    continue
                now.append(line + " edited" if line.endswith(" " + edited) else line)
            desk.write(*now)
            code, out = desk.sync()
            self.assertEqual(code, 0, out)
            self.assertEqual(desk.lines(), sorted(now))
            self.assertEqual(servers.summaries(stub.items),
                             sorted(line.split(" ", 1)[1] for line in now),
                             "each line once on the server, the edit and the delete carried")
        finally:
            stub.stop()
            desk.remove()


def main():
    global TOOL, EMULATOR
    TOOL, EMULATOR = sys.argv[1], sys.argv[2:]
    global SERVER
    SERVER = servers.SERVERS[os.environ.get("ORV_SYNC_SERVER", "radicale")]
    if shutil.which(SERVER.name) is None:
        print(f"{SERVER.name} is not installed (scripts/bootstrap installs it)")
        return 1
    argv = [sys.argv[0], "-v"]
    if SERVER is not servers.Radicale:
        argv.append("AgainstAServer")  # the stub's tests need no second run
    program = unittest.main(argv=argv, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
