"""The release zip as a person gets it: unpacked into an empty folder, it holds exactly the files
the guide names, its texts have Windows line ends, its programs carry the release's version, and,
under 32-bit Wine, the calendar runs from there and orvendale-events says its version; drawn at
other cell sizes and on a 144-dpi screen, once unpacked under a folder named in Greek, the
calendar of the zip looks exactly as the one the build leaves in dist/.

usage: check_release.py ZIP VERSION contents|calendar|events|sizes [DIST]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import pefile  # Debian's python3-pefile: an independent reader of the version resources

EXPECTED = {
    "Orvendale/Orvendale.plg", "Orvendale/main.png", "Orvendale/curdate.png", "Orvendale/event.png",
    "host/orvendale-host.exe", "host/BexilEx.dll", "host/tremby.dll",
    "orvendale-events.exe", "GUIDE.md", "LICENSE", "CHANGELOG.md", "THIRD-PARTY-NOTICES.txt",
}
# The default skin is drawn for every cell from 14 to 96 pixels: the 23-pixel set lies beside the
# plug-in, every other one in cells/<size>/.
EXPECTED |= {f"Orvendale/cells/{size}/{name}.png"
             for size in range(14, 97) if size != 23 for name in ("main", "curdate", "event")}
PROGRAMS = ["Orvendale/Orvendale.plg", "host/orvendale-host.exe", "orvendale-events.exe"]
WINE32 = "/usr/lib/wine/wine"
REMINDERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "win", "host", "events.txt")


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def unpack(zip_path, folder):
    if not os.path.isfile(zip_path):
        fail(f"{zip_path} does not exist: scripts/package makes it")
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(folder)
    found = set()
    for top, _, files in os.walk(folder):
        for name in files:
            found.add(os.path.relpath(os.path.join(top, name), folder).replace(os.sep, "/"))
    return found


def version_of(path):
    image = pefile.PE(path, fast_load=False)
    strings = {}
    for info in getattr(image, "FileInfo", []) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    fixed = image.VS_FIXEDFILEINFO[0] if hasattr(image, "VS_FIXEDFILEINFO") else None
    numbers = None
    if fixed is not None:
        ms, ls = fixed.FileVersionMS, fixed.FileVersionLS
        numbers = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}"
    machine = image.FILE_HEADER.Machine
    return strings.get("FileVersion"), numbers, strings.get("OriginalFilename"), machine


def contents(zip_path, version, folder):
    expected_name = f"Orvendale-{version}-win32.zip"
    if os.path.basename(zip_path) != expected_name:
        fail(f"the zip is named {os.path.basename(zip_path)}, not {expected_name}")
    found = unpack(zip_path, folder)
    if found != EXPECTED:
        fail(f"missing {sorted(EXPECTED - found)}, unexpected {sorted(found - EXPECTED)}")
    for text in ["GUIDE.md", "LICENSE", "CHANGELOG.md", "THIRD-PARTY-NOTICES.txt"]:
        data = open(os.path.join(folder, text), "rb").read()
        if data.count(b"\n") == 0 or data.count(b"\n") != data.count(b"\r\n"):
            fail(f"{text} does not have Windows line ends throughout")
    for program in PROGRAMS:
        text_version, fixed_version, original, machine = version_of(os.path.join(folder, program))
        if text_version != version or fixed_version != version:
            fail(f"{program} carries version {text_version} / {fixed_version}, not {version}")
        if original != os.path.basename(program):
            fail(f"{program} calls itself {original}")
        if machine != 0x14C:
            fail(f"{program} is not a 32-bit program (machine {machine:#x})")
    print(f"{len(found)} files, versions {version}")


def run(command, folder):
    result = subprocess.run(command, cwd=folder, capture_output=True, timeout=120)
    return result.returncode, (result.stdout + result.stderr).decode(errors="replace")


def calendar(zip_path, folder):
    unpack(zip_path, folder)
    # As a person starts it: the host from its folder in the unpacked zip, finding the plug-in as
    # ..\Orvendale\Orvendale.plg. Its settings go into the unpacked folder, not the test prefix.
    code, output = run([WINE32, "host\\orvendale-host.exe", "--settings", "settings.ini",
                        "--screenshot", "calendar.png"], folder)
    if code != 0:
        fail(f"orvendale-host.exe ended with {code}:\n{output}")
    picture = os.path.join(folder, "calendar.png")
    if not os.path.isfile(picture):
        fail("no picture was written:\n" + output)
    data = open(picture, "rb").read()
    if not data.startswith(b"\x89PNG\r\n\x1a\n") or len(data) < 1000:
        fail(f"calendar.png is no picture of a calendar ({len(data)} bytes)")
    if "Orvendale\\Orvendale.plg" not in output.replace("/", "\\"):
        fail("the host did not load the plug-in of the unpacked folder:\n" + output)
    print(f"calendar.png written, {len(data)} bytes")


def events(zip_path, version, folder):
    unpack(zip_path, folder)
    code, output = run([WINE32, "orvendale-events.exe", "--version"], folder)
    if code != 0 or output.strip() != f"orvendale-events {version}":
        fail(f"orvendale-events.exe --version ended with {code}: {output!r}")
    print(output.strip())


def set_screen_dpi(dpi):
    """Wine reads the screen's resolution from the prefix's registry when a program starts."""
    key = "HKCU\\Control Panel\\Desktop"
    if dpi:
        command = ["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"]
    else:
        command = ["reg", "delete", key, "/v", "LogPixels", "/f"]
    subprocess.run([WINE32] + command, capture_output=True, timeout=60)


def draw(install, cell, picture):
    """The calendar of one installation (an Orvendale/ and a host/ folder) on a fixed day, with the
    test's reminders, at a cell size: the first start writes the defaults, then the cell is set."""
    shutil.copy(REMINDERS, os.path.join(install, "Orvendale", "events.txt"))
    settings = os.path.join(install, "settings.ini")
    host = [WINE32, "host\\orvendale-host.exe", "--settings", "settings.ini", "--today", "2026-12-11"]
    if not os.path.isfile(settings):
        code, output = run(host + ["--screenshot", "first.png"], install)
        if code != 0:
            fail(f"orvendale-host.exe in {install} ended with {code}:\n{output}")
    with open(settings, encoding="latin-1") as file:
        lines = [f"Cell size={cell}\n" if line.startswith("Cell size=") else line for line in file]
    with open(settings, "w", encoding="latin-1") as file:
        file.writelines(lines)
    code, output = run(host + ["--screenshot", picture], install)
    if code != 0:
        fail(f"orvendale-host.exe in {install} ended with {code}:\n{output}")
    return open(os.path.join(install, picture), "rb").read()


