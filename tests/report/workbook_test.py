#!/usr/bin/env python3
"""vora report --xlsx and --spreadsheet on real runs of 81047 and 81046: the
workbook read back with openpyxl, each error row's cells and types held
against the run's own error report, the rules against the rule list, the
counts against the information file; the index workbook of two runs; and the
--spreadsheet CSV's text cells for keys and zero-led values.

    workbook_test.py --bin BUILD/bin --kit BUILD/kit --source SRC [unittest arguments]
"""

import argparse
import csv
import io
import json
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import explained_runs_test as runs  # noqa: E402  (the working directories and the .err reader)

try:
    import openpyxl
except ImportError:  # pragma: no cover - the suite's CMake picks a Python that has it
    openpyxl = None


def rule_list(path):
    """Rule number -> long message, from a rule list's first and fifth columns."""
    with open(path, encoding="latin-1", newline="") as f:
        rows = list(csv.reader(f))
    return {int(r[0]): r[4] for r in rows[1:] if r and r[0].isdigit()}


def information(path):
    values = {}
    for line in pathlib.Path(path).read_bytes().decode("latin-1").splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            values[k.strip()] = v.strip()
    return values


def with_zero_led_values(data):
    """The return with one field of every line given a value that a
    spreadsheet would read as a number and change: 007 where a code stands."""
    out = []
    for k, line in enumerate(data.split(b"\n")):
        if not line:
            out.append(line)
            continue
        fields = line.split(b",")
        if k % 3 == 0 and len(fields) > 10:
            fields[9] = b"007"
        out.append(b",".join(fields))
    return b"\n".join(out)


