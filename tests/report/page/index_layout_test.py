#!/usr/bin/env python3
"""The index page of a batch at the widths of an officer's screen: at 1,280
and 1,920 pixels every column is in view without a horizontal scroll bar,
long texts wrap or stand in the row's details, a row that could not run
names its file, and a note that a run was not run again is quiet.

    index_layout_test.py --wrap BUILD/tests/page_wrap --out DIR --fixture FIXTURE.json
"""

import argparse
import copy
import json
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import page_browser_test as pages  # noqa: E402

FIXTURE = None

# The geometry of the table: the page's and the table box's widths, and
# where each column's heading ends.
GEOMETRY = """(() => {
  const wrap = document.querySelector('#index-table').closest('.table-wrap');
  return {
    viewport: window.innerWidth,
    page: document.documentElement.scrollWidth,
    wrap_client: wrap.clientWidth,
    wrap_scroll: wrap.scrollWidth,
    right: Array.from(document.querySelectorAll('#index-table thead th')).map(th => [th.dataset.col, th.getBoundingClientRect().right]),
    tallest: Math.max.apply(null, Array.from(document.querySelectorAll('#index-table tbody tr')).map(r => r.getBoundingClientRect().height))
  };
})()"""


def stressed_index():
    """The fixture index with what real batches write: long notes (what vora
    inspect found, a fix command with a long file name), long outcome texts
    and directories, a long rule text, and rows not run again."""
    data = copy.deepcopy(FIXTURE)
    long_name = "HEI 0207 staff contracts export (final, checked by registry) 2026-12-24.csv"
    rows = data["index"]
    rows[2]["notes"] += ["inspect: 1 line (line 5) has other than the record's 32 fields; 2 lines are empty at the end of the file",
                         "fix: vora fix '" + long_name + "' -o '" + long_name.replace(".csv", "-fixed.csv") + "'"]
    rows[2]["directory"] = "work/" + "very-long-directory-name-" * 4 + "0207-81047"
    rows[3]["outcome_text"] = "stopped by a data structure error at line 12: a double quote inside a value (the rest of the file was not validated)"
    rows[3]["top_rule_text"] = "24962 ACT1: 2 records, ACT1 not in the list of activity codes of the kit"
    rows[0]["notes"] = ["not run again: the return has not changed since its last run"]
    rows[1]["notes"] = ["not run again: the return has not changed since its last run"]
    rows[4]["data_file"] = "received/people of HEI 0300 (draft).csv"
    rows[4]["directory"] = "received/people of HEI 0300 (draft).csv"
    return data


class IndexLayout(pages.BrowserCase):
    def test_every_column_in_view_at_office_widths(self):
        path = pages.write_page("index-layout", stressed_index(), title="Returns of the batch", index=True)
        for width in (1280, 1920):
            with self.subTest(width=width):
                page = self.visit(path, width=width, height=1000)
                g = page.evaluate(GEOMETRY)
                self.assertLessEqual(g["page"], g["viewport"], "the page scrolls sideways")
                self.assertLessEqual(g["wrap_scroll"], g["wrap_client"], "the table has a horizontal scroll bar")
                for col, right in g["right"]:
                    self.assertLessEqual(right, g["viewport"], "column %s is out of view" % col)
                self.assertIn("x-cross", [c for c, _ in g["right"]])
                # Long texts do not make a row a column of words.
                self.assertLess(g["tallest"], 260, "a row is %d px tall" % g["tallest"])
                (pathlib.Path(pages.SETTINGS.out) / ("index-%d.png" % width)).write_bytes(png := page.screenshot())
                pages.assert_not_blank(self, png)

    def test_long_notes_stand_in_the_rows_details(self):
        page = self.visit(pages.write_page("index-details", stressed_index(), title="Returns", index=True))
        details = page.evaluate("""Array.from(document.querySelectorAll('#index-table tbody tr')).map(r => {
            const d = r.querySelector('details');
            return d ? {open: d.open, text: d.textContent} : null; })""")
        self.assertIsNotNone(details[2], "the row with notes has its details")
        self.assertFalse(details[2]["open"])
        self.assertIn("vora fix 'HEI 0207 staff contracts export", details[2]["text"])
        # Opened, the fix command is there to copy, whole.
        page.evaluate("document.querySelectorAll('#index-table tbody tr')[2].querySelector('details summary').click()")
        self.assertTrue(page.evaluate("document.querySelectorAll('#index-table tbody tr')[2].querySelector('details').open"))
        code = page.evaluate("Array.from(document.querySelectorAll('#index-table tbody tr')[2].querySelectorAll('details code')).map(c => c.textContent)")
        self.assertIn("vora fix 'HEI 0207 staff contracts export (final, checked by registry) 2026-12-24.csv' -o "
                      "'HEI 0207 staff contracts export (final, checked by registry) 2026-12-24-fixed.csv'", code)

    def test_a_row_that_could_not_run_names_its_file(self):
        page = self.visit(pages.write_page("index-file", stressed_index(), title="Returns", index=True))
        cell = page.evaluate("""(() => { const c = document.querySelectorAll('#index-table tbody tr')[4].querySelector('[data-col=institution]');
            return {text: c.textContent, file: (c.querySelector('.index-file') || {}).textContent, title: (c.querySelector('.index-file') || {}).title}; })()""")
        self.assertEqual("people of HEI 0300 (draft).csv", cell["file"])
        self.assertEqual("received/people of HEI 0300 (draft).csv", cell["title"])
        self.assertNotIn("received/", cell["text"])

    def test_not_run_again_is_quiet(self):
        page = self.visit(pages.write_page("index-quiet", stressed_index(), title="Returns", index=True))
        notes = page.evaluate("""Array.from(document.querySelectorAll('#index-table tbody tr')).slice(0, 3).map(r =>
            Array.from(r.querySelectorAll('[data-col=outcome] .index-note, [data-col=outcome] .index-quiet')).map(n =>
              ({cls: n.className, colour: getComputedStyle(n).color, text: n.textContent})))""")
        quiet = notes[0][0]
        self.assertEqual("index-quiet", quiet["cls"])
        self.assertIn("not run again", quiet["text"])
        bad = page.evaluate("getComputedStyle(document.documentElement).getPropertyValue('--bad')").strip()
        muted = page.evaluate("(() => { const s = document.createElement('span'); s.style.color = 'var(--muted)'; document.body.appendChild(s); const c = getComputedStyle(s).color; s.remove(); return c; })()")
        self.assertEqual(muted, quiet["colour"])
        self.assertNotEqual(bad, quiet["colour"])
        # A note that matters keeps its colour.
        loud = [n for n in notes[2] if "institution 0207" in n["text"]]
        self.assertEqual("index-note", loud[0]["cls"])
        self.assertNotEqual(muted, loud[0]["colour"])


def main():
    global FIXTURE
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wrap", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--fixture", required=True)
    args, rest = parser.parse_known_args()
    pages.SETTINGS.wrap, pages.SETTINGS.out = args.wrap, args.out
    pages.SETTINGS.chromium = pages.cdp.find_chromium()
    if not pages.SETTINGS.chromium:
        if pages.os.environ.get("VORA_SKIP_BROWSER_TESTS") == "1":
            print("index layout tests skipped: no browser found and VORA_SKIP_BROWSER_TESTS=1")
            return 77
        print("index layout tests: no browser found; install Debian's chromium or set VORA_CHROMIUM", file=sys.stderr)
        return 1
    with open(args.fixture, encoding="utf-8") as f:
        FIXTURE = json.load(f)
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
