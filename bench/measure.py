#!/usr/bin/env python3
"""Times the two programs side by side with mawk and writes a table of medians.

Every command runs once as a warm-up; then the commands take turns, RUNS
rounds (default 5) of one run each, so that a change in the load of a shared
machine falls on all of them alike.  The first table gives the median wall
time, the median processor time (user and system) of the child, lines per
second, the peak resident memory of the command and the ratios of the median
to mawk's and to another command's.

The peak resident memory that wait4 reports for a child of this script
includes the script's own memory at the fork, which the child keeps as its
high-water mark through exec.  So each run also goes through GNU time, whose
own small fork makes the figure the command's; without /usr/bin/time the
column falls back to wait4 and says so.

The scaling table gives, for both programs on 1,000,000 lines and on the
largest returns (10,000,000 lines unless --huge-lines says otherwise), each
worker count from 1 to 14 and the default: the median wall and processor
time, the processor time over one thread's, the wall time over mawk's on the
same file and over 8 workers'.

Eight one-thread runs of an eighth of the clean return each, all at once in
working directories of their own, are the machine's floor for a threaded
run: the same lines on eight processors with no hand-off between threads.
On a shared machine a processor under load is slower than one alone, so a
threaded run's processor time is held against theirs as well as against one
thread's (the floor less seven runs' start-up, the processor time of a run
over 20 lines).

The instructions table counts instructions with callgrind on one thread: the
difference between a run over 100,000 lines and a run over 20 lines, divided
by the difference in lines, is the cost of a line without the start-up.

The last table holds each target against its figure.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

GNU_TIME = "/usr/bin/time"
HAVE_GNU_TIME = os.access(GNU_TIME, os.X_OK)


SCALING = (1, 2, 4, 8, 12, 14, None)  # worker counts timed; None: the programs' choice


def processors():
    """The processors that this process, and so the programs, may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def default_threads(path):
    """The worker count that the programs choose for a data file when
    VORA_THREADS is unset: in-line under 1 MB, else one worker a 256 KB, at
    most the processors less three (fewer when other work keeps processors
    busy as the run starts, which the programs read and this script does
    not: the figure is the most they choose)."""
    size = os.path.getsize(path)
    if size < 1 << 20:
        return 1
    return max(1, min(processors() - 3, size // (256 << 10), 64))


class Command:
    def __init__(self, name, argv, cwd, lines, threads=None, mawk=None, vs=None, repeat=1,
                 rounds=None):
        self.name = name
        self.argv = argv
        self.cwd = cwd
        self.lines = lines
        self.threads = threads  # VORA_THREADS, or None to leave it unset
        self.mawk = mawk        # name of the mawk command of the same file
        self.vs = vs            # name of the command this one is compared with
        self.repeat = repeat    # runs in a row per sample (short commands)
        self.rounds = rounds    # timed rounds, when fewer than the others
        self.walls, self.cpus = [], []
        self.rss = 0
        self.codes = set()

    def env(self):
        env = dict(os.environ)
        env.pop("VORA_THREADS", None)
        env.pop("VORA_BLOCK_BYTES", None)
        if self.threads is not None:
            env["VORA_THREADS"] = str(self.threads)
        return env

    def run_once(self):
        sink = os.path.join(self.cwd, ".bench-stdout")
        rss_path = sink + ".rss"
        argv = self.argv
        if HAVE_GNU_TIME:
            argv = [GNU_TIME, "-f", "%M", "-o", rss_path, "--"] + argv
        env = self.env()
        wall = cpu = 0.0
        for _ in range(self.repeat):
            with open(sink, "wb") as out:
                start = time.perf_counter()
                proc = subprocess.Popen(argv, cwd=self.cwd, stdout=out,
                                        stderr=subprocess.DEVNULL, env=env)
                _, status, usage = os.wait4(proc.pid, 0)
                wall += time.perf_counter() - start
            cpu += usage.ru_utime + usage.ru_stime
            rss = usage.ru_maxrss
            if HAVE_GNU_TIME:
                with open(rss_path) as f:
                    # GNU time writes a note before the figure when the command fails.
                    rss = int(f.read().split()[-1])
                os.remove(rss_path)
            self.rss = max(self.rss, rss)
            self.codes.add(os.waitstatus_to_exitcode(status))
        os.remove(sink)
        return wall / self.repeat, cpu / self.repeat

    def median(self):
        return statistics.median(self.walls)

    def cpu_median(self):
        return statistics.median(self.cpus)


def callgrind_instructions(argv, cwd):
    """Instructions that callgrind counts for a whole run on one thread."""
    env = dict(os.environ)
    env["VORA_THREADS"] = "1"
    env.pop("VORA_BLOCK_BYTES", None)
    out = os.path.join(cwd, ".bench-callgrind")
    proc = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + argv,
                          cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
    if os.path.exists(out):
        os.remove(out)
    m = re.search(r"Collected\s*:\s*(\d+)", proc.stderr)
    if m is None:
        raise RuntimeError("callgrind gave no count for " + " ".join(argv))
    return int(m.group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--lines", type=int, required=True)
    ap.add_argument("--base", help="bin directory of another build to time side by side")
    ap.add_argument("--huge-data", help="directory of the largest returns")
    ap.add_argument("--huge-lines", type=int, default=0)
    args = ap.parse_args()
    runs = max(5, int(os.environ.get("RUNS", "5")))
    huge_runs = max(1, int(os.environ.get("HUGE_RUNS", "3")))
    n = args.lines
    data, out = args.data, args.out
    dt = default_threads(f"{data}/contract_clean.csv")
    cores = processors()
    sizes = [(n, data, None)]
    if args.huge_data and args.huge_lines:
        sizes.append((args.huge_lines, args.huge_data, huge_runs))

    def lines_label(k):
        return f"{k:,} lines"

    commands = []

    def add(*a, **k):
        c = Command(*a, **k)
        commands.append(c)
        return c

    programs = [
        # program, record, mawk field count, working directory
        ("81047", "contract", 32, os.path.join(out, "run81047")),
        ("81046", "person", 23, os.path.join(out, "run81046")),
    ]
    add("wc -l contract csv", ["wc", "-l", f"{data}/contract_clean.csv"],
        programs[0][3], n, mawk="mawk contract csv")
    for prog, rec, nf, cwd in programs:
        binary = os.path.join(args.bin, prog)
        clean = f"{data}/{rec}_clean"
        awk = f"mawk {rec} csv"
        add(awk, ["mawk", "-F,", f"NF!={nf}{{n++}} END{{print n+0}}", clean + ".csv"], cwd, n)
        if args.base:
            add(f"{prog} -q csv (base)", [os.path.join(args.base, prog), clean + ".csv", "-q"],
                cwd, n, mawk=awk)
        for t in SCALING:
            add(f"{prog} -q csv", [binary, clean + ".csv", "-q"], cwd, n, threads=t, mawk=awk,
                vs=None if t == 1 else (f"{prog} -q csv", 1))
        for k, directory, rounds in sizes[1:]:
            big = f"{directory}/{rec}_clean.csv"
            big_awk = f"mawk {rec} csv, {lines_label(k)}"
            add(big_awk, ["mawk", "-F,", f"NF!={nf}{{n++}} END{{print n+0}}", big], cwd, k,
                rounds=rounds)
            for t in SCALING:
                add(f"{prog} -q csv, {lines_label(k)}", [binary, big, "-q"], cwd, k, threads=t,
                    mawk=big_awk, vs=(f"{prog} -q csv, {lines_label(k)}", 1), rounds=rounds)
        # The batch: 15 working directories at once, 14 returns of 5,000 lines each.
        batch = os.path.join(out, f"batch{prog}")
        script = (f'for d in "{batch}"/*/; do (cd "$d" && for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 '
                  f'14; do "{binary}" return.csv -q >/dev/null || exit 1; done) & done; wait')
        for t in (1, None):
            add(f"{prog} batch 210 x 5,000 lines, 15 at once", ["sh", "-c", script], cwd,
                210 * 5000, threads=t, vs=None if t == 1 else
                (f"{prog} batch 210 x 5,000 lines, 15 at once", 1))
        # The parallel floor (see run.sh): eight one-thread runs of an eighth each, at once.
        eighths = os.path.join(out, f"eighths{prog}")
        script = (f'for k in 0 1 2 3 4 5 6 7; do (cd "{eighths}/$k" && exec "{binary}" '
                  f'"{data}/{rec}_eighth_0$k" -q >/dev/null) & done; wait')
        add(f"{prog} 8 one-thread runs of an eighth, at once", ["sh", "-c", script], cwd, n,
            threads=1, mawk=awk, vs=(f"{prog} -q csv", 1))
        if rec == "contract":
            # The same floor for the return with 10 % errors, reported in full.
            script = (f'for k in 0 1 2 3 4 5 6 7; do (cd "{eighths}/$k" && exec "{binary}" '
                      f'"{data}/{rec}_err10_eighth_0$k" -q -e0 -x >/dev/null) & done; wait')
            add(f"{prog} 8 one-thread runs of an eighth, 10% errors, at once",
                ["sh", "-c", script], cwd, n, threads=1, mawk=awk)
        for t in (1, None):
            csv = (f"{prog} -q csv", t)
            add(f"{prog} progress csv", [binary, clean + ".csv"], cwd, n, threads=t, mawk=awk,
                vs=csv)
            add(f"{prog} -q -tt", [binary, clean + ".tab", "-q", "-tt"], cwd, n, threads=t,
                mawk=awk, vs=csv)
            add(f"{prog} -q -tf", [binary, clean + ".fixed", "-q", "-tf"], cwd, n, threads=t,
                mawk=awk, vs=csv)
            if rec == "contract":
                add(f"{prog} -q -e0 -x 10% errors", [binary, f"{data}/{rec}_err10.csv", "-q",
                                                     "-e0", "-x"], cwd, n, threads=t, mawk=awk,
                    vs=csv)
            add(f"{prog} -q 10,000 lines", [binary, f"{out}/{rec}_10000.csv", "-q"], cwd, 10000,
                threads=t)
            add(f"{prog} -q 100,000 lines", [binary, f"{out}/{rec}_100000.csv", "-q"], cwd, 100000,
                threads=t)
            add(f"{prog} -q 20 lines", [binary, f"{out}/{rec}_20.csv", "-q"], cwd, 20, threads=t,
                repeat=20)
        if args.base:
            add(f"{prog} -q 20 lines (base)", [os.path.join(args.base, prog), f"{out}/{rec}_20.csv",
                                               "-q"], cwd, 20, repeat=20)

    def key(c):
        return (c.name, c.threads)

    by_key = {key(c): c for c in commands}
    by_name = {}
    for c in commands:
        by_name.setdefault(c.name, c)

    for c in commands:
        c.run_once()  # warm-up
    for r in range(runs):
        for c in commands:
            if c.rounds is not None and r >= c.rounds:
                continue
            w, cpu = c.run_once()
            c.walls.append(w)
            c.cpus.append(cpu)

    def tlabel(t):
        return "default" if t is None else str(t)

    rss_title = "peak RSS KB" if HAVE_GNU_TIME else "peak RSS KB (with the harness)"
    rows = [
        f"| command | threads | median s | median CPU s | lines/s | {rss_title} | x mawk "
        "| vs | ratio | exit |",
        "|---|---|---:|---:|---:|---:|---:|---|---:|---|",
    ]
    for c in commands:
        med = c.median()
        awk = by_name.get(c.mawk)
        x_mawk = f"{med / awk.median():.3f}" if awk else ""
        other = by_key.get(c.vs) if c.vs else None
        ratio = f"{med / other.median():.3f}" if other else ""
        vs = f"{other.name} ({tlabel(other.threads)})" if other else ""
        lps = f"{c.lines / med:,.0f}" if med > 0 else ""
        own = c.argv[0].startswith(args.bin) or "batch" in c.name or "eighth" in c.name
        threads = tlabel(c.threads) if own else ""
        rows.append(f"| {c.name} | {threads} | {med:.4f} | {c.cpu_median():.4f} | {lps} | "
                    f"{c.rss} | {x_mawk} | {vs} | {ratio} | "
                    f"{','.join(map(str, sorted(c.codes)))} |")
    timing = "\n".join(rows) + "\n"

    # Scaling over the worker counts, CPU beside wall.
    srows = ["| program | lines | threads | median s | median CPU s | CPU / 1 thread | x mawk "
             "| / 8 threads |", "|---|---:|---|---:|---:|---:|---:|---:|"]
    for prog, rec, nf, cwd in programs:
        for k, directory, rounds in sizes:
            name = f"{prog} -q csv" if directory == data else f"{prog} -q csv, {lines_label(k)}"
            one = by_key[(name, 1)]
            eight = by_key[(name, 8)]
            awk = by_name[one.mawk].median()
            for t in SCALING:
                c = by_key[(name, t)]
                shown = tlabel(t) if t is not None else f"default (at most {default_threads(c.argv[1])})"
                srows.append(f"| {prog} | {k:,} | {shown} | {c.median():.4f} | "
                             f"{c.cpu_median():.4f} | {c.cpu_median() / one.cpu_median():.3f} | "
                             f"{c.median() / awk:.3f} | {c.median() / eight.median():.3f} |")
    scaling = "\n".join(srows) + "\n"

    # Instructions a line, start-up excluded.
    small, large = 20, 100000
    per_line = {}
    irows = ["| command | instructions, 20 lines | instructions, 100,000 lines "
             "| instructions a line |", "|---|---:|---:|---:|"]
    for prog, rec, nf, cwd in programs:
        for label, argv_of in (
                (f"{prog} -q csv, 1 thread",
                 lambda f, prog=prog: [os.path.join(args.bin, prog), f, "-q"]),
                (f"mawk -F, NF!={nf}",
                 lambda f, nf=nf: ["mawk", "-F,", f"NF!={nf}{{n++}} END{{print n+0}}", f])):
            a = callgrind_instructions(argv_of(f"{out}/{rec}_{small}.csv"), cwd)
            b = callgrind_instructions(argv_of(f"{out}/{rec}_{large}.csv"), cwd)
            per_line[label] = (b - a) / (large - small)
            irows.append(f"| {label} | {a:,} | {b:,} | {per_line[label]:,.0f} |")
    instructions = "\n".join(irows) + "\n"

    # The targets.
    trows = ["| target | figure | limit | met |", "|---|---:|---:|---|"]

    def target(text, figure, limit, fmt="{:.3f}", at_most=True):
        met = figure <= limit if at_most else figure >= limit
        trows.append(f"| {text} | {fmt.format(figure)} | {('<= ' if at_most else '>= ')}"
                     f"{fmt.format(limit)} | {'yes' if met else 'NO'} |")

    def figure(text, value, fmt="{:.3f}"):
        trows.append(f"| {text} | {fmt.format(value)} | | |")

    def med(name, threads):
        return by_key[(name, threads)].median()

    def cpu(name, threads):
        return by_key[(name, threads)].cpu_median()

    for prog, rec, nf, cwd in programs:
        awk = by_name[f"mawk {rec} csv"].median()
        target(f"{prog} -q csv, default threads ({dt}), x mawk", med(f"{prog} -q csv", None) / awk,
               0.25)
        target(f"{prog} -q csv, 1 thread, x mawk", med(f"{prog} -q csv", 1) / awk, 0.8)
        limit = 3800 if prog == "81047" else 3000
        target(f"{prog} instructions a line, 1 thread", per_line[f"{prog} -q csv, 1 thread"],
               limit, "{:,.0f}")
        target(f"{prog} speed-up 1 to 8 threads", med(f"{prog} -q csv", 1) /
               med(f"{prog} -q csv", 8), 5.0, "{:.2f}", at_most=False)
        target(f"{prog} CPU, 8 threads / 1 thread, {n:,} lines", cpu(f"{prog} -q csv", 8) /
               cpu(f"{prog} -q csv", 1), 1.15)
        # Less the start-ups of seven of the eight runs: a threaded run starts once.
        floor = (cpu(f"{prog} 8 one-thread runs of an eighth, at once", 1) -
                 7 * cpu(f"{prog} -q 20 lines", 1))
        figure(f"{prog} CPU, 8 one-thread runs of an eighth at once / 1 thread (the machine's "
               "floor for 8 threads)", floor / cpu(f"{prog} -q csv", 1))
        target(f"{prog} CPU, 8 threads / 8 one-thread runs of an eighth at once",
               cpu(f"{prog} -q csv", 8) / floor, 1.15)
        target(f"{prog} CPU, default threads / 8 one-thread runs of an eighth at once",
               cpu(f"{prog} -q csv", None) / floor, 1.05)
        if rec == "contract":
            err_floor = (cpu(f"{prog} 8 one-thread runs of an eighth, 10% errors, at once", 1) -
                         7 * cpu(f"{prog} -q 20 lines", 1))
            target(f"{prog} CPU, 10% errors -e0 -x, default threads / 8 one-thread runs of an "
                   "eighth at once", cpu(f"{prog} -q -e0 -x 10% errors", None) / err_floor, 1.05)
        # The default never fills the machine, and is never far from the best count.
        target(f"{prog} default threads on {n:,} lines (the reader and the writer aside)",
               default_threads(f"{data}/{rec}_clean.csv"), max(1, cores - 3), "{:.0f}")
        for k, directory, rounds in sizes:
            name = f"{prog} -q csv" if directory == data else f"{prog} -q csv, {lines_label(k)}"
            best = min(med(name, t) for t in SCALING)
            target(f"{prog} {lines_label(k)}, default threads / the best count (5 % allowed)",
                   med(name, None) / best, 1.05)
        for k, directory, rounds in sizes[1:]:
            name = f"{prog} -q csv, {lines_label(k)}"
            huge_awk = by_name[f"mawk {rec} csv, {lines_label(k)}"].median()
            if prog == "81047":
                target(f"{prog} {lines_label(k)}, default threads, x mawk",
                       med(name, None) / huge_awk, 0.10)
            for t in SCALING:
                if t is not None and 8 < t <= cores - 2:
                    target(f"{prog} {lines_label(k)}, {t} threads / 8 (5 % allowed for noise)",
                           med(name, t) / med(name, 8), 1.05)
        batch = f"{prog} batch 210 x 5,000 lines, 15 at once"
        target(f"{prog} batch, default threads / 1 thread (5 % allowed for noise)",
               med(batch, None) / med(batch, 1), 1.05)
        for t in (1, None):
            csv = med(f"{prog} -q csv", t)
            tl = tlabel(t)
            target(f"{prog} -tt / csv, threads {tl}", med(f"{prog} -q -tt", t) / csv, 1.2)
            target(f"{prog} -tf / csv, threads {tl}", med(f"{prog} -q -tf", t) / csv, 1.2)
            if rec == "contract":
                target(f"{prog} 10% errors -e0 -x / clean, threads {tl}",
                       med(f"{prog} -q -e0 -x 10% errors", t) / csv, 1.5)
            target(f"{prog} progress / -q, threads {tl}", med(f"{prog} progress csv", t) / csv, 1.1)
        # A return under 1 MB runs in-line by default: the growth with the
        # default threads is taken from a return that is validated with them.
        for t, limit, small in ((1, 4096, "10,000"), (None, 16384, "100,000")):
            small_rss = by_key[(f"{prog} -q {small} lines", t)].rss
            large_rss = by_key[(f"{prog} -q csv", t)].rss
            target(f"{prog} peak RSS KB, threads {tlabel(t)}, {n:,} lines", large_rss, limit,
                   "{:,.0f}")
            target(f"{prog} peak RSS growth KB {small} to {n:,} lines, threads {tlabel(t)}",
                   large_rss - small_rss, 512, "{:,.0f}")
            # Past the largest block the plan chooses, nothing grows with the file.
            for k, directory, rounds in sizes[1:]:
                huge_rss = by_key[(f"{prog} -q csv, {lines_label(k)}", t)].rss
                target(f"{prog} peak RSS growth KB {n:,} to {k:,} lines, threads {tlabel(t)}",
                       huge_rss - large_rss, 512, "{:,.0f}")
        if args.base:
            base = by_name[f"{prog} -q 20 lines (base)"].median()
            for t in (1, None):
                target(f"{prog} 20 lines, threads {tlabel(t)}, / base (5 % allowed for noise)",
                       med(f"{prog} -q 20 lines", t) / base, 1.05)
    targets = "\n".join(trows) + "\n"

    head = (f"Processors: {cores}; default threads on {n:,} contract lines: {dt}. Runs per "
            f"command: {runs} after one warm-up ({huge_runs} for the largest returns), the "
            "commands taking turns; the 20-line commands run 20 times a sample.\n\n")
    text = (head + timing + "\nScaling (CPU is user + system of the whole run):\n\n" + scaling
            + "\nInstructions (callgrind, one thread, start-up excluded):\n\n"
            + instructions + "\nTargets:\n\n" + targets)
    sys.stdout.write(text)
    with open(os.path.join(out, "results.md"), "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