def sizes(zip_path, dist, folder):
    # What the build made, as scripts/build leaves it in dist/ (a person's reminders there are
    # neither read nor touched: the plug-in folder's made files are copied).
    built = os.path.join(folder, "built")
    shutil.copytree(os.path.join(dist, "host"), os.path.join(built, "host"))
    shutil.copytree(os.path.join(dist, "Orvendale"), os.path.join(built, "Orvendale"),
                    ignore=shutil.ignore_patterns("events.txt*", "history", "*.ini", "calendars"))
    installs = {"plain": os.path.join(folder, "unpacked"),
                "greek": os.path.join(folder, "Ημερολόγιο", "Ορβεντάλε")}
    for install in installs.values():
        unpack(zip_path, install)
    cases = [("cells 16, under a folder named in Greek", "greek", 16, None),
             ("cells 40", "plain", 40, None),
             ("144 dpi", "plain", 23, 144)]
    problems = []
    for name, where, cell, dpi in cases:
        set_screen_dpi(dpi)
        try:
            picture = f"cell-{cell}-dpi-{dpi or 96}.png"
            expected = draw(built, cell, picture)
            got = draw(installs[where], cell, picture)
        finally:
            set_screen_dpi(None)
        if got != expected:
            # Kept beside the test's output for a look.
            for label, data in (("zip", got), ("dist", expected)):
                with open(f"release-{label}-{picture}", "wb") as file:
                    file.write(data)
            problems.append(f"{name}: the zip's calendar differs from dist/'s "
                            f"(release-zip-{picture} against release-dist-{picture})")
        else:
            print(f"{name}: the zip draws as dist/ does ({len(got)} bytes)")
    if problems:
        fail("; ".join(problems))


def main():
    zip_path, version, what = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="orv-release-") as folder:
        if what == "contents":
            contents(zip_path, version, folder)
        elif what == "calendar":
            calendar(zip_path, folder)
        elif what == "events":
            events(zip_path, version, folder)
        elif what == "sizes":
            sizes(zip_path, sys.argv[4], folder)
        else:
            fail("unknown check " + what)


if __name__ == "__main__":
    main()
