#!/usr/bin/env python3
"""Times whole commands side by side and writes a table of medians.

Each command runs once as a warm-up and then RUNS times (default 5); the
table gives the median wall time, lines per second, the peak resident memory
of the child (from wait4) and the ratio of the median to a baseline's median.
"""
import json
import os
import statistics
import subprocess
import sys
import time


def run_once(argv, cwd, stdout_path):
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    return wall, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def main():
    plan = json.load(open(sys.argv[1]))
    runs = int(os.environ.get("RUNS", "5"))
    results = {}
    rows = []
    for c in plan["commands"]:
        sink = os.path.join(c["cwd"], ".bench-stdout")
        run_once(c["argv"], c["cwd"], sink)  # warm-up
        walls, rss, codes = [], [], set()
        for _ in range(runs):
            w, m, code = run_once(c["argv"], c["cwd"], sink)
            walls.append(w)
            rss.append(m)
            codes.add(code)
        os.remove(sink)
        med = statistics.median(walls)
        results[c["name"]] = med
        rows.append((c, med, max(rss), sorted(codes)))
    lines = [
        "| command | median s | lines/s | peak RSS KB | ratio | vs | exit |",
        "|---|---:|---:|---:|---:|---|---|",
    ]
    for c, med, rss, codes in rows:
        base = c.get("baseline")
        ratio = f"{med / results[base]:.3f}" if base in results else ""
        lps = f"{c['lines'] / med:,.0f}" if med > 0 else ""
        lines.append(f"| {c['name']} | {med:.3f} | {lps} | {rss} | {ratio} | {base or ''} | "
                     f"{','.join(map(str, codes))} |")
    table = "\n".join(lines) + "\n"
    sys.stdout.write(table)
    with open(plan["output"], "w") as f:
        f.write(f"Runs per command: {runs} after one warm-up.\n\n" + table)


if __name__ == "__main__":
    main()
