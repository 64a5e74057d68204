#!/usr/bin/env python3
"""The dist step of scripts/build, run alone (--dist-only) on a scratch build and dist folder as a
person has them after running the host from dist/: their reminders and earlier versions must come
through byte for byte while the plug-in and the host are refreshed.
    dist_test.py PATH_TO_SCRIPTS_BUILD"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD_SCRIPT = sys.argv[1] if len(sys.argv) > 1 else None
SKIN = os.path.join(os.path.dirname(BUILD_SCRIPT or "."), "..", "skin")

# What a person has in dist/ after using the calendar: reminders (ANSI bytes, CR LF), versions kept
# by saves, and a file of their own. None of it is the build's.
PERSON = {
    "Orvendale/events.txt": b"14.11.2026 Dentist at 10\r\n3.12.2026 Caf\xe9 with Anna\r\n",
    "Orvendale/history/x.txt": b"an earlier version\r\n",
    "Orvendale/history/events-20261211-093012.txt": b"14.11.2026 Dentist\r\n",
    "Orvendale/notes.txt": b"mine\n",
}
HOST_FILES = ("BexilEx.dll", "tremby.dll", "orvendale-host.exe", "orvendale-events.exe")


class DistStep(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvendale-dist-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.bin = os.path.join(self.dir, "build", "win-i686", "bin")
        self.dist = os.path.join(self.dir, "dist")
        os.makedirs(self.bin)
        self.write(self.bin, "Orvendale.plg", b"plug-in, new build")
        for name in HOST_FILES:
            self.write(self.bin, name, b"new " + name.encode())
        # dist/ as an earlier build and a person left it.
        self.write(self.dist, "Orvendale/Orvendale.plg", b"plug-in, old build")
        self.write(self.dist, "host/orvendale-host.exe", b"old host")
        for path, data in PERSON.items():
            self.write(self.dist, path, data)

    def write(self, folder, path, data):
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)

    def read(self, path):
        with open(os.path.join(self.dist, path), "rb") as f:
            return f.read()

    def dist_step(self):
        env = dict(os.environ, ORV_BUILD_DIR=os.path.join(self.dir, "build"), ORV_DIST_DIR=self.dist)
        return subprocess.run(["bash", BUILD_SCRIPT, "--dist-only"], env=env, capture_output=True, text=True)

    def assert_person_data_kept(self):
        for path, data in PERSON.items():
            with self.subTest(kept=path):
                self.assertEqual(self.read(path), data)

    def test_refreshes_the_build_and_keeps_the_person_data(self):
        for run in (1, 2):  # the second build finds its own record of the first
            with self.subTest(build=run):
                done = self.dist_step()
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.read("Orvendale/Orvendale.plg"), b"plug-in, new build")
                for name in HOST_FILES:
                    self.assertEqual(self.read("host/" + name), b"new " + name.encode())
                for name in ("main.png", "curdate.png", "event.png"):
                    with open(os.path.join(SKIN, name), "rb") as f:
                        self.assertEqual(self.read("Orvendale/" + name), f.read())
                self.assert_person_data_kept()
                self.assertFalse([n for n in os.listdir(os.path.join(self.dist, "Orvendale"))
                                  if n.endswith(".new")], "no half-made files are left")

    def test_removes_only_what_an_earlier_build_made_and_no_longer_makes(self):
        # A record of an earlier build that made a tool no longer made, and (written by hand or by a
        # broken build) entries naming the person's files and a file outside dist/.
        outside = os.path.join(self.dir, "outside.txt")
        self.write(self.dir, "outside.txt", b"not dist's")
        self.write(self.dist, "host/old-tool.exe", b"old tool")
        self.write(self.dist, ".made-by-build", "\n".join([
            "host/old-tool.exe", "Orvendale/Orvendale.plg", "Orvendale/events.txt",
            "Orvendale/history/x.txt", "Orvendale/history", "../outside.txt", outside,
            "Orvendale/notes.txt/../events.txt", ""]).encode() + b"\n")
        done = self.dist_step()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dist, "host/old-tool.exe")))
        self.assertEqual(self.read("Orvendale/Orvendale.plg"), b"plug-in, new build")
        self.assertTrue(os.path.exists(outside))
        self.assert_person_data_kept()

    def test_a_build_without_a_plug_in_fails_and_changes_nothing(self):
        os.remove(os.path.join(self.bin, "Orvendale.plg"))
        done = self.dist_step()
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(self.read("Orvendale/Orvendale.plg"), b"plug-in, old build")
        self.assert_person_data_kept()


if __name__ == "__main__":
    outcome = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    sys.exit(0 if outcome.wasSuccessful() and outcome.testsRun > 0 and not outcome.skipped else 1)
