#!/usr/bin/env python3
"""The checker's rewrite and the plug-in's give the same bytes.

For every file of the fuzz corpus, the native orvendale-events (the POSIX rewrite) and the Windows
orvendale-events.exe (whose rewrite is the plug-in's own reminder store) each run `check --fix` on a
copy of it. Both must end with the same exit status, leave the same bytes in events.txt, and keep
the same version of the file as it was under history/ (or none, when nothing was rewritten). The
one difference the two builds document is what joins merged texts: the code page's middle dot on
Windows, " - " from the Linux build, which cannot know the code page.

  rewrite_agreement.py CORPUS_DIR NATIVE_TOOL WINDOWS_TOOL EMULATOR...
"""
import os
import shutil
import subprocess
import sys
import tempfile


# The middle dot between merged texts, in Windows-1252, the code page of the test prefix.
MIDDLE_DOT = b" \xb7 "


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=120)
    return done.returncode, done.stdout.decode("latin-1")


def versions(folder):
    """The bytes of each version kept, in the order the order file names them; the names carry the
    time of the save, which the two runs need not share."""
    history = os.path.join(folder, "history")
    if not os.path.isdir(history):
        return []
    with open(os.path.join(history, "order.txt"), "rb") as f:
        order = f.read().decode("ascii").split("\r\n")[:-1]
    if sorted(order) != sorted(n for n in os.listdir(history) if n != "order.txt"):
        return ["the order file does not name the versions: " + " ".join(order)]
    found = []
    for name in order:
        with open(os.path.join(history, name), "rb") as f:
            found.append(f.read())
    return found


def main():
    corpus, native, windows, emulator = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    if not os.access(native, os.X_OK):
        print(f"no native checker at {native}: build the native tree first (scripts/build)")
        return 1
    problems = []
    names = sorted(n for n in os.listdir(corpus) if os.path.isfile(os.path.join(corpus, n)))
    rewritten = 0
    for name in names:
        with open(os.path.join(corpus, name), "rb") as f:
            original = f.read()
        if MIDDLE_DOT in original:
            problems.append(f"{name}: holds a middle dot already, which the comparison cannot tell")
        with tempfile.TemporaryDirectory() as scratch:
            sides = {}
            for side in ("native", "windows"):
                folder = os.path.join(scratch, side)
                os.mkdir(folder)
                with open(os.path.join(folder, "events.txt"), "wb") as f:
                    f.write(original)
                if side == "native":
                    status, output = run([native, "check", "--fix", "events.txt"], folder)
                else:
                    status, output = run(emulator + [windows, "check", "--fix", "events.txt"],
                                         folder)
                with open(os.path.join(folder, "events.txt"), "rb") as f:
                    sides[side] = (status, f.read(), versions(folder), output)
            n, w = sides["native"], sides["windows"]
            w = (w[0], w[1].replace(MIDDLE_DOT, b" - "), w[2], w[3])
            if n[0] != w[0]:
                problems.append(f"{name}: exit {n[0]} natively, {w[0]} on Windows\n{n[3]}\n{w[3]}")
            if n[1] != w[1]:
                problems.append(f"{name}: the files differ:\n  native  {n[1]!r}\n  windows {w[1]!r}")
            if n[2] != w[2]:
                problems.append(f"{name}: the versions kept differ: {len(n[2])} and {len(w[2])}")
            if n[1] != original:
                rewritten += 1
                if n[2] != [original]:
                    problems.append(f"{name}: rewritten without the old file kept as a version")
    if rewritten == 0:
        problems.append("no corpus file was rewritten: the agreement was never put to the test")
    for problem in problems:
        print(problem)
    print(f"{len(names)} files, {rewritten} rewritten, {len(problems)} disagreements")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
