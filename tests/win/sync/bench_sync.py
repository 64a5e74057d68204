#!/usr/bin/env python3
"""scripts/bench-sync's measurement: the first round of N reminders, a round with no change, and a
round with 10 changes, in requests and milliseconds (each the median of ORV_SYNC_BENCH_RUNS fresh
runs, default 3).

Against Radicale it also times the server alone, as a plain client sees it at the end: one more
new item (PUT with If-None-Match: *) into the collection of N, on a fresh connection as Radicale
takes one request per connection. The round's time less the server's is the client's.

With --stub the server is the small stub of the fault tests, which answers at once: the rounds
then measure the client alone (and the TCP connections it opened).

  bench_sync.py [--stub] N WINDOWS_TOOL EMULATOR...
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
    code, out = desk.sync(timeout=4 * 3600)  # a first round of 10,000 takes minutes
    elapsed = (time.monotonic() - start) * 1000
    if code != 0:
        raise SystemExit(f"the round failed: {out}")
    return int(re.search(r"\((\d+) requests?\)", out).group(1)), elapsed


def server_put_ms(client, collection, probes=20):
    """The median time Radicale takes to answer one more new item, as a plain client sees it."""
    times = []
    for i in range(probes):
        path = f"{collection}probe-{i}.ics"
        ics = servers.event(f"probe-{i}", "20300101", f"probe {i}")
        start = time.monotonic()
        status, _, _ = client.request("PUT", path, ics, {
            "Content-Type": "text/calendar; charset=utf-8", "If-None-Match": "*"})
        times.append((time.monotonic() - start) * 1000)
        assert status == 201, status
    for i in range(probes):
        client.delete(f"{collection}probe-{i}.ics")
    return statistics.median(times)


def main():
    args = sys.argv[1:]
    stub = args[0] == "--stub"
    if stub:
        args = args[1:]
    n = int(args[0])
    sync_test.TOOL, sync_test.EMULATOR = args[1], args[2:]
    lines = [f"{1 + i % 28}.{1 + i // 28 % 12}.{2027 + i // 336} reminder {i}" for i in range(n)]
    results = {"first round": [], "no change": [], "10 changes": []}
    connections, put_ms = [], []
    runs = int(os.environ.get("ORV_SYNC_BENCH_RUNS", "3"))
    for run in range(runs):
        server = servers.Stub() if stub else servers.Radicale()
        try:
            collection = f"/anna/bench{run}/"
            if not stub:
                client = servers.Client(server.port)
                client.make_calendar(collection)
            desk = sync_test.Desktop("Bench", server.url(collection))
            desk.write(*lines)
            results["first round"].append(timed(desk))
            if stub:
                connections.append(server.connections)
            results["no change"].append(timed(desk))
            changed = list(lines)
            for i in range(0, n, max(1, n // 10))[:10]:
                changed[i] += " changed"
            desk.write(*changed)
            results["10 changes"].append(timed(desk))
            if not stub:
                put_ms.append(server_put_ms(client, collection))
            desk.remove()
        finally:
            server.stop()
    where = "the stub server (answers at once)" if stub else "Radicale"
    print(f"sync of {n} reminders with {where} on 127.0.0.1 (median of {runs}, the tool's "
          "start under Wine included)")
    for name, runs in results.items():
        requests = statistics.median(r for r, _ in runs)
        ms = statistics.median(t for _, t in runs)
        print(f"  {name:12} {int(requests):6} requests {ms:10.0f} ms")
    if connections:
        print(f"  first round over {int(statistics.median(connections))} TCP connection(s)")
    if put_ms:
        print(f"  Radicale alone, one more new item into {n}: {statistics.median(put_ms):.1f} ms "
              "(a plain client, median of 20)")


if __name__ == "__main__":
    main()
