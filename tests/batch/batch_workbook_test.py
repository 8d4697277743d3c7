#!/usr/bin/env python3
"""vora batch --xlsx: the index workbook of a real batch read back with
openpyxl: every row of the Runs sheet against the batch's own CSV of the same
index (text cells where the CSV holds words, numbers where it holds counts),
the rules across institutions and the totals against the runs' error reports
and information files; and the workbook refused over a received return or
failing on a folder that is not there, with nothing written.

    batch_workbook_test.py --bin BUILD/bin --kit BUILD/kit --source SRC [unittest arguments]
"""

import argparse
import collections
import csv
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "report"))
import explained_runs_test as runs  # noqa: E402  (the .err reader and the build's paths)

try:
    import openpyxl
except ImportError:  # pragma: no cover - the suite's CMake picks a Python that has it
    openpyxl = None

# The Runs sheet's columns as the CSV of the same index names them; the
# counts are numbers, the rest text.
RUN_COLUMNS = [("Institution", "institution"), ("Program", "program"), ("Record", "record"),
               ("Country", "country"), ("Run", "run_time"), ("Lines", "lines"),
               ("Records", "records"), ("Errors", "errors"), ("Warnings", "warnings"),
               ("Outcome", "outcome"), ("Top rule", "top_rule"), ("Outcome text", "outcome_text"),
               ("Data file", "data_file"), ("Directory", "directory"), ("Notes", "notes"),
               ("Findings", "findings"), ("Fix", "fix"), ("Crosscheck", "crosscheck")]
NUMBERS = {"Lines", "Records", "Errors", "Warnings", "Top rule"}


def information(path):
    values = {}
    for line in pathlib.Path(path).read_bytes().decode("latin-1").splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            values[k.strip()] = v.strip()
    return values


@unittest.skipIf(openpyxl is None, "openpyxl is not installed (Debian: python3-openpyxl)")
class BatchWorkbook(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.root = pathlib.Path(self.tmp.name)
        self.received = self.root / "received"
        self.received.mkdir()
        # Both returns of one institution (a crosscheck column), another
        # institution's contract return, and one the program cannot read as
        # it stands (the findings and fix columns).
        for name, record, lines, errors, seed, institution in (
                ("c1002.csv", "contract", 300, 3, 3, "1002"),
                ("p1002.csv", "person", 200, 3, 5, "1002"),
                ("c1006.csv", "contract", 150, 0, 7, "1006")):
            (self.received / name).write_bytes(self.gen(record, lines, errors, seed, institution))
        cut = self.gen("contract", 40, 0, 2, "1003").replace(b",", b";")
        (self.received / "semicolons.csv").write_bytes(cut)

    def gen(self, record, lines, errors, seed, institution):
        return subprocess.run([self.vora, "gen", record, "--lines", str(lines), "--errors", str(errors),
                               "--seed", str(seed), "--country", "1", "--institution", institution],
                              stdout=subprocess.PIPE, check=True).stdout

    @property
    def vora(self):
        return str(pathlib.Path(runs.SETTINGS.bin) / "vora")

    def batch(self, *args):
        return subprocess.run([self.vora, "batch", "--work", str(self.root / "work"), "--country", "1",
                               "--quiet"] + list(args) + [str(self.received)],
                              cwd=self.root, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_the_index_workbook_holds_what_the_index_holds(self):
        done = self.batch("--xlsx", "index.xlsx", "--csv", "index.csv")
        # A return that could not run makes the batch's status 2.
        self.assertEqual(done.returncode, 2, done.stderr)
        with open(self.root / "index.csv", encoding="utf-8", newline="") as f:
            index = list(csv.DictReader(f))
        self.assertEqual(len(index), 4)
        book = openpyxl.load_workbook(self.root / "index.xlsx")
        self.assertEqual(book.sheetnames, ["Runs", "Rules across", "Totals"])
        for sheet in book:
            self.assertEqual(sheet.freeze_panes, "A2", sheet.title)
            self.assertEqual(sheet.auto_filter.ref, "A1:%s%d" % (
                openpyxl.utils.get_column_letter(sheet.max_column), sheet.max_row), sheet.title)

        sheet = book["Runs"]
        self.assertEqual([c.value for c in sheet[1]], [title for title, _ in RUN_COLUMNS])
        rows = list(sheet.iter_rows(min_row=2))
        self.assertEqual(len(rows), len(index))
        for want, row in zip(index, rows):
            for (title, key), cell in zip(RUN_COLUMNS, row):
                expected = want[key]
                if expected == "" or (want["outcome"] == "not-run" and title in NUMBERS):
                    self.assertIsNone(cell.value, (title, want))
                elif title in NUMBERS:
                    self.assertEqual(cell.data_type, "n", (title, cell.value))
                    self.assertEqual(cell.value, int(expected), title)
                else:
                    # An institution such as 1002 stays text, as written.
                    self.assertEqual(cell.data_type, "s", (title, cell.value))
                    self.assertEqual(cell.value, expected, title)
        by_name = {(r["institution"], r["program"]): r for r in index}
        self.assertEqual(by_name[("1003", "81047")]["findings"], "delimiter")
        self.assertTrue(by_name[("1002", "81046")]["crosscheck"])

        # The rules across institutions and the totals from the runs' own files.
        ran = [r for r in index if r["outcome"] != "not-run"]
        self.assertEqual(len(ran), 3)
        institutions = collections.defaultdict(set)
        records = collections.Counter()
        totals = collections.Counter()
        for r in ran:
            directory = self.root / r["directory"]
            seen = collections.defaultdict(set)
            for e in runs.read_error_report(directory / (r["program"] + ".err")):
                seen[(r["program"], e["rule"])].add(e["line"])
            for rule, lines in seen.items():
                institutions[rule].add(r["institution"])
                records[rule] += len(lines)
            inf = information(directory / (r["program"] + ".INF"))
            totals["Records"] += int(inf["NumberOfRecords"])
            totals["Errors"] += int(inf["NumberOfErrors"])
        self.assertGreater(len(records), 3)
        across = {(row[0], row[1]): row for row in book["Rules across"].iter_rows(min_row=2, values_only=True)}
        self.assertEqual(set(across), set(records))
        for rule, row in across.items():
            self.assertEqual((row[4], row[5]), (len(institutions[rule]), records[rule]), rule)
        facts = {row[0]: row[1] for row in book["Totals"].iter_rows(min_row=2, values_only=True)}
        self.assertEqual((facts["Runs"], facts["Could not run"]), (3, 1))
        self.assertEqual((facts["Records"], facts["Errors"]), (totals["Records"], totals["Errors"]))

    def test_a_workbook_that_cannot_be_placed_is_refused(self):
        received = {p.name: p.read_bytes() for p in self.received.iterdir()}
        for target, said in ((str(self.received / "c1006.csv"), b"received return"),
                             ("no/such/dir/index.xlsx", b"no/such/dir/index.xlsx")):
            with self.subTest(target=target):
                done = self.batch("--xlsx", target)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(said, done.stderr)
                self.assertEqual({p.name: p.read_bytes() for p in self.received.iterdir()}, received)
                self.assertFalse((self.root / "no").exists())
                if said == b"received return":
                    # Refused before anything ran or was written.
                    self.assertFalse((self.root / "work" / "1006-81047").exists())
                    self.assertFalse((self.root / "work" / "index.html").exists())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--kit", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    runs.SETTINGS.bin, runs.SETTINGS.kit, runs.SETTINGS.source = args.bin, args.kit, args.source
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
