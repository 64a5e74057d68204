#!/usr/bin/env python3
"""Two calendar folders (two desktops) and a third client writing to the server directly, 200
random steps of edits and sync rounds against Radicale (or Xandikos: ORV_SYNC_SERVER=xandikos). At the end, after a few rounds to settle,
all three agree, no text that nobody changed or deleted is lost, and nothing is doubled.

  sync_property.py WINDOWS_TOOL EMULATOR...      (ORV_SYNC_SEED picks another sequence)
"""
import os
import random
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import servers  # noqa: E402
import sync_test  # noqa: E402


def main():
    sync_test.TOOL, sync_test.EMULATOR = sys.argv[1], sys.argv[2:]
    seed = int(os.environ.get("ORV_SYNC_SEED", "2026"))
    rng = random.Random(seed)
    server = servers.SERVERS[os.environ.get("ORV_SYNC_SERVER", "radicale")]()
    client = servers.Client(server.port)
    collection = "/anna/property/"
    client.make_calendar(collection)
    desks = [sync_test.Desktop("Home", server.url(collection)) for _ in range(2)]
    made, touched = set(), set()  # every text written; those edited or deleted since
    counter = [0]
    failures = []

    def new_text():
        counter[0] += 1
        text = "t%d" % counter[0]
        made.add(text)
        return text

    def day():
        return rng.randrange(1, 29), rng.randrange(1, 13)

    def text_of(line):
        return line.split(" ", 1)[1]

    try:
        for step in range(200):
            who = rng.randrange(3)
            action = rng.choice(["add", "edit", "move", "delete", "sync", "sync"])
            if who < 2:
                desk = desks[who]
                lines = desk.lines()
                if action == "sync" or (not lines and action != "add"):
                    code, out = desk.sync()
                    if code == 2:
                        failures.append(f"step {step}: desk {who} could not sync: {out}")
                    continue
                if action == "add":
                    d, m = day()
                    lines.append(f"{d}.{m}.2027 {new_text()}")
                else:
                    i = rng.randrange(len(lines))
                    touched.add(text_of(lines[i]))
                    key, text = lines[i].split(" ", 1)
                    if action == "edit":
                        lines[i] = f"{key} {new_text()}"
                    elif action == "move":
                        d, m = day()
                        lines[i] = f"{d}.{m}.2027 {text}"
                        touched.discard(text)  # the text itself stays
                    else:
                        del lines[i]
                desk.write(*lines)
            else:
                items = client.items(collection)
                if action in ("add", "sync") or not items:
                    d, m = day()
                    uid = "c%d" % step
                    client.put(f"{collection}{uid}.ics",
                               servers.event(uid, "2027%02d%02d" % (m, d), new_text()))
                    continue
                href = rng.choice(sorted(items))
                etag, data = items[href]
                summary = re.search(r"^SUMMARY:(.*?)\r?$", data, re.M).group(1)
                if action == "delete":
                    touched.add(summary)
                    client.delete(href)
                else:
                    touched.add(summary)
                    client.put(href, data.replace("SUMMARY:" + summary, "SUMMARY:" + new_text()),
                               etag)
        for _ in range(2):
            for desk in desks:
                code, out = desk.sync()
                if code == 2:
                    failures.append("settling: " + out)
        a, b = desks[0].lines(), desks[1].lines()
        on_server = []
        for _, data in client.items(collection).values():
            m = re.search(r"DTSTART;VALUE=DATE:2027(\d\d)(\d\d)", data)
            s = re.search(r"^SUMMARY:(.*?)\r?$", data, re.M)
            on_server.append(f"{int(m.group(2))}.{int(m.group(1))}.2027 {s.group(1)}")
        on_server.sort()
        if a != b or a != on_server:
            failures.append(f"not in step:\n  A {a}\n  B {b}\n  server {on_server}")
        for name, lines in (("A", a), ("B", b), ("server", on_server)):
            if len(set(lines)) != len(lines):
                failures.append(f"{name} holds a line twice: {lines}")
        present = {text_of(line) for line in a + b + on_server}
        lost = sorted(made - touched - present)
        if lost:
            failures.append(f"texts nobody changed or deleted are gone: {lost}")
        print(f"{server.name}, seed {seed}: {counter[0]} texts written, {len(a)} lines in step at the end")
    finally:
        for desk in desks:
            desk.remove()
        server.stop()
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
