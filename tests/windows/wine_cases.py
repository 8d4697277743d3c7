#!/usr/bin/python3
"""The kit's end-to-end cases run against the Windows programs under Wine.

Each case runs one command twice on the same fresh inputs: with the native
(Linux) build in one directory and with the .exe files of the Windows zip
under Wine in another.  Standard output, standard error, the exit status and
every file the two directories hold afterwards must be the same bytes.  What
may differ by right is put in one form on both sides before the comparison,
and nothing else:

  - the program's own path, which the programs show as argv[0] gives it
    (/.../bin/81047 against Z:\\...\\81047.exe);
  - the root of the case's directory, which the tools show absolute, and the
    separators of the path that follows it;
  - the run's elapsed seconds and the rate derived from them;
  - for the tools, the local times of the files (a page shows when the
    error report was written).

  wine_cases.py --native build/bin --zip build/windows/vora-kit-V-win64.zip
                [--hold build/windows/tests/hold_open.exe] [--only NAME] [--keep]

A few cases concern Windows alone (WINDOWS_CASES: names that differ only in
case, a file held open by another program): they run the Windows side and
check its status and message.

The Wine prefix is a temporary directory of its own (Wine as root needs one
it owns), a persistent wineserver serves every case, and both go when the
table is done.  Exit status 0 when every case agrees, 1 otherwise.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"

# A case: its name, the working directory it runs in below the case root,
# the runs that prepare it (on each side with that side's programs), the
# command and its environment.  A command's first word is a program of the
# kit (81047, 81046 or vora).  "prepare" runs happen before the command and
# their outputs are part of what is compared.
#
# Fixture files are made once, by the native vora, into the case root before
# the case's own runs: "init" lays out the working directories r/contract and
# r/person; a name in "data" is copied into the working directory.
PROGRAM_CASES = [
    # name, directory, data files, prepare runs, command, environment
    ("csv", "r/contract", ["c.csv"], [], ["81047", "c.csv"], {}),
    ("csv-warnings", "r/contract", ["c.csv"], [], ["81047", "c.csv", "-w0"], {}),
    ("tab", "r/contract", ["c.tab"], [], ["81047", "c.tab", "-tt"], {}),
    ("fixed", "r/contract", ["c.fix"], [], ["81047", "c.fix", "-tf"], {}),
    ("crlf", "r/contract", ["c-crlf.csv"], [], ["81047", "c-crlf.csv"], {}),
    ("country-1", "r/contract", ["c-g1.csv"], [], ["81047", "c-g1.csv", "-g1"], {}),
    ("country-2", "r/contract", ["c.csv"], [], ["81047", "c.csv", "-g2"], {}),
    ("country-3", "r/contract", ["c.csv"], [], ["81047", "c.csv", "-g3"], {}),
    ("country-4", "r/contract", ["c.csv"], [], ["81047", "c.csv", "-g4"], {}),
    ("structure-stop", "r/contract", ["c-broken.csv"], [], ["81047", "c-broken.csv"], {}),
    ("structure-on", "r/contract", ["c-broken.csv"], [], ["81047", "c-broken.csv", "-y"], {}),
    ("error-limit", "r/contract", ["c.csv"], [], ["81047", "c.csv", "-e3"], {}),
    ("control-new", "r/contract", ["c.csv"], [], ["81047", "c.csv", "-c"], {}),
    ("control-existing", "r/contract", ["c.csv"], [["81047", "c.csv", "-c"]],
     ["81047", "c.csv", "-c"], {}),
    ("field-dump", "r/contract", ["c.csv"], [], ["81047", "c.csv", "-f3", "-odump.txt"], {}),
    ("bad-switch", "r/contract", ["c.csv"], [], ["81047", "c.csv", "-q"], {}),
    ("missing-data", "r/contract", [], [], ["81047", "none.csv"], {}),
    ("person-csv", "r/person", ["p.csv"], [], ["81046", "p.csv", "-c"], {}),
    ("person-tab", "r/person", ["p.tab"], [], ["81046", "p.tab", "-tt"], {}),
    ("person-fixed", "r/person", ["p.fix"], [], ["81046", "p.fix", "-tf"], {}),
    ("person-country", "r/person", ["p.csv"], [], ["81046", "p.csv", "-g1", "-w0"], {}),
    ("person-field-dump", "r/person", ["p.csv"], [], ["81046", "p.csv", "-f2", "-odump.txt", "-g3"],
     {}),
    ("large-8-workers", "r/contract", ["c-large.csv"], [], ["81047", "c-large.csv", "-c"],
     {"VORA_THREADS": "8"}),
    ("large-in-line", "r/contract", ["c-large.csv"], [], ["81047", "c-large.csv"],
     {"VORA_THREADS": "1"}),
]

TOOL_CASES = [
    ("vora-init", ".", [], [], ["vora", "init", "fresh"], {}),
    ("vora-inspect", "r/contract", ["c-export.csv"], [], ["vora", "inspect", "c-export.csv"], {}),
    ("vora-inspect-utf8", "r/contract", ["c-broken.csv"], [], ["vora", "inspect", "c-broken.csv"],
     {}),
    ("vora-inspect-json", "r/contract", ["c-export.csv"], [],
     ["vora", "inspect", "c-export.csv", "--json"], {}),
    ("vora-fix", "r/contract", ["c-export.csv"], [],
     ["vora", "fix", "c-export.csv", "-o", "fixed.csv", "--log", "changes.csv"], {}),
    ("vora-report", "r/contract", ["c.csv"], [["81047", "c.csv"]],
     ["vora", "report", ".", "--html", "page.html", "--json", "report.json"], {}),
    ("vora-crosscheck", "r", ["c.csv@contract", "p-staff.csv@person"], [],
     ["vora", "crosscheck", "person/p-staff.csv", "contract/c.csv", "--json", "cross.json"], {}),
    ("vora-check", ".", ["c-export.csv@exports"], [],
     ["vora", "check", "exports/c-export.csv", "--fix", "--work", "work", "--json", "check.json"],
     {}),
    ("vora-batch", ".", ["c.csv@returns", "p-staff.csv@returns"], [],
     ["vora", "batch", "--work", "work", "--jobs", "2", "--quiet", "returns"], {}),
]

# Paths as a Windows user writes them: "<sep>" stands for "/" in the native
# run and for "\\" in the Windows one, "<abs>" for the absolute path of the
# working directory with a separator after it (a drive letter on Windows).
# The programs show the names as given, so the separators are put in one
# form before the comparison.
PATH_CASES = [
    ("path-space-backslash", "r/contract", ["c.csv@sub dir"], [], ["81047", "sub dir<sep>c.csv"],
     {}),
    ("path-drive-absolute", "r/contract", ["c.csv@in"], [],
     ["81047", "<abs>in<sep>c.csv", "-c"], {}),
    ("path-person-dot", "r/person", ["p.csv"], [], ["81046", ".<sep>p.csv", "-tc"], {}),
]

# What only Windows does: each case runs the Windows side alone and names
# the exit status and a text that standard output or error must hold.
# "hold" names a file that another program holds open during the command
# (made first by the prepare runs).
WINDOWS_CASES = [
    # Names that differ only in case are one file: the valid-entries file
    # given as the data file is refused, as 81047va.csv is on Linux.
    ("case-blind-own-file", "r/contract", [], [], None, ["81047", "81047VA.CSV"], 255,
     "Not a data file: 81047VA.CSV is 81047va.csv, the valid-entries file that this run reads."),
    ("case-blind-data", "r/contract", ["c.csv"], [], None, ["81047", "C.CSV"], 0,
     "300 lines from C.CSV were processed"),
    # A device is never written: NUL as the dump file, or as vora fix's
    # output, is refused as /dev/null is on Linux.
    ("device-dump-file", "r/contract", ["c.csv"], [], None, ["81047", "c.csv", "-f1", "-oNUL"],
     5, "Can't write: NUL"),
    ("device-fix-output", "r/contract", ["c-export.csv"], [], None,
     ["vora", "fix", "c-export.csv", "-o", "NUL"], 2, "NUL: exists and is not a regular file"),
    # The Windows vora is built without the workbook writer (there is no
    # Windows build of its library here) and says which option it lacks.
    ("no-workbook-writer", "r/contract", ["c.csv"], [["81047", "c.csv"]], None,
     ["vora", "report", ".", "--xlsx", "run.xlsx"], 2,
     "--xlsx: this vora was built without the workbook writer (libxlsxwriter): --xlsx is not "
     "available"),
    # A file that a spreadsheet holds open cannot be replaced: the safe
    # write tries again for a while, then names it.
    ("file-in-use", "r/contract", ["c-export.csv"],
     [["vora", "fix", "c-export.csv", "-o", "fixed.csv"]], "fixed.csv",
     ["vora", "fix", "c-export.csv", "-o", "fixed.csv", "--pad-zeros"], 2,
     "fixed.csv: cannot be replaced: another program holds it open"),
]

# Cases of the table that do not run under Wine, and why.
NOT_UNDER_WINE = {
    # A FIFO or a device as the data file: Windows has no FIFO in its file
    # system, and Wine maps none of the POSIX ones.
    "fifo-as-input": "Windows has no FIFO in the file system",
    # A symbolic link planted where a report is written: Wine follows POSIX
    # links in its file system as if they were the files, and a Windows
    # link needs the right to make one.
    "planted-link": "Wine shows POSIX links as the files they point to",
}


def native_vora(args, cwd, native):
    out = subprocess.run([os.path.join(native, "vora")] + args, cwd=cwd, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=True)
    return out.stdout


def make_fixtures(native, root):
    """The inputs of every case, made once with the native vora."""
    os.makedirs(root)
    native_vora(["init", "r"], root, native)
    gen = lambda *a: native_vora(["gen"] + list(a), root, native)
    files = {
        "c.csv": gen("contract", "--lines", "300", "--errors", "5", "--seed", "7"),
        "c.tab": gen("contract", "--lines", "200", "--errors", "5", "--seed", "8", "--format",
                     "tab"),
        "c.fix": gen("contract", "--lines", "200", "--errors", "5", "--seed", "9", "--format",
                     "fixed"),
        "c-g1.csv": gen("contract", "--lines", "200", "--errors", "5", "--seed", "10",
                        "--country", "1"),
        "c-large.csv": gen("contract", "--lines", "100000", "--errors", "2", "--seed", "11"),
        "p.csv": gen("person", "--lines", "200", "--errors", "5", "--seed", "12"),
        "p.tab": gen("person", "--lines", "150", "--errors", "5", "--seed", "13", "--format",
                     "tab"),
        "p.fix": gen("person", "--lines", "150", "--errors", "5", "--seed", "14", "--format",
                     "fixed"),
    }
    lines = files["c.csv"].split(b"\n")
    files["c-crlf.csv"] = b"\r\n".join(lines)
    # An empty line, a stray quote and a byte outside ASCII: structure errors.
    broken = lines[:20] + [b""] + lines[20:40] + [lines[40].replace(b",", b',"', 1)] + \
        lines[41:60] + [lines[60][:5] + b"\xc3\xa9" + lines[60][5:]] + lines[61:]
    files["c-broken.csv"] = b"\n".join(broken)
    # An export as a spreadsheet makes it: a header row, semicolons, CR LF.
    header = b"STAFFID;INSTID;CONTID"
    files["c-export.csv"] = b"\r\n".join([header] + [l.replace(b",", b";") for l in lines[:80]])
    with open(os.path.join(root, "c.csv"), "wb") as f:
        f.write(files["c.csv"])
    files["p-staff.csv"] = native_vora(["gen", "person", "--staff-from", "c.csv", "--errors", "3"],
                                       root, native)
    os.remove(os.path.join(root, "c.csv"))
    for name, data in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def normalise(data, case_root, programs, tool):
    """The bytes of an output with what may differ by right in one form."""
    text = data
    for name, forms in programs.items():
        for form in forms:
            text = text.replace(form.encode(), b"<" + name.encode() + b">")
    win = windows_path(case_root)
    for form in (win.replace("\\", "\\\\"), win, win.replace("\\", "/"), case_root):
        text = text.replace(form.encode(), b"<root>")

    def separators(m):
        return m.group(0).replace(b"\\\\", b"/").replace(b"\\", b"/")

    text = re.sub(rb"<root>(?:(?:\\\\|\\|/)[A-Za-z0-9._-]+)*", separators, text)
    text = re.sub(rb"\d+ seconds elapsed\. \d+ records/second\.", b"<elapsed>", text)
    text = re.sub(rb"(SecondsPerRecord|SecondsElapsed)=\d+", rb"\1=<n>", text)
    if tool:
        text = re.sub(rb"\d{4}-\d\d-\d\d \d\d:\d\d(:\d\d)?", b"<time>", text)
        text = re.sub(rb'("run_epoch":|mtime_ns=|inf_time=)\d+', rb"\1<n>", text)
        # The batch keeps vora's own size and time: another program.
        text = re.sub(rb"\bvora=\d+:\d+", b"vora=<identity>", text)
        # and the checksum of a run's information file, which names the
        # program by its path and holds the elapsed seconds.
        text = re.sub(rb"(?m)^(run|person|contract_run)=[0-9a-f]{16}$", rb"\1=<checksum>", text)
        # and the checksum of the program, another build.
        text = re.sub(rb"(?m)^input:program=[0-9a-f]{16}$", b"input:program=<checksum>", text)
        # A program's file name is the system's: 81047.exe on Windows.
        text = re.sub(rb"\b(8104[67]|vora)\.exe\b", rb"\1", text)
        # The tools write the paths they make in the system's own form.
        text = re.sub(rb"(?<=[A-Za-z0-9._-])(?:\\\\|\\)(?=[A-Za-z0-9._-])", b"/", text)
    return text


def mask_history(data):
    """A history of vora report with its run's identity and time (from the
    error report's file time, different on each side) masked."""
    return data[:16] + b"<run id+time>" + data[32:] if data.startswith(b"VORAHIS1") else data


