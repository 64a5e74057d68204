#!/usr/bin/env python3
"""scripts/bench-sync's measurement: the first round of N reminders, a round with no change, and a
round with 10 changes, in requests and milliseconds (each the median of three fresh runs, or of
ORV_SYNC_BENCH_RUNS).

  bench_sync.py N WINDOWS_TOOL EMULATOR...
"""
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import servers  # noqa: E402
import sync_test  # noqa: E402


def timed(desk):
    start = time.monotonic()
    code, out = desk.sync(timeout=3600)  # a first round of 10,000 takes minutes
    elapsed = (time.monotonic() - start) * 1000
    if code != 0:
        raise SystemExit(f"the round failed: {out}")
    return int(re.search(r"\((\d+) requests?\)", out).group(1)), elapsed


def main():
    n = int(sys.argv[1])
    sync_test.TOOL, sync_test.EMULATOR = sys.argv[2], sys.argv[3:]
    lines = [f"{1 + i % 28}.{1 + i // 28 % 12}.{2027 + i // 336} reminder {i}" for i in range(n)]
    results = {"first round": [], "no change": [], "10 changes": []}
    runs = int(os.environ.get("ORV_SYNC_BENCH_RUNS", "3"))
    for run in range(runs):
        server = servers.Radicale()
        try:
            client = servers.Client(server.port)
            collection = f"/anna/bench{run}/"
            client.make_calendar(collection)
            desk = sync_test.Desktop("Bench", server.url(collection))
            desk.write(*lines)
            results["first round"].append(timed(desk))
            results["no change"].append(timed(desk))
            changed = list(lines)
            for i in range(0, n, max(1, n // 10))[:10]:
                changed[i] += " changed"
            desk.write(*changed)
            results["10 changes"].append(timed(desk))
            desk.remove()
        finally:
            server.stop()
    print(f"sync of {n} reminders with Radicale on 127.0.0.1 (median of {runs}, the tool's "
          "start under Wine included)")
    for name, runs in results.items():
        requests = statistics.median(r for r, _ in runs)
        ms = statistics.median(t for _, t in runs)
        print(f"  {name:12} {int(requests):6} requests {ms:10.0f} ms")


if __name__ == "__main__":
    main()
