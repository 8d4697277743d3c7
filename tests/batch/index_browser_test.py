#!/usr/bin/env python3
"""The index page of a batch in a real browser.

A fixture index (through page_wrap --index) checks the page's own work:
sorting by a column, the filters, a deep link, the totals' mark of runs
that stopped early and the links of odd page names.  A real `vora batch`
over generated returns checks that the page shows the runs as the batch
wrote them and that each link opens its run's page.  Every tab is checked
for console errors and for requests (none) as the run page's tests do.

    index_browser_test.py --wrap BUILD/tests/page_wrap --out DIR --vora BUILD/bin/vora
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
import page_browser_test as pages  # noqa: E402

VORA = None

ROWS = """Array.from(document.querySelectorAll('#index-table tbody tr')).map(r => ({
  institution: r.querySelector('[data-col=institution]').firstChild.textContent,
  program: r.querySelector('[data-col=program]').textContent,
  errors: r.querySelector('[data-col=errors]').textContent,
  outcome: r.querySelector('[data-col=outcome]').className,
  label: r.querySelector('[data-col=outcome]').firstChild.textContent,
  cross: r.querySelector('[data-col=x-cross]').textContent,
  href: r.querySelector('a') && r.querySelector('a').getAttribute('href'),
  url: r.querySelector('a') && r.querySelector('a').href}))"""


def load_fixture():
    with open(HERE / "fixture_index.json", encoding="utf-8") as f:
        return json.load(f)


def click_heading(page, key):
    page.evaluate("document.querySelector('#index-table th[data-col=%s] button').click()" % key)


def set_filter(page, element, value, event):
    page.evaluate("(() => { const e = document.getElementById(%s); e.value = %s; e.dispatchEvent(new Event(%s)); })()"
                  % (json.dumps(element), json.dumps(value), json.dumps(event)))


class FixtureIndex(pages.BrowserCase):
    def test_rows_links_and_totals(self):
        page = self.visit(pages.write_page("index", load_fixture(), title="Returns of the batch", index=True))
        rows = page.evaluate(ROWS)
        self.assertEqual(["0151", "0151", "0207", "0300", ""], [r["institution"] for r in rows])
        self.assertEqual(["14", "0", "1,000", "2", ""], [r["errors"] for r in rows])
        self.assertEqual(["errors", "clean", "error limit after line 410", "structure error at line 12", "could not run"],
                         [r["label"] for r in rows])
        self.assertIn("outcome-not-run", rows[4]["outcome"])
        # The extra column set of the index is shown under its heading.
        self.assertEqual(["3", "0", "12", "", ""], [r["cross"] for r in rows])
        self.assertIn("Across records", page.evaluate("document.querySelector('#index-table thead').textContent"))
        # Each link opens the file of its own name beside the page; one that
        # is not relative is no link at all.
        self.assertEqual(["./batch%231.html", "./run%3A2024.html", "./javascript%3Aalert(1).html", None, None],
                         [r["href"] for r in rows])
        here = pathlib.Path(pages.SETTINGS.out).resolve()
        for row, name in zip(rows[:3], ["batch#1.html", "run:2024.html", "javascript:alert(1).html"]):
            url = urllib.parse.urlsplit(row["url"])
            self.assertEqual(("file", ""), (url.scheme, url.fragment))
            self.assertEqual(here / name, pathlib.Path(urllib.parse.unquote(url.path)))
        # The totals are marked: two of the runs stopped early.
        totals = page.evaluate("Array.from(document.querySelectorAll('#index-table tfoot tr:first-child > *')).map(c => c.textContent)")
        self.assertEqual("Total: 4 runs, 1 without a run", totals[0])
        self.assertEqual(["11,030", "2,421 *", "1,016 *", "7 *"], totals[1:5])
        self.assertIn("2 runs that stopped before the end", page.evaluate("document.getElementById('index-stopped').textContent"))
        across = page.evaluate("Array.from(document.querySelectorAll('#across-table tbody tr')).map(r => [r.cells[1].textContent, r.cells[4].textContent])")
        self.assertEqual([["24962", "2"], ["24940", "1"], ["30101", "1"]], across)

    def test_sorting_by_a_column_both_ways_and_in_the_fragment(self):
        page = self.visit(pages.write_page("index-sort", load_fixture(), title="Returns", index=True))
        click_heading(page, "errors")
        self.assertEqual(["", "0", "2", "14", "1,000"], [r["errors"] for r in page.evaluate(ROWS)])
        self.assertEqual("#sort=errors&dir=asc", page.evaluate("location.hash"))
        click_heading(page, "errors")
        self.assertEqual(["1,000", "14", "2", "0", ""], [r["errors"] for r in page.evaluate(ROWS)])
        self.assertEqual("descending", page.evaluate("document.querySelector('#index-table th[data-col=errors]').getAttribute('aria-sort')"))
        click_heading(page, "institution")
        self.assertEqual(["", "0151", "0151", "0207", "0300"], [r["institution"] for r in page.evaluate(ROWS)])

    def test_filters_and_their_totals(self):
        page = self.visit(pages.write_page("index-filter", load_fixture(), title="Returns", index=True))
        set_filter(page, "filter-program", "81047", "change")
        self.assertEqual(["0151", "0207", "0300"], [r["institution"] for r in page.evaluate(ROWS)])
        set_filter(page, "filter-institution", "02", "input")
        self.assertEqual(["0207"], [r["institution"] for r in page.evaluate(ROWS)])
        self.assertEqual("#program=81047&institution=02", page.evaluate("location.hash"))
        self.assertEqual("1 run of 5 shown.", page.evaluate("document.getElementById('index-status').textContent"))
        set_filter(page, "filter-institution", "", "input")
        set_filter(page, "filter-program", "", "change")
        set_filter(page, "filter-outcome", "clean", "change")
        self.assertEqual(["0151"], [r["institution"] for r in page.evaluate(ROWS)])
        # Without a run that stopped, the totals carry no mark.
        self.assertEqual("5", page.evaluate("document.querySelector('#index-table tfoot td[data-col=warnings]').textContent"))
        self.assertIsNone(page.evaluate("document.getElementById('index-stopped')"))

    def test_a_deep_link_opens_its_view(self):
        path = pages.write_page("index-link", load_fixture(), title="Returns", index=True)
        page = self.visit(path, "#outcome=stopped&program=81047&sort=errors&dir=desc")
        self.assertEqual(["0207", "0300"], [r["institution"] for r in page.evaluate(ROWS)])
        self.assertEqual(["stopped", "81047"], page.evaluate("[document.getElementById('filter-outcome').value, document.getElementById('filter-program').value]"))
        # A fragment that changes later sets the view again.
        page.evaluate("location.hash = '#outcome=not-run'")
        page.wait_for("document.querySelectorAll('#index-table tbody tr').length === 1")
        self.assertEqual([""], [r["institution"] for r in page.evaluate(ROWS)])
        # Nonsense in the fragment is the plain view.
        page = self.visit(path, "#sort=%3Cscript%3E&outcome=nothing")
        self.assertEqual(0, len(page.evaluate(ROWS)))
        self.assertEqual("", page.evaluate("document.getElementById('filter-outcome').value"))


class BatchIndex(pages.BrowserCase):
    """The index that vora batch writes for generated returns."""

    @classmethod
    def setUpClass(cls):
        if not VORA:
            raise unittest.SkipTest("no vora given (--vora)")
        super().setUpClass()
        top = pathlib.Path(pages.SETTINGS.out) / "batch"
        shutil.rmtree(top, ignore_errors=True)
        received = top / "in"
        received.mkdir(parents=True)
        for k, (kind, lines, errors, seed) in enumerate([("contract", 300, 5, 1), ("contract", 200, 0, 6),
                                                         ("person", 150, 8, 5), ("contract", 1500, 100, 3)]):
            with open(received / ("r%d.csv" % k), "wb") as out:
                subprocess.run([VORA, "gen", kind, "--lines", str(lines), "--errors", str(errors), "--seed", str(seed),
                                "--country", "1"], stdout=out, check=True)
        (received / "empty.csv").write_bytes(b"")
        cls.top = top
        subprocess.run([VORA, "batch", "--work", str(top / "work"), "--country", "1", "--json", str(top / "index.json"),
                        "--quiet", str(received)], check=False)
        with open(top / "index.json", encoding="utf-8") as f:
            cls.index = json.load(f)

    def test_the_page_shows_the_runs_and_links_each_page(self):
        page = self.visit(self.top / "work" / "index.html")
        rows = page.evaluate("""Array.from(document.querySelectorAll('#index-table tbody tr')).map(r => ({
            program: r.querySelector('[data-col=program]').textContent, errors: r.querySelector('[data-col=errors]').textContent,
            href: r.querySelector('a') && r.querySelector('a').href}))""")
        self.assertEqual([r["program"] for r in self.index["index"]], [r["program"] for r in rows])
        self.assertEqual(["{:,}".format(r["errors"]) if r["has_run"] else "" for r in self.index["index"]], [r["errors"] for r in rows])
        linked = [r for r in rows if r["href"]]
        self.assertEqual(4, len(linked))
        run = self.visit(pathlib.Path(urllib.parse.unquote(urllib.parse.urlsplit(linked[0]["href"]).path)))
        self.assertIn(linked[0]["program"], run.evaluate("document.querySelector('.facts').textContent"))
        self.assertGreater(page.evaluate("document.querySelectorAll('#across-table tbody tr').length"), 0)
        png = page.screenshot()
        (pathlib.Path(pages.SETTINGS.out) / "batch-index.png").write_bytes(png)
        pages.assert_not_blank(self, png)


def main():
    global VORA
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wrap", required=True, help="the page_wrap program")
    parser.add_argument("--out", required=True, help="where the pages and screenshots go")
    parser.add_argument("--vora", help="the built vora (BatchIndex)")
    args, rest = parser.parse_known_args()
    pages.SETTINGS.wrap, pages.SETTINGS.out = args.wrap, args.out
    VORA = args.vora
    pages.SETTINGS.chromium = cdp.find_chromium()
    if not pages.SETTINGS.chromium:
        if os.environ.get("VORA_SKIP_BROWSER_TESTS") == "1":
            print("index browser tests skipped: no browser found and VORA_SKIP_BROWSER_TESTS=1")
            return 77
        print("index browser tests: no browser found; install Debian's chromium or set VORA_CHROMIUM", file=sys.stderr)
        return 1
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
