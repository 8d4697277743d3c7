#!/usr/bin/env python3
"""The page of `vora crosscheck --html` in a real browser.

A working tree as `vora init` lays it out holds a generated contract return
and the person return of its staff (`vora gen person --staff-from`), with
one fault of each kind and a line a run stops on put in; both programs
validate them, `vora report --html report.html` writes each run's page, and
`vora crosscheck` the page of the pair (and its JSON, which the page must
agree with).  The page is opened from the file system in headless Chromium
through the report page tests' harness (tests/report/page), which also
checks that nothing is fetched and nothing is written to the console.

    cross_page_test.py --vora BUILD/bin/vora --bin BUILD/bin --out DIR [unittest arguments]
"""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import unittest
import urllib.parse

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "report" / "page"))
import cdp  # noqa: E402
import page_browser_test as harness  # noqa: E402

SETTINGS = argparse.Namespace(vora=None, bin=None, out=None)

KINDS = ["duplicate-person", "duplicate-contract", "contract-without-person", "person-without-contract",
         "leading-zeros", "institution", "different-institutions"]
# The kinds of the pair and their counts: the lines each concerns.
COUNTS = {"duplicate-person": "2 lines", "duplicate-contract": "2 lines", "contract-without-person": "1 lines",
          "person-without-contract": "1 lines", "leading-zeros": "0 lines", "institution": "1 lines",
          "different-institutions": "0 pair"}
FOUND = [k for k in KINDS if not COUNTS[k].startswith("0 ")]


def run(args, cwd, statuses=(0,)):
    done = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode not in statuses:
        raise AssertionError("%s: status %d\n%s" % (args, done.returncode, done.stderr.decode(errors="replace")))
    return done.stdout.decode(errors="replace")


class CrosscheckPage(harness.BrowserCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        top = pathlib.Path(SETTINGS.out) / "crosscheck"
        shutil.rmtree(top, ignore_errors=True)
        top.mkdir(parents=True)
        run([SETTINGS.vora, "init", "returns"], top)
        person, contract = top / "returns" / "person", top / "returns" / "contract"
        contracts = run([SETTINGS.vora, "gen", "contract", "--lines", "40", "--seed", "9"], top).splitlines()
        (top / "clean.csv").write_text("\n".join(contracts) + "\n")
        people = run([SETTINGS.vora, "gen", "person", "--staff-from", "clean.csv", "--seed", "8"], top).splitlines()
        fields = contracts[10].split(",")
        fields[1] = "9999" if fields[1] != "9999" else "1002"
        contracts[10] = ",".join(fields)  # another institution on contract line 11
        del contracts[8]                  # person 9 holds no contract
        del people[6]                     # contract 7 has no person
        contracts.append(contracts[4])    # contract 5 twice: line 40
        people.append(people[2])          # person 3 twice: line 40
        people.append("")                 # a line a run stops on: line 41
        (person / "people.csv").write_text("\n".join(people) + "\n")
        (contract / "contracts.csv").write_text("\n".join(contracts) + "\n")
        bin_dir = pathlib.Path(SETTINGS.bin)
        run([str(bin_dir / "81046"), "people.csv", "-q", "-y"], person, statuses=(0, 1))
        run([str(bin_dir / "81047"), "contracts.csv", "-q"], contract, statuses=(0, 1))
        for where in (person, contract):
            run([SETTINGS.vora, "report", "--html", "report.html"], where)
        out = top / "out"
        out.mkdir()
        run([SETTINGS.vora, "crosscheck", "returns/person", "returns/contract",
             "--html", "out/cross.html", "--json", "out/cross.json"], top, statuses=(1,))
        cls.top, cls.page_path = top, out / "cross.html"
        with open(out / "cross.json", encoding="utf-8") as f:
            cls.data = json.load(f)

    def test_counts_and_findings_are_those_of_the_json(self):
        page = self.visit(self.page_path)
        kinds = page.evaluate("""Array.from(document.querySelectorAll('#cross-kinds tbody tr')).map(r =>
            [r.cells[0].textContent, r.cells[1].textContent, r.cells[2].textContent])""")
        self.assertEqual([[k, "warning" if k == "person-without-contract" else "error", COUNTS[k]] for k in KINDS], kinds)
        self.assertEqual([[k["kind"], k["severity"], "%d %s" % (k["count"], k["unit"])] for k in self.data["kinds"]], kinds)
        rows = page.evaluate("""Array.from(document.querySelectorAll('#cross-findings tbody tr')).map(r =>
            Array.from(r.cells).map(c => c.textContent))""")
        self.assertEqual(FOUND, [r[0] for r in rows])
        self.assertEqual(len(self.data["findings"]), len(rows))
        for row, finding in zip(rows, self.data["findings"]):
            key = " ".join(name + " " + finding["key"][name] for name in ("STAFFID", "CONTID", "INSTID") if name in finding["key"])
            self.assertEqual(key, row[1])
            for cell, lines in ((row[2], finding["person_lines"]), (row[3], finding["contract_lines"])):
                self.assertEqual(", ".join(map(str, lines)) if lines else "(none)", cell)
        duplicate = rows[0]
        self.assertEqual(["3, 40", "3"], duplicate[2:])
        left = page.evaluate("""Array.from(document.querySelectorAll('#cross-structure tbody tr')).map(r =>
            Array.from(r.cells).map(c => c.textContent))""")
        self.assertEqual([["person", "41", "zero-length line"]], left)
        summary = page.evaluate("document.getElementById('cross-summary').textContent")
        self.assertIn("Errors on 6 lines, warnings on 1 line, 1 line left out.", summary)
        harness.assert_not_blank(self, page.screenshot())

    def test_line_numbers_open_the_runs_pages_at_their_lines(self):
        page = self.visit(self.page_path)
        links = page.evaluate("""Array.from(document.querySelectorAll('#cross-findings a.cross-line')).map(a =>
            [a.getAttribute('href'), a.href, a.getAttribute('aria-label')])""")
        self.assertTrue(links)
        for relative, absolute, label in links:
            side, _, line = label.split()
            self.assertEqual("../returns/%s/report.html#line=%s" % (side, line), relative)
            target = pathlib.Path(urllib.parse.unquote(urllib.parse.urlparse(absolute).path))
            self.assertTrue(target.is_file(), target)
        # A contract line of the duplicated contract opens the contract run's
        # page with that line in its filter.
        relative, absolute, _ = next(l for l in links if l[2] == "contract line 40")
        run_page = self.visit(pathlib.Path(urllib.parse.unquote(urllib.parse.urlparse(absolute).path)), "#line=40")
        run_page.wait_for("window.voraPage && window.voraPage.ready")
        self.assertEqual("40", run_page.evaluate("document.getElementById('filter-line').value"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--vora", required=True, help="the vora command")
    parser.add_argument("--bin", required=True, help="where 81047 and 81046 are")
    parser.add_argument("--out", required=True, help="where the working tree and pages go")
    args, rest = parser.parse_known_args()
    SETTINGS.vora, SETTINGS.bin, SETTINGS.out = args.vora, args.bin, args.out
    harness.SETTINGS.chromium = cdp.find_chromium()
    if not harness.SETTINGS.chromium:
        if os.environ.get("VORA_SKIP_BROWSER_TESTS") == "1":
            print("crosscheck page tests skipped: no browser found and VORA_SKIP_BROWSER_TESTS=1")
            return 77
        print("crosscheck page tests: no browser found; install Debian's chromium or set VORA_CHROMIUM",
              file=sys.stderr)
        return 1
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