# What a side writes by right that the other does not: the file through
# which Windows locks a directory (a POSIX lock is on the directory itself).
OWN_FILES = {"windows": {".vora-lock"}, "native": set()}


def tree(root, side):
    files = {}
    for base, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            if name in OWN_FILES[side]:
                continue
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def placed(command, side, cwd):
    """command with its "<sep>" and "<abs>" in the form of the side."""
    sep = "/" if side == "native" else "\\"
    absolute = cwd + "/" if side == "native" else windows_path(cwd) + "\\"
    return [w.replace("<abs>", absolute).replace("<sep>", sep) for w in command]


def run_side(command, cwd, env, side, places):
    command = placed(command, side, cwd)
    program = command[0]
    if side == "native":
        argv = [places["native"][program]] + command[1:]
    else:
        argv = [WINE, places["windows"][program]] + command[1:]
    done = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=600)
    return done.returncode, done.stdout, done.stderr


def lay_out_case(fixtures, root, directory, data):
    """The case's directory: the working directories and its data files."""
    shutil.copytree(os.path.join(fixtures, "r"), os.path.join(root, "r"), symlinks=True)
    for entry in data:
        file, _, under = entry.partition("@")
        target_dir = os.path.join(root, directory, under) if under else \
            os.path.join(root, directory)
        os.makedirs(target_dir, exist_ok=True)
        shutil.copyfile(os.path.join(fixtures, file), os.path.join(target_dir, file))
    cwd = os.path.join(root, directory)
    os.makedirs(cwd, exist_ok=True)
    return cwd


