#!/usr/bin/env python3
"""The progress bar of the long commands, as a user on a terminal sees it:
drawn on standard error when that is a terminal, silent on a pipe and with
--quiet, and cleared so that the command's own lines stand as without it.

    progress_test.py --bin BUILD/bin [unittest arguments]

VORA_PROGRESS_AFTER_MS=0 shows the bar at once, so the cases stay small.
"""

import argparse
import os
import pathlib
import pty
import select
import subprocess
import sys
import tempfile
import unittest

BIN = None


def run(args, cwd, terminal, env_extra=None):
    """Runs vora with standard error on a new terminal (or a pipe); returns
    (status, stdout, stderr)."""
    env = dict(os.environ, VORA_PROGRESS_AFTER_MS="0", **(env_extra or {}))
    if not terminal:
        done = subprocess.run([str(BIN / "vora")] + args, cwd=cwd, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return done.returncode, done.stdout, done.stderr
    master, slave = pty.openpty()
    proc = subprocess.Popen([str(BIN / "vora")] + args, cwd=cwd, env=env,
                            stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    got = b""
    while True:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
        elif proc.poll() is not None:
            break
    out = proc.stdout.read()
    proc.stdout.close()
    proc.wait()
    os.close(master)
    return proc.returncode, out, got


class Progress(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = pathlib.Path(cls.tmp.name)
        vora = str(BIN / "vora")
        contracts = subprocess.run([vora, "gen", "contract", "--lines", "20000", "--seed", "3"],
                                   stdout=subprocess.PIPE, check=True).stdout
        (cls.dir / "c.csv").write_bytes(contracts)
        persons = subprocess.run([vora, "gen", "person", "--staff-from", "c.csv", "--seed", "4"],
                                 cwd=cls.dir, stdout=subprocess.PIPE, check=True).stdout
        (cls.dir / "p.csv").write_bytes(persons)
        # A working directory whose run reported many errors.
        subprocess.run([vora, "init", str(cls.dir / "w"), "--record", "contract"],
                       stdout=subprocess.PIPE, check=True)
        cls.work = cls.dir / "w" / "contract"
        errors = subprocess.run([vora, "gen", "contract", "--lines", "20000", "--errors", "30",
                                 "--seed", "8"], stdout=subprocess.PIPE, check=True).stdout
        (cls.dir / "errors.csv").write_bytes(errors)
        (cls.work / "errors.csv").write_bytes(errors)
        subprocess.run([str(BIN / "81047"), "errors.csv", "-x", "-g1", "-e0", "-q"], cwd=cls.work,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check_command(self, args, label, rate=True, cwd=None):
        cwd = cwd or self.dir
        status, out, err = run(args, cwd, terminal=True)
        self.assertIn(label.encode() + b"  ", err, err[-400:])
        self.assertIn(b"%", err)
        if rate:
            self.assertIn(b" lines/s", err)
        # The line is cleared at the end: blanks, the cursor at its start.
        self.assertTrue(err.endswith(b"\r" + b" " * 79 + b"\r"), err[-120:])
        # Standard output is the same as on a pipe, and a pipe sees no bar.
        plain_status, plain_out, plain_err = run(args, cwd, terminal=False)
        self.assertEqual((status, out), (plain_status, plain_out))
        self.assertNotIn(b"\r", plain_err)
        at = args.index("--") if "--" in args else len(args)
        quiet_status, quiet_out, quiet_err = run(args[:at] + ["--quiet"] + args[at:], cwd,
                                                 terminal=True)
        self.assertEqual((quiet_status, quiet_out), (status, out))
        self.assertNotIn(b"\r", quiet_err)

    def test_crosscheck(self):
        # On one thread the lines are counted as they are read; with workers
        # the first bar may come before any block is keyed, without a rate.
        os.environ["VORA_THREADS"] = "1"
        try:
            self.check_command(["crosscheck", "p.csv", "c.csv"], "vora crosscheck")
        finally:
            del os.environ["VORA_THREADS"]
        self.check_command(["crosscheck", "p.csv", "c.csv"], "vora crosscheck", rate=False)


    def test_inspect(self):
        # The lines of each block are counted as it is read: a rate at once.
        self.check_command(["inspect", "c.csv"], "vora inspect")

    def test_fix(self):
        # The bar follows the blocks read; the first comes before any line
        # is handed out, so a short repair may show no rate.
        self.check_command(["fix", "c.csv", "-o", "c-fixed.csv"], "vora fix", rate=False)
        self.assertEqual((self.dir / "c-fixed.csv").read_bytes(), (self.dir / "c.csv").read_bytes())

    def test_report(self):
        self.check_command(["report", "--no-history"], "vora report", cwd=self.work)

    def test_check(self):
        # Each run of vora check after the first finds the return unchanged
        # and reports the same run again.
        run(["check", "errors.csv", "--country", "1", "--", "-e0"], self.dir, terminal=False)
        self.check_command(["check", "errors.csv", "--", "-e0"], "vora check")


def main():
    global BIN
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    BIN = pathlib.Path(args.bin)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
