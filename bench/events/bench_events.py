#!/usr/bin/env python3
"""scripts/bench-events' measurement: orvendale-events at scale, each figure the median of three
fresh runs (or of ORV_EVENTS_BENCH_RUNS) in seconds of wall time, the program's start included,
and the processor seconds it took (a busy machine stretches the first, hardly the second):

  export  of 1,000,000 lines (a tenth of the days with three reminders) to a calendar file;
  import  of 200,000 all-day events (four a day) into an empty folder;
  import  of the same onto 2,100 days of reminders (the events' first 2,100 days).

  bench_events.py LABEL TOOL [EMULATOR...] [-- LABEL TOOL [EMULATOR...]]...

Each LABEL names a build of the tool (native, win64, win32); its command is TOOL run through the
EMULATOR words given (cmake/wine-run and a Wine loader for a Windows build)."""
import datetime
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TARGET_SECONDS = 2.0


def dates(first, count):
    day = datetime.date.fromordinal(first.toordinal())
    for _ in range(count):
        yield day
        day += datetime.timedelta(days=1)


def key(day):
    return f"{day.day}.{day.month}.{day.year}"


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("ascii"))


def million_lines(path):
    lines = []
    for n, day in enumerate(dates(datetime.date(1700, 1, 1), 10**6)):
        for k in range(3 if n % 10 == 0 else 1):
            lines.append(f"{key(day)} reminder {len(lines)} of day {n}" + (f" ({k})" if k else ""))
            if len(lines) == 10**6:
                write_lines(path, lines)
                return


def calendar_file(path, events):
    parts = ["BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n"]
    start = datetime.date(2000, 1, 1)
    for i in range(events):
        day = start + datetime.timedelta(days=i // 4)
        after = day + datetime.timedelta(days=1)
        parts.append(
            "BEGIN:VEVENT\r\n"
            f"UID:bench-{i}@example.invalid\r\n"
            "DTSTAMP:20260101T000000Z\r\n"
            f"DTSTART;VALUE=DATE:{day:%Y%m%d}\r\n"
            f"DTEND;VALUE=DATE:{after:%Y%m%d}\r\n"
            f"SUMMARY:Event {i} of the calendar\r\n"
            "END:VEVENT\r\n")
    parts.append("END:VCALENDAR\r\n")
    with open(path, "wb") as f:
        f.write("".join(parts).encode("ascii"))


def days_of_reminders(path, days):
    write_lines(path, [f"{key(day)} own reminder {n}"
                       for n, day in enumerate(dates(datetime.date(2000, 1, 1), days))])


def run(command, cwd):
    """Wall seconds and the processor seconds of the program (user and system)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(command)}: exit {done.returncode}\n"
                         f"{done.stderr.decode(errors='replace')[-2000:]}")
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return elapsed, cpu


def main():
    args = sys.argv[1:]
    builds = []
    while args:
        cut = args.index("--") if "--" in args else len(args)
        label, tool, *emulator = args[:cut]
        builds.append((label, emulator + [tool]))
        args = args[cut + 1:]
    runs = int(os.environ.get("ORV_EVENTS_BENCH_RUNS", "3"))
    work = tempfile.mkdtemp(prefix="orv-events-bench-")
    try:
        lines, ics, days = (os.path.join(work, name)
                            for name in ("lines.txt", "events.ics", "days.txt"))
        million_lines(lines)
        calendar_file(ics, 200000)
        days_of_reminders(days, 2100)
        steps = [
            ("export 1,000,000 lines", None,
             lambda tool: tool + ["export", "-o", "out.ics", lines]),
            ("import 200,000 events, empty file", None,
             lambda tool: tool + ["import", ics, "events.txt"]),
            ("import 200,000 events onto 2,100 days", days,
             lambda tool: tool + ["import", ics, "events.txt"]),
        ]
        print(f"| step | build | median s | runs s | processor s (median) "
              f"| target {TARGET_SECONDS:g} s |")
        print("|---|---|---|---|---|---|")
        for name, start_file, command in steps:
            for label, tool in builds:
                times, cpus = [], []
                for _ in range(runs):
                    folder = tempfile.mkdtemp(dir=work)
                    if start_file:
                        shutil.copyfile(start_file, os.path.join(folder, "events.txt"))
                    elapsed, cpu = run(command(tool), folder)
                    times.append(elapsed)
                    cpus.append(cpu)
                    shutil.rmtree(folder)
                median = statistics.median(times)
                shown = ", ".join(f"{t:.2f}" for t in times)
                verdict = "met" if median <= TARGET_SECONDS else "missed"
                print(f"| {name} | {label} | {median:.2f} | {shown} | "
                      f"{statistics.median(cpus):.2f} | {verdict} |", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
