#!/usr/bin/env python3
"""Times whole commands side by side and writes a table of medians.

Every command runs once as a warm-up; then the commands take turns, RUNS
rounds (default 5) of one run each, so that a change in the load of a shared
machine falls on all of them alike.  The table gives the median wall time,
the median processor time (user and system) of the child, lines per second,
the peak resident memory of the command and the ratios of both medians to a
baseline's.

The peak resident memory that wait4 reports for a child of this script
includes the script's own memory at the fork, which the child keeps as its
high-water mark through exec.  So each run also goes through GNU time, whose
own small fork makes the figure the command's; without /usr/bin/time the
column falls back to wait4 and says so.
"""
import json
import os
import statistics
import subprocess
import sys
import time


GNU_TIME = "/usr/bin/time"
HAVE_GNU_TIME = os.access(GNU_TIME, os.X_OK)


def run_once(argv, cwd, stdout_path):
    rss_path = stdout_path + ".rss"
    if HAVE_GNU_TIME:
        argv = [GNU_TIME, "-f", "%M", "-o", rss_path, "--"] + argv
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    cpu = usage.ru_utime + usage.ru_stime
    rss = usage.ru_maxrss
    if HAVE_GNU_TIME:
        with open(rss_path) as f:
            # GNU time writes a note before the figure when the command fails.
            rss = int(f.read().split()[-1])
        os.remove(rss_path)
    return wall, cpu, rss, os.waitstatus_to_exitcode(status)


def main():
    plan = json.load(open(sys.argv[1]))
    runs = int(os.environ.get("RUNS", "5"))
    commands = plan["commands"]
    walls = {c["name"]: [] for c in commands}
    cpus = {c["name"]: [] for c in commands}
    rss = {c["name"]: 0 for c in commands}
    codes = {c["name"]: set() for c in commands}

    def run(c):
        sink = os.path.join(c["cwd"], ".bench-stdout")
        result = run_once(c["argv"], c["cwd"], sink)
        os.remove(sink)
        return result

    for c in commands:
        run(c)  # warm-up
    for _ in range(runs):
        for c in commands:
            w, cpu, m, code = run(c)
            name = c["name"]
            walls[name].append(w)
            cpus[name].append(cpu)
            rss[name] = max(rss[name], m)
            codes[name].add(code)

    wall_med = {n: statistics.median(v) for n, v in walls.items()}
    cpu_med = {n: statistics.median(v) for n, v in cpus.items()}
    rss_title = "peak RSS KB" if HAVE_GNU_TIME else "peak RSS KB (with the harness)"
    lines = [
        f"| command | median s | median CPU s | lines/s | {rss_title} | x mawk | ratio | CPU ratio "
        "| vs | exit |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---|---|",
    ]
    for c in commands:
        name = c["name"]
        base = c.get("baseline")
        med = wall_med[name]
        ratio = f"{med / wall_med[base]:.3f}" if base in wall_med else ""
        cpu_ratio = (f"{cpu_med[name] / cpu_med[base]:.3f}"
                     if base in cpu_med and cpu_med[base] > 0 else "")
        lps = f"{c['lines'] / med:,.0f}" if med > 0 else ""
        awk = c.get("mawk")
        x_mawk = f"{med / wall_med[awk]:.3f}" if awk in wall_med else ""
        lines.append(f"| {name} | {med:.3f} | {cpu_med[name]:.3f} | {lps} | {rss[name]} | {x_mawk} | "
                     f"{ratio} | {cpu_ratio} | {base or ''} | "
                     f"{','.join(map(str, sorted(codes[name])))} |")
    table = "\n".join(lines) + "\n"
    sys.stdout.write(table)
    with open(plan["output"], "w") as f:
        f.write(f"Runs per command: {runs} after one warm-up, the commands taking turns.\n\n"
                + table)


if __name__ == "__main__":
    main()