@unittest.skipIf(openpyxl is None, "openpyxl is not installed (Debian: python3-openpyxl)")
class Workbooks(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def run_case(self, code):
        work = runs.Work(self.tmp.name, code)
        data = with_zero_led_values(work.gen(400, 40, 11))
        work.write("ret.csv", data)
        work.validate("ret.csv", "-x", "-g1")
        work.report("--xlsx", "run.xlsx", "--csv", "run.csv", "--spreadsheet")
        return work

    def check_run_workbook(self, code):
        work = self.run_case(code)
        book = openpyxl.load_workbook(work.dir / "run.xlsx")
        self.assertEqual(book.sheetnames, ["Summary", "Errors", "Rules", "Values", "Structure"])
        for sheet in book:
            self.assertEqual(sheet.freeze_panes, "A2", sheet.title)
            self.assertEqual(sheet.auto_filter.ref, "A1:%s%d" % (
                openpyxl.utils.get_column_letter(sheet.max_column), sheet.max_row), sheet.title)
            self.assertTrue(all(c.font.b for c in sheet[1]), sheet.title + " header not bold")

        reported = runs.read_error_report(work.dir / (code + ".err"))
        self.assertGreater(len(reported), 20)
        rows = list(book["Errors"].iter_rows(min_row=2))
        self.assertEqual(len(rows), len(reported))
        for want, row in zip(reported, rows):
            cells = [c.value for c in row]
            types = [c.data_type for c in row]
            self.assertEqual(types[:6], ["n", "s", "n", "s", "n", "n"], cells)
            self.assertEqual(cells[0], want["line"])
            self.assertEqual(cells[1], want["key"])
            self.assertEqual((cells[2], cells[3], cells[4], cells[5]),
                             (want["field_no"], want["field"], want["rule"], want["severity"]))
            # A value is text whatever it holds: 007 and 010.0 stay as written.
            self.assertEqual(cells[7] if cells[7] is not None else "", want["value"])
            if cells[7] is not None:
                self.assertEqual(types[7], "s")
        self.assertTrue(any(re.fullmatch(r"0\d+(\.\d+)?", r["value"]) for r in reported),
                        "the case shows no zero-led value")
        self.assertTrue(any(re.fullmatch(r"\d{13}", r["key"]) for r in reported))

        longs = rule_list(work.dir / (code + "rl.csv"))
        rules = {r[0].value: r for r in book["Rules"].iter_rows(min_row=2)}
        self.assertEqual(set(rules), set(longs))
        per_rule = {}
        for r in reported:
            per_rule[r["rule"]] = per_rule.get(r["rule"], 0) + 1
        for number, row in rules.items():
            self.assertEqual(row[6].value or "", longs[number], number)
            self.assertEqual(row[4].data_type, "n")
            self.assertEqual(row[4].value, per_rule.get(number, 0), number)

        facts = {r[0].value: r[1] for r in book["Summary"].iter_rows(min_row=2)}
        inf = information(work.dir / (code + ".INF"))
        self.assertEqual(facts["Records"].value, int(inf["NumberOfRecords"]))
        self.assertEqual(facts["Records"].data_type, "n")
        self.assertEqual(facts["Errors"].value, int(inf["NumberOfErrors"]))

        values = list(book["Values"].iter_rows(min_row=2))
        self.assertTrue(values)
        for row in values:
            # An empty value is an empty cell; any other is text.
            self.assertEqual(row[2].data_type if row[2].value is not None else "s", "s")
            self.assertEqual(row[3].data_type, "n")

        # The --spreadsheet CSV: keys and zero-led values as ="..." cells.
        with open(work.dir / "run.csv", encoding="latin-1", newline="") as f:
            table = list(csv.reader(f))[1:]
        keyed = [r for r in table if r[9] == "rule"]
        self.assertEqual(len(keyed), len(reported))
        for want, row in zip(reported, keyed):
            for cell, text in ((row[1], want["key"]), (row[8], want["value"])):
                if re.fullmatch(r"\d{12,}|0\d+(\.\d*)?|\d+\.\d*0", text):
                    self.assertEqual(cell, '="%s"' % text)
                elif not text[:1] in "=+-@":
                    self.assertEqual(cell, text)

    def test_contract_run(self):
        self.check_run_workbook("81047")

    def test_person_run(self):
        self.check_run_workbook("81046")

    def test_index_of_two_runs(self):
        contract = self.run_case("81047")
        person = self.run_case("81046")
        out = pathlib.Path(self.tmp.name) / "index.xlsx"
        done = subprocess.run([str(pathlib.Path(runs.SETTINGS.bin) / "vora"), "report", "--index",
                               str(contract.dir), str(person.dir), "--xlsx", str(out)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, done.stderr)
        book = openpyxl.load_workbook(out)
        self.assertEqual(book.sheetnames, ["Runs", "Rules across", "Totals"])
        rows = list(book["Runs"].iter_rows(min_row=2, values_only=True))
        self.assertEqual(sorted(r[1] for r in rows), ["81046", "81047"])
        for r, work in ((r, contract if r[1] == "81047" else person) for r in rows):
            inf = information(work.dir / (work.code + ".INF"))
            self.assertEqual(r[6], int(inf["NumberOfRecords"]))
            self.assertEqual(r[7], int(inf["NumberOfErrors"]))
            self.assertIsInstance(r[0], str)
        totals = {r[0]: r[1] for r in book["Totals"].iter_rows(min_row=2, values_only=True)}
        self.assertEqual(totals["Runs"], 2)

    def test_crosscheck_workbook_and_spreadsheet_csv(self):
        vora = str(pathlib.Path(runs.SETTINGS.bin) / "vora")
        root = pathlib.Path(self.tmp.name)
        contracts = subprocess.run([vora, "gen", "contract", "--lines", "300", "--seed", "4"],
                                   stdout=subprocess.PIPE, check=True).stdout
        (root / "c.csv").write_bytes(contracts)
        persons = subprocess.run([vora, "gen", "person", "--staff-from", str(root / "c.csv"),
                                  "--seed", "5"], stdout=subprocess.PIPE, check=True).stdout
        # Every fifth person left out: their contracts have no person.
        kept = [line for k, line in enumerate(persons.split(b"\n")) if line and k % 5 != 0]
        (root / "p.csv").write_bytes(b"\n".join(kept) + b"\n")
        done = subprocess.run([vora, "crosscheck", "p.csv", "c.csv", "--xlsx", "x.xlsx", "--csv",
                               "plain.csv", "--json", "x.json"], cwd=root,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 1, done.stderr)
        guarded = subprocess.run([vora, "crosscheck", "p.csv", "c.csv", "--csv", "guarded.csv",
                                  "--spreadsheet"], cwd=root, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        self.assertEqual(guarded.returncode, 1, guarded.stderr)
        with open(root / "plain.csv", newline="") as f:
            plain = list(csv.reader(f))
        with open(root / "guarded.csv", newline="") as f:
            marked = list(csv.reader(f))
        self.assertGreater(len(plain), 10)
        book = openpyxl.load_workbook(root / "x.xlsx")
        self.assertEqual(book.sheetnames, ["Summary", "Lines"])
        rows = list(book["Lines"].iter_rows(min_row=2))
        self.assertEqual(len(rows), len(plain) - 1)
        for want, got, mark in zip(plain[1:], rows, marked[1:]):
            cells = ["" if c.value is None else c.value for c in got]
            self.assertEqual(cells[:6] + [cells[7]], want[:6] + [want[7]])
            self.assertEqual(cells[6], int(want[6]) if want[6] else "")
            if want[2]:
                self.assertEqual(got[2].data_type, "s")
                self.assertEqual(mark[2], '="%s"' % want[2] if re.fullmatch(r"\d{12,}", want[2])
                                 else want[2])
        with open(root / "x.json", encoding="utf-8") as f:
            doc = json.load(f)
        facts = {r[0].value: r[1].value for r in book["Summary"].iter_rows(min_row=2)}
        counted = {k["kind"]: k["count"] for k in doc["kinds"]}
        for kind, n in counted.items():
            self.assertEqual(facts[kind], n, kind)
        self.assertGreater(counted["contract-without-person"], 0)

    def test_a_workbook_that_cannot_be_written_fails(self):
        work = self.run_case("81047")
        done = work.report("--xlsx", "no/such/dir/x.xlsx", status=2)
        self.assertIn(b"no/such/dir/x.xlsx", done.stderr)
        self.assertFalse((work.dir / "no").exists())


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