def run_windows_case(case, fixtures, work, places, env):
    """A case of WINDOWS_CASES; its problems, or none."""
    name, directory, data, prepare, hold, command, status, text = case
    root = os.path.join(work, name)
    cwd = lay_out_case(fixtures, root, directory, data)
    side_env = dict(env)
    problems = []
    for step in prepare:
        if run_side(step, cwd, side_env, "windows", places)[0] not in (0, 1):
            problems.append("the preparing run %s failed" % " ".join(step))
    holder = None
    before = None
    if hold is not None:
        with open(os.path.join(cwd, hold), "rb") as f:
            before = f.read()
        holder = subprocess.Popen([WINE, places["hold"], hold], cwd=cwd, env=side_env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        said = holder.stdout.readline()
        if said.strip() != b"held":
            problems.append("the file %s could not be held open: %r" % (hold, said))
    try:
        got, out, err = run_side(command, cwd, side_env, "windows", places)
    finally:
        if holder is not None:
            holder.communicate(b"\n", timeout=60)
    if got != status:
        problems.append("exit status %d, not %d" % (got, status))
    if text.encode() not in out + err:
        problems.append("no %r in what it wrote:\n  %r" % (text, (out + err)[:600]))
    if hold is not None:
        with open(os.path.join(cwd, hold), "rb") as f:
            if f.read() != before:
                problems.append("%s was changed while it was held open" % hold)
    return problems


def run_case(case, fixtures, work, places, env, tool):
    name, directory, data, prepare, command, extra = case
    results = {}
    for side in ("native", "windows"):
        # Directories whose paths are as long on both sides ("Z:" is two
        # more), so that a text that wraps a path wraps it alike.
        root = os.path.join(work, name, {"native": "linux-side", "windows": "win-side"}[side])
        cwd = lay_out_case(fixtures, root, directory, data)
        side_env = dict(env)
        side_env.update(extra)
        if side == "windows":
            side_env["WINEPATH"] = places["windows_dir"]
        steps = []
        for step in prepare + [command]:
            steps.append(run_side(step, cwd, side_env, side, places))
        forms = {p: [places[side][p]] for p in ("81047", "81046", "vora")}
        if side == "windows":
            for p in forms:
                path = places["windows"][p]
                forms[p] += [path.replace("\\", "\\\\"), path.replace("\\", "/")]
            forms["kit"] = [places["windows_dir"] + "\\kit"]
        else:
            forms["kit"] = [places["native_source_kit"] + " and " + places["native_kit"],
                            places["native_kit"]]
        norm = lambda b: normalise(b, root, forms, tool)
        results[side] = {
            "runs": [(status, norm(out), norm(err)) for status, out, err in steps],
            "files": {k: norm(mask_history(v) if tool else v)
                      for k, v in tree(root, side).items()},
        }
    return compare(name, results["native"], results["windows"])


def first_difference(a, b):
    return next(i for i in range(min(len(a), len(b)) + 1) if i >= min(len(a), len(b)) or
                a[i] != b[i])


def compare(name, native, windows):
    problems = []
    for k, (a, b) in enumerate(zip(native["runs"], windows["runs"])):
        for what, x, y in (("exit status", a[0], b[0]), ("standard output", a[1], b[1]),
                           ("standard error", a[2], b[2])):
            if x != y and isinstance(x, int):
                problems.append("run %d: %s differs: native %d, windows %d" % (k + 1, what, x, y))
            elif x != y:
                at = first_difference(x, y)
                problems.append("run %d: %s differs at byte %d:\n  native:  %r\n  windows: %r" %
                                (k + 1, what, at, x[max(0, at - 100):at + 100],
                                 y[max(0, at - 100):at + 100]))
    names = set(native["files"]) | set(windows["files"])
    for file in sorted(names):
        a = native["files"].get(file)
        b = windows["files"].get(file)
        if a is None or b is None:
            problems.append("%s is written by %s only" % (file, "windows" if a is None else "native"))
        elif a != b:
            at = first_difference(a, b)
            problems.append("%s differs at byte %d:\n  native:  %r\n  windows: %r" %
                            (file, at, a[max(0, at - 60):at + 60], b[max(0, at - 60):at + 60]))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--native", required=True, help="the bin directory of the native build")
    parser.add_argument("--zip", required=True, help="the Windows kit's zip")
    parser.add_argument("--source-kit", default=os.path.join(os.path.dirname(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "kit"),
                        help="the kit/ of the source tree, which the native vora names")
    parser.add_argument("--hold", help="hold_open.exe of the Windows build, for the cases that "
                        "hold a file open (left out without it)")
    parser.add_argument("--platform-check", help="platform_check.exe of the Windows build: the "
                        "Windows side of the platform layer, checked first")
    parser.add_argument("--only", help="run this case alone")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    options = parser.parse_args()
    native = os.path.abspath(options.native)
    work = tempfile.mkdtemp(prefix="vora-wine-")
    env = {k: v for k, v in os.environ.items() if not k.startswith("VORA_")}
    env.update({"WINEPREFIX": os.path.join(work, "prefix"), "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml=", "LC_ALL": "C", "TZ": "UTC"})
    server = None
    failed = 0
    try:
        with zipfile.ZipFile(options.zip) as z:
            z.extractall(os.path.join(work, "zip"))
        (folder,) = os.listdir(os.path.join(work, "zip"))
        unzipped = os.path.join(work, "zip", folder)
        places = {
            "native": {p: os.path.join(native, p) for p in ("81047", "81046", "vora")},
            "windows": {p: windows_path(os.path.join(unzipped, p + ".exe"))
                        for p in ("81047", "81046", "vora")},
            "windows_dir": windows_path(unzipped),
            "native_kit": os.path.join(os.path.dirname(native), "kit"),
            "native_source_kit": options.source_kit,
            "hold": windows_path(os.path.abspath(options.hold)) if options.hold else None,
        }
        # One server for the whole table, started before the first run
        # (which makes the prefix, a few seconds): a server that a run
        # starts ends soon after it, and each later run would start another.
        os.makedirs(env["WINEPREFIX"])
        server = subprocess.Popen([WINESERVER, "-p", "-f"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        subprocess.run([WINE, "cmd", "/c", "exit"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        if server.poll() is not None:
            raise SystemExit("wine_cases.py: the wineserver of the table did not stay")
        if options.platform_check and not options.only:
            scratch = os.path.join(work, "platform")
            os.makedirs(scratch)
            done = subprocess.run([WINE, options.platform_check, windows_path(scratch)], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            ok = done.returncode == 0
            print("%-20s %s" % ("platform-layer", "as expected" if ok else "FAILED"))
            if not ok:
                print("    " + done.stdout.decode(errors="replace").replace("\n", "\n    "))
                failed += 1
        fixtures = os.path.join(work, "fixtures")
        make_fixtures(native, fixtures)
        cases = [(c, False) for c in PROGRAM_CASES] + [(c, True) for c in PATH_CASES + TOOL_CASES]
        cases += [(c, None) for c in WINDOWS_CASES if options.hold]
        for case, tool in cases:
            if options.only and case[0] != options.only:
                continue
            if tool is None:
                problems = run_windows_case(case, fixtures, os.path.join(work, "windows"), places,
                                            env)
            else:
                problems = run_case(case, fixtures, os.path.join(work, "cases"), places, env, tool)
            agrees = "as expected" if tool is None else "same"
            print("%-20s %s" % (case[0], agrees if not problems else "DIFFERS"))
            for p in problems:
                print("    " + p.replace("\n", "\n    "))
            failed += 1 if problems else 0
        for name, why in NOT_UNDER_WINE.items():
            print("%-20s not run under Wine: %s" % (name, why))
    finally:
        if server is not None:
            subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            server.wait(timeout=30)
        if options.keep:
            print("work directory kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("%d case(s) differ" % failed if failed else "every case agrees")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
