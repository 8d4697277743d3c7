#!/usr/bin/env python3
"""The run report page in a real browser.

Each test writes a page (through the page writer, with page_wrap or
`vora report --html`), opens it from the file system in headless Chromium
and checks what the page shows: the rendered document, what links and keys
do, the console (no errors) and the network (nothing fetched).

    page_browser_test.py --wrap BUILD/tests/page_wrap --out DIR [unittest arguments]

The browser is VORA_CHROMIUM or chromium on PATH.  Without one the tests
fail, unless VORA_SKIP_BROWSER_TESTS=1 says that this machine has none, in
which case they are skipped (exit status 77).
"""

import argparse
import copy
import csv
import json
import os
import pathlib
import random
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
SETTINGS = argparse.Namespace(wrap=None, out=None, chromium=None)


def load_fixture(name):
    with open(HERE / name, encoding="utf-8") as f:
        return json.load(f)


def write_page(name, data, title="81047 contracts.csv", ascii_only=True, index=False):
    """Writes data as the island of a page OUT/name.html (the index page of a
    batch with index); returns its path."""
    out = pathlib.Path(SETTINGS.out)
    out.mkdir(parents=True, exist_ok=True)
    source = out / (name + ".json")
    page = out / (name + ".html")
    with open(source, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=ascii_only)
    subprocess.run([SETTINGS.wrap] + (["--index"] if index else []) + [title, str(source), str(page)], check=True)
    return page


def contrast(foreground, background):
    """The contrast ratio of two CSS rgb() colours."""

    def luminance(colour):
        parts = [float(p) for p in colour[colour.index("(") + 1:colour.index(")")].split(",")[:3]]
        linear = [(c / 255) / 12.92 if c / 255 <= 0.03928 else (((c / 255) + 0.055) / 1.055) ** 2.4 for c in parts]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]

    a, b = sorted((luminance(foreground), luminance(background)), reverse=True)
    return (a + 0.05) / (b + 0.05)


def sample_pixels(png):
    """Every fourth pixel of every fourth row of a screenshot, as RGB bytes."""
    width, height, channels, rows = cdp.decode_png(png)
    return (width, height), [row[x:x + 3] for row in rows[::4] for x in range(0, width * channels, channels * 4)]


def assert_not_blank(case, png):
    """The screenshot shows something: not one colour with a few specks."""
    _, pixels = sample_pixels(png)
    background = max(set(pixels), key=pixels.count)
    inked = sum(1 for p in pixels if p != background)
    case.assertGreater(inked / len(pixels), 0.05, "the screenshot is almost all one colour")
    case.assertGreater(len(set(pixels)), 50, "the screenshot has hardly any colours")
    return pixels


# Rows of the errors table as the page shows them.
ROWS = """Array.from(document.querySelectorAll('#errors-table tbody tr.row')).map(r => ({
  line: Number(r.dataset.line), rule: Number(r.dataset.rule),
  cells: Array.from(r.cells).map(c => c.textContent)}))"""
OMITTED = "Array.from(document.querySelectorAll('#errors-table tbody tr.omitted')).map(r => r.textContent)"
# The record view that is open: one entry per field.
RECORD = """Array.from(document.querySelectorAll('tr.detail table.record tbody tr')).map(r => ({
  no: Number(r.dataset.field), classes: r.className, name: r.cells[1].textContent,
  value: r.cells[2].textContent, note: r.cells[3].textContent}))"""


class BrowserCase(unittest.TestCase):
    """Starts one browser for the class; each test opens its own tabs, and
    every tab is checked for console errors and requests when the test ends."""

    @classmethod
    def setUpClass(cls):
        cls.browser = cdp.Browser.start(SETTINGS.chromium)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def setUp(self):
        self.pages = []

    def tearDown(self):
        for page, url in self.pages:
            self.assertEqual([], page.console_problems(), "console errors on " + url)
            own = url.split("#")[0]
            fetched = [u for u in page.requests() if u.split("#")[0] != own and not u.startswith("data:")]
            self.assertEqual([], fetched, "the page fetched something")
            page.close()

    def visit(self, path, fragment="", width=1280, height=900):
        page = self.browser.new_page(width, height)
        url = path.resolve().as_uri() + fragment
        self.pages.append((page, url))
        page.load_seconds = page.open(url)
        return page


class RunPage(BrowserCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.data = load_fixture("fixture_run.json")
        cls.path = write_page("run", cls.data, title="81047 contracts.csv <report>")

    def test_summary_outcome_facts_and_rules_table(self):
        page = self.visit(self.path)
        self.assertEqual("81047 contracts.csv <report>", page.evaluate("document.title"))
        self.assertEqual("81047 contracts.csv <report>", page.evaluate("document.querySelector('#summary h1').textContent"))
        outcome = page.evaluate("({cls: document.getElementById('outcome').className, text: document.getElementById('outcome').textContent})")
        self.assertIn("outcome-errors", outcome["cls"])
        self.assertIn("Errors found", outcome["text"])
        self.assertIn("100 records, 11 errors, 3 warnings", outcome["text"])
        self.assertIn("11 errors and 3 warnings in 100 records.", outcome["text"])
        facts = page.evaluate("Object.fromEntries(Array.from(document.querySelectorAll('.facts div')).map(d => [d.querySelector('dt').textContent, d.querySelector('dd').textContent]))")
        self.assertEqual("contracts.csv", facts["Data file"])
        self.assertEqual("173", facts["Checksum"])
        self.assertEqual("comma-separated", facts["Input format"])
        self.assertEqual("81047 contracts.csv -x -w0", facts["Command line"])

        # The broken rules, most records first, with their counts and both messages.
        rules = page.evaluate("""Array.from(document.querySelectorAll('#rules-table tbody tr')).map(r =>
            Array.from(r.cells).map(c => c.textContent))""")
        self.assertEqual(["24962", "26001", "24939"], [r[0] for r in rules])
        self.assertEqual(["9", "3", "2"], [r[3] for r in rules])
        self.assertEqual(["9.0\u00a0%", "3.0\u00a0%", "2.0\u00a0%"], [r[4] for r in rules])
        self.assertEqual(["7 ACT1", "99 error", "ACT1 not in list", "The activity code is not in the ACT list of 81047va.csv."],
                         [rules[0][1], rules[0][2], rules[0][5], rules[0][6]])
        self.assertEqual("9 warning", rules[1][2])
        quiet = page.evaluate("Array.from(document.querySelectorAll('#rules-quiet tbody tr')).map(r => r.cells[0].textContent)")
        self.assertEqual(["24943"], quiet)

    def test_charts_say_their_numbers_in_text_and_titles(self):
        page = self.visit(self.path)
        bars = page.evaluate("""Array.from(document.querySelectorAll('#chart-rules svg a')).map(a => ({
            href: a.getAttribute('href'), title: a.querySelector('title').textContent,
            count: a.querySelector('text.count').textContent, width: Number(a.querySelector('rect').getAttribute('width'))}))""")
        self.assertEqual(["#rule=24962", "#rule=26001", "#rule=24939"], [b["href"] for b in bars])
        self.assertEqual(["9", "3", "2"], [b["count"] for b in bars])
        self.assertTrue(bars[0]["width"] > bars[1]["width"] > bars[2]["width"])
        self.assertIn("Rule 24962, ACT1, error: 9 records", bars[0]["title"])
        self.assertIn("warning", bars[1]["title"])
        self.assertIn("Brown bars are rules of warnings", page.evaluate("document.getElementById('chart-rules').textContent"))
        fields = page.evaluate("Array.from(document.querySelectorAll('#chart-fields svg a')).map(a => [a.getAttribute('href'), a.querySelector('text.count').textContent])")
        self.assertEqual([["#field=ACT1", "9"], ["#field=ENDCON", "3"], ["#field=RECID", "2"]], fields)

        # The strip: a hundred cells for a hundred lines; the cells with
        # errors link to their lines, and the busiest one is named.
        cells = page.evaluate("""Array.from(document.querySelectorAll('#distribution svg .cell')).map(c => ({
            href: c.getAttribute('href'), title: c.querySelector('title').textContent}))""")
        self.assertEqual(100, len(cells))
        self.assertEqual("Line 7: 2 errors", cells[6]["title"])
        self.assertEqual("Line 40: 1 error", cells[39]["title"])
        self.assertEqual("#line=7-7", cells[6]["href"])
        self.assertIsNone(cells[0]["href"])
        self.assertEqual(sum(1 for c in self.data["distribution"] if c), sum(1 for c in cells if c["href"]))
        self.assertIn("Most errors in one hundredth: 2, line 7 (14\u00a0% of all errors)", page.evaluate("document.getElementById('distribution-note').textContent"))

    def test_errors_table_lists_every_error_and_notes_the_omitted(self):
        page = self.visit(self.path)
        rows = page.evaluate(ROWS)
        expected = sorted((e["line"], e["field_no"], e["rule"]) for e in self.data["errors"])
        self.assertEqual([(l, r) for l, _, r in expected], [(row["line"], row["rule"]) for row in rows])
        self.assertEqual("Showing 1 to 9 of 9 errors", page.evaluate("document.getElementById('errors-status').textContent"))
        omitted = page.evaluate(OMITTED)
        self.assertEqual(1, len(omitted))
        self.assertIn("Rule 24962 (ACT1): 5 more errors not in this page", omitted[0])
        self.assertIn("5 more errors of 1 rule are left out", page.evaluate("document.getElementById('omitted-note').textContent"))
        self.assertIn("This page holds a set number of errors per rule", page.evaluate("document.getElementById('omitted-note').textContent"))
        # Values keep their spaces, and the empty value says so.
        by_line = {row["line"]: row["cells"] for row in rows}
        self.assertEqual("  ", by_line[41][6])
        self.assertEqual("(empty)", by_line[60][6])

    def test_fragment_links_filter_the_errors(self):
        cases = [
            ("#rule=24962", {"rule": "24962"}, [3, 7, 40, 41], 1),
            ("#field=ENDCON", {"field": "ENDCON"}, [12, 60, 90], 0),
            ("#severity=warning", {"severity": "warning"}, [12, 60, 90], 0),
            ("#line=40-41", {"line": "40-41"}, [40, 41], 1),
            ("#rule=24962&q=q", {"rule": "24962", "q": "q"}, [40], 1),
            ("#rule=11111", {"rule": "11111"}, [], 0),
        ]
        for fragment, controls, lines, omitted in cases:
            with self.subTest(fragment=fragment):
                page = self.visit(self.path, fragment)
                self.assertEqual(lines, [row["line"] for row in page.evaluate(ROWS)])
                self.assertEqual(omitted, len(page.evaluate(OMITTED)))
                shown = page.evaluate("""({rule: document.getElementById('filter-rule').value,
                    field: document.getElementById('filter-field').value,
                    severity: document.getElementById('filter-severity').value,
                    line: document.getElementById('filter-line').value,
                    q: document.getElementById('filter-text').value})""")
                for key, value in controls.items():
                    self.assertEqual(value, shown[key], key)
            if fragment == "#line=40-41":
                self.assertEqual("Showing 1 to 2 of 2 errors (lines 40 to 41)", page.evaluate("document.getElementById('errors-status').textContent"))
        # A rule this run does not have is shown as such, with no rows.
        self.assertIn("11111 (no rule of this run)", page.evaluate("document.getElementById('filter-rule').selectedOptions[0].textContent"))
        self.assertIn("No error in this page matches (rule 11111)", page.evaluate("document.getElementById('errors-status').textContent"))

    def test_line_link_opens_the_record_with_its_fields_marked(self):
        page = self.visit(self.path, "#line=7")
        self.assertEqual([(7, 24939), (7, 24962)], [(r["line"], r["rule"]) for r in page.evaluate(ROWS)])
        self.assertEqual("Showing 1 to 2 of 2 errors (line 7)", page.evaluate("document.getElementById('errors-status').textContent"))
        record = page.evaluate(RECORD)
        self.assertEqual(list(range(1, 9)), [f["no"] for f in record])
        self.assertEqual(["RECID", "INSTID", "STAFFID", "TERMS", "STARTCON", "ENDCON", "ACT1", "CCENTRE1"], [f["name"] for f in record])
        self.assertEqual(1, len(page.evaluate("document.querySelectorAll('tr.detail')")))
        # The first row, RECID's rule 24939, is the one opened: RECID fails,
        # the TERMS that its rules read is highlighted, ACT1 fails as well.
        classes = {f["no"]: f["classes"].split() for f in record}
        self.assertEqual(["failing"], classes[1])
        self.assertEqual(["consulted"], classes[4])
        self.assertEqual(["also-failing"], classes[7])
        self.assertEqual([], classes[2] + classes[3] + classes[5] + classes[6] + classes[8])
        self.assertIn("breaks rule 24939", record[0]["note"])
        self.assertIn("also breaks rule 24962", record[6]["note"])
        # A value that looks like markup is shown as the text it is, with
        # its Latin-1 letter and its control character made visible.
        self.assertEqual("</script><b>x</b>&amp; caf\u00e9\\x01", record[6]["value"])
        self.assertEqual(0, page.evaluate("document.querySelectorAll('#app b').length"))
        self.assertEqual("true", page.evaluate("document.querySelector('#errors-table tr.row button').getAttribute('aria-expanded')"))
        page.evaluate("document.querySelector('tr.detail').scrollIntoView({block: 'center'})")
        (pathlib.Path(SETTINGS.out) / "page-record.png").write_bytes(page.screenshot())

    def test_keyboard_opens_and_closes_a_record(self):
        page = self.visit(self.path)
        page.evaluate("document.querySelector('#errors-table tr.row[data-line=\"3\"] button.open-record').focus()")
        page.press("Enter", "Enter", 13)
        page.wait_for("document.querySelectorAll('tr.detail').length === 1")
        record = page.evaluate(RECORD)
        self.assertEqual(self.data["records"]["3"], [f["value"] for f in record])
        classes = {f["no"]: f["classes"] for f in record}
        self.assertEqual("failing", classes[7])
        self.assertEqual("consulted", classes[8])
        self.assertIn("read by the rules of ACT1", record[7]["note"])
        self.assertIn("Line 3, 8510073425968: ACT1 breaks rule 24962", page.evaluate("document.querySelector('tr.detail h3').textContent"))
        # The row has no long message: the record view takes its rule's.
        self.assertEqual(next(r["long"] for r in self.data["rules"] if r["rule"] == 24962),
                         page.evaluate("document.querySelector('tr.detail p.long').textContent"))
        page.press(" ", "Space", 32)
        page.wait_for("document.querySelectorAll('tr.detail').length === 0")
        # A click on the row opens it too; a short line's missing field is named.
        page.evaluate("document.querySelector('#errors-table tr.row[data-line=\"90\"] td:nth-child(6)').click()")
        page.wait_for("document.querySelectorAll('tr.detail').length === 1")
        record = page.evaluate(RECORD)
        self.assertEqual("(not in the line)", record[7]["value"])
        self.assertEqual("failing", record[5]["classes"])

    def test_controls_rewrite_the_fragment_and_the_fragment_sets_them(self):
        page = self.visit(self.path)
        page.evaluate("""(() => { const s = document.getElementById('filter-rule');
            s.value = '26001'; s.dispatchEvent(new Event('change')); })()""")
        self.assertEqual("#rule=26001", page.evaluate("location.hash"))
        self.assertEqual([12, 60, 90], [r["line"] for r in page.evaluate(ROWS)])
        page.evaluate("document.querySelector('th button.sort[title=\"Sort by rule\"]').click()")
        self.assertEqual("#rule=26001&sort=rule", page.evaluate("location.hash"))
        self.assertEqual("ascending", page.evaluate("document.querySelectorAll('#errors-table thead th')[3].getAttribute('aria-sort')"))

        page.evaluate("document.getElementById('filter-clear').click()")
        self.assertEqual("", page.evaluate("location.hash"))
        page.evaluate("document.querySelector('th button.sort[title=\"Sort by rule\"]').click()")
        self.assertEqual([24939, 24939, 24962, 24962, 24962, 24962, 26001, 26001, 26001], [r["rule"] for r in page.evaluate(ROWS)])
        page.evaluate("document.querySelector('th button.sort[title=\"Sort by field\"]').click()")
        self.assertEqual([7, 55], [r["line"] for r in page.evaluate(ROWS)][:2])

        page.evaluate("document.getElementById('filter-text').focus()")
        page.type_text("qq")
        page.wait_for("location.hash === '#q=qq&sort=field'")
        self.assertEqual([40], [r["line"] for r in page.evaluate(ROWS)])

        # A new fragment (a link followed, or typed) sets the controls.
        page.evaluate("location.hash = '#field=RECID'")
        page.wait_for("document.getElementById('filter-field').value === 'RECID'")
        self.assertEqual([7, 55], [r["line"] for r in page.evaluate(ROWS)])
        self.assertEqual("", page.evaluate("document.getElementById('filter-text').value"))
        # A rule link in the rules table is such a link.
        page.evaluate("document.querySelector('#rules-table a[href=\"#rule=24939\"]').click()")
        page.wait_for("document.getElementById('filter-rule').value === '24939'")
        self.assertEqual([7, 55], [r["line"] for r in page.evaluate(ROWS)])

    def test_screenshot_is_not_blank_and_colours_contrast(self):
        page = self.visit(self.path)
        png = page.screenshot()
        shot = pathlib.Path(SETTINGS.out) / "page-run.png"
        shot.write_bytes(png)
        self.assertEqual((1280, 900), sample_pixels(png)[0])
        pixels = assert_not_blank(self, png)
        # The banner's red must be in it.
        self.assertTrue(any(p[0] > 150 and p[1] < 60 and p[2] < 60 for p in pixels), "no outcome colour on the screen")

        pairs = page.evaluate("""(() => {
          const colour = (sel, bgSel) => { const e = document.querySelector(sel);
            const b = document.querySelector(bgSel || sel);
            return [sel, getComputedStyle(e).color, getComputedStyle(b).backgroundColor]; };
          return [colour('#outcome .verdict', '#outcome'), colour('#outcome p', '#outcome'),
                  colour('td.sev-error', 'body'), colour('td.sev-warning', 'body'),
                  colour('#rules-table a', 'body'), colour('#errors-table thead th', '#errors-table thead th'),
                  colour('.facts dt', 'body'), colour('.filters label', '.filters')];
        })()""")
        for selector, foreground, background in pairs:
            if background in ("rgba(0, 0, 0, 0)", "transparent"):
                background = "rgb(255, 255, 255)"
            self.assertGreaterEqual(contrast(foreground, background), 4.5, selector)

    def test_controls_are_labelled_and_rows_reachable_by_keyboard(self):
        page = self.visit(self.path)
        unlabelled = page.evaluate("""Array.from(document.querySelectorAll('select, input')).filter(c =>
            !(c.labels && c.labels.length && c.labels[0].textContent.trim())).map(c => c.id)""")
        self.assertEqual([], unlabelled)
        buttons = page.evaluate("Array.from(document.querySelectorAll('#errors-table tr.row button.open-record')).filter(b => b.tabIndex >= 0).length")
        self.assertEqual(9, buttons)
        self.assertEqual("search", page.evaluate("document.querySelector('form.filters').getAttribute('role')"))

    def test_changed_data_file_and_other_outcomes(self):
        data = copy.deepcopy(self.data)
        data["run"].update(
            outcome="error-limit", outcome_text="", stopped_at_line=60, data_changed=True,
            structure_errors=[{"line": 12, "text": "zero-length line"}],
            data_file="contr\u00e2ts.csv")
        del data["records"]
        del data["omitted"]
        path = write_page("run-changed", data, title="81047 contr\u00e2ts.csv", ascii_only=False)
        page = self.visit(path, "#line=3")
        outcome = page.evaluate("({cls: document.getElementById('outcome').className, text: document.getElementById('outcome').textContent})")
        self.assertIn("outcome-error-limit", outcome["cls"])
        self.assertIn("Stopped at the error limit", outcome["text"])
        self.assertIn("at line 60; the rest of the file was not validated.", outcome["text"])
        self.assertIn("line 12: zero-length line", page.evaluate("document.getElementById('structure-errors').textContent"))
        self.assertIn("has changed since the run", page.evaluate("document.getElementById('data-changed').textContent"))
        self.assertIn("contr\u00e2ts.csv", page.evaluate("document.querySelector('.facts').textContent"))
        self.assertEqual(0, page.evaluate("document.querySelectorAll('tr.detail table.record').length"))
        self.assertIn("cannot be shown: the data file has changed", page.evaluate("document.querySelector('tr.detail').textContent"))
        self.assertEqual([], page.evaluate(OMITTED))
        self.assertIsNone(page.evaluate("document.getElementById('omitted-note')"))

        clean = copy.deepcopy(self.data)
        clean["run"].update(outcome="clean", errors=0, warnings=0, outcome_text="")
        clean.update(errors=[], omitted=[], distribution=[0] * 100, records={})
        for rule in clean["rules"]:
            rule["records"] = 0
        for field in clean["fields"]:
            field["records"] = 0
        page = self.visit(write_page("run-clean", clean))
        self.assertIn("outcome-clean", page.evaluate("document.getElementById('outcome').className"))
        self.assertIn("No error was found in 100 records.", page.evaluate("document.getElementById('outcome').textContent"))
        self.assertIn("No rule was broken.", page.evaluate("document.getElementById('rules').textContent"))
        self.assertEqual("No error in this page matches.", page.evaluate("document.getElementById('errors-status').textContent"))

        # A run of no record is empty, never clean: the warning's colours and
        # the sentence that there is nothing to submit.
        empty = copy.deepcopy(clean)
        empty["run"].update(outcome="empty", records=0)
        page = self.visit(write_page("run-empty", empty))
        self.assertIn("outcome-empty", page.evaluate("document.getElementById('outcome').className"))
        self.assertNotIn("outcome-clean", page.evaluate("document.getElementById('outcome').className"))
        self.assertEqual("Empty: no records", page.evaluate("document.querySelector('#outcome .verdict').textContent"))
        self.assertIn("The data file holds no records: nothing to submit.", page.evaluate("document.getElementById('outcome').textContent"))
        border = page.evaluate("getComputedStyle(document.getElementById('outcome')).borderTopColor")
        probe = page.evaluate("(() => { const s = document.createElement('span'); s.style.color = 'var(--warn)'; document.body.appendChild(s); const c = getComputedStyle(s).color; s.remove(); return c; })()")
        self.assertEqual(probe, border)


    def test_page_with_only_the_run_and_its_errors(self):
        data = {"run": {"program": "81046", "records": 3, "errors": 1, "outcome": "errors", "future_key": [1]},
                "errors": [{"line": 2, "key": "k2", "field_no": 5, "field": "GENDER", "rule": 30101, "severity": 99,
                            "short": "GENDER not in list", "value": "Q"}],
                "another_future_key": {}}
        page = self.visit(write_page("run-minimal", data, title="81046"))
        self.assertEqual([(2, 30101)], [(r["line"], r["rule"]) for r in page.evaluate(ROWS)])
        self.assertIn("does not say where the errors fall", page.evaluate("document.getElementById('distribution').textContent"))
        page.evaluate("document.querySelector('#errors-table tr.row button.open-record').click()")
        self.assertIn("The record is not part of this page.", page.evaluate("document.querySelector('tr.detail').textContent"))


def large_run(errors_wanted=100_000, per_rule_cap=12_000):
    """A run of 400,000 lines with errors_wanted embedded errors of 20 rules
    (the first two with more errors than the page holds), spread over the
    file but for the third rule's, which fill a block of lines."""
    rng = random.Random(16)
    names = ["RECID", "INSTID", "CAMPID", "STAFFID", "OWNSTAFFID", "CONTID", "OWNCONTID", "STARTCON", "ENDCON",
             "TERMS", "MOEMPLOY", "ACEMPFUN", "LEVELS", "GRADE", "RESCON", "SPOINT", "SALREF", "HOURS", "FTE",
             "CLINSUB", "CLINARD", "ACT1", "CCENTRE1", "CCPROP1", "ACT2", "CCENTRE2", "CCPROP2", "ACT3",
             "CCENTRE3", "CCPROP3", "SOBS", "RESAST"]
    layout = [{"no": i + 1, "name": n, "width": 4, "consults": sorted(rng.sample(range(1, 33), 2))} for i, n in enumerate(names)]
    lines = 400_000
    rules = []
    for k in range(20):
        field_no = 1 + (k * 7) % 32
        rules.append({"rule": 24940 + k * 3, "field_no": field_no, "field": names[field_no - 1],
                      "severity": 9 if k % 5 == 4 else 99, "short": "%s rule %d" % (names[field_no - 1], k),
                      "long": "What to check for rule %d of %s." % (k, names[field_no - 1]), "records": 0})
    scale = errors_wanted / 100_000
    block = int(3_500 * scale)
    big = [int(30_000 * scale), int(20_000 * scale)]
    rest = errors_wanted - 2 * min(per_rule_cap, big[0]) - block
    share_of_rest = rest // 17
    errors, omitted, distribution = [], [], [0] * 100
    for k, rule in enumerate(rules):
        chosen = None
        if k < 2:
            total, embedded = big[k], min(per_rule_cap, big[k])
        elif k == 2:
            total = embedded = block
            chosen = rng.sample(range(120_001, 124_001), total)
        else:
            total = embedded = share_of_rest if k < 19 else rest - 16 * share_of_rest
        if chosen is None:
            chosen = rng.sample(range(1, lines + 1), total)
        for n, line in enumerate(sorted(chosen)):
            distribution[(line - 1) * 100 // lines] += 1
            if n < embedded:
                errors.append({"line": line, "key": "85100%08d" % line, "field_no": rule["field_no"], "field": rule["field"],
                               "rule": rule["rule"], "severity": rule["severity"], "short": rule["short"],
                               "value": "v%d" % (line % 997)})
        rule["records"] = total
        if total > embedded:
            omitted.append({"rule": rule["rule"], "count": total - embedded})
    records = {}
    for e in errors:
        key = str(e["line"])
        if key not in records:
            records[key] = ["%s%d" % (n[:2], e["line"] % 89) for n in names]
    fields = {}
    for r in rules:
        fields.setdefault(r["field_no"], {"field_no": r["field_no"], "field": r["field"], "records": 0})["records"] += r["records"]
    n_errors = sum(r["records"] for r in rules if r["severity"] >= 10)
    n_warnings = sum(r["records"] for r in rules if r["severity"] < 10)
    run = {"program": "81047", "record": "contract", "directory": "/srv/returns/big", "data_file": "contracts.csv",
           "records": lines, "errors": n_errors, "warnings": n_warnings, "checksum": "42", "format": "comma",
           "layout": "explain", "warning_level": 0, "outcome": "errors", "outcome_text": "", "stopped_at_line": None,
           "structure_errors": [], "data_changed": False, "command_line": ["81047", "contracts.csv", "-x", "-w0", "-e0"]}
    return {"run": run, "layout": layout, "rules": rules, "fields": sorted(fields.values(), key=lambda f: f["field_no"]),
            "errors": errors, "omitted": omitted, "page_rows": per_rule_cap, "distribution": distribution, "records": records}


class LargeRunPage(BrowserCase):
    def test_hundred_thousand_rows(self):
        data = large_run()
        self.assertEqual(100_000, len(data["errors"]))
        path = write_page("run-large", data)
        page = self.visit(path)
        ready_ms = page.evaluate("performance.now()")
        print("\npage with %d embedded errors (%.1f MB): ready %.0f ms after navigation (measured by the test: %.2f s)"
              % (len(data["errors"]), path.stat().st_size / 1e6, ready_ms, page.load_seconds), file=sys.stderr)
        (pathlib.Path(SETTINGS.out) / "page-large-load.txt").write_text(
            "%d errors, %d bytes, ready after %.2f s\n" % (len(data["errors"]), path.stat().st_size, page.load_seconds))
        self.assertEqual("Showing 1 to 100 of 100,000 errors", page.evaluate("document.getElementById('errors-status').textContent"))
        self.assertEqual("Page 1 of 1,000", page.evaluate("document.getElementById('errors-page').textContent"))
        self.assertEqual(100, page.evaluate("document.querySelectorAll('#errors-table tbody tr.row').length"))
        first = sorted(data["errors"], key=lambda e: (e["line"], e["field_no"]))[:100]
        self.assertEqual([e["line"] for e in first], [r["line"] for r in page.evaluate(ROWS)])

        page.evaluate("document.getElementById('page-last').click()")
        self.assertEqual("Showing 99,901 to 100,000 of 100,000 errors", page.evaluate("document.getElementById('errors-status').textContent"))
        self.assertEqual(len(data["omitted"]), len(page.evaluate(OMITTED)))
        self.assertIn("This page holds at most 12,000 errors per rule; 26,000 more errors of 2 rules are left out",
                      page.evaluate("document.getElementById('omitted-note').textContent"))
        self.assertTrue(page.evaluate("document.getElementById('page-next').disabled"))

        # The block of rule 24946's lines stands out in the strip.
        note = page.evaluate("document.getElementById('distribution-note').textContent")
        self.assertIn("lines 120,001 to 124,000", note)
        self.assertIn("cluster", note)
        # Its cell is the dark one; the evenly spread errors' cells are lighter.
        # (The cells are coloured through the style object, as the page's
        # policy forbids style attributes in markup; the lightness is taken
        # from the computed colour.)
        lightness = page.evaluate("""Array.from(document.querySelectorAll('#distribution svg rect')).map(r => {
            const c = (/rgb\\((\\d+),\\s*(\\d+),\\s*(\\d+)/.exec(getComputedStyle(r).fill) || [0, 255, 255, 255]).slice(1).map(Number);
            return Math.round((Math.max(...c) + Math.min(...c)) / 2 / 255 * 100); })""")
        others = sorted(lightness[:30] + lightness[31:])
        self.assertLess(lightness[30] + 15, others[0], lightness)

        rule = data["rules"][2]
        page.evaluate("location.hash = '#rule=%d'" % rule["rule"])
        embedded = sum(1 for e in data["errors"] if e["rule"] == rule["rule"])
        page.wait_for("document.getElementById('errors-status').textContent.endsWith('of %s errors (rule %d)')"
                      % (format(embedded, ","), rule["rule"]))
        page.evaluate("document.querySelector('#errors-table tr.row button.open-record').click()")
        record = page.evaluate(RECORD)
        self.assertEqual(32, len(record))
        self.assertEqual(["failing"], [f["classes"] for f in record if f["no"] == rule["field_no"]])

        shot = pathlib.Path(SETTINGS.out) / "page-large.png"
        shot.write_bytes(page.screenshot())

    def test_printed_summary_fits_one_page(self):
        page = self.visit(write_page("run-large-print", large_run(20_000, 2_000)), width=703, height=1000)
        # A4 less the page margins of 12 mm, in CSS pixels: 186 mm by 273 mm.
        page.call("Emulation.setEmulatedMedia", {"media": "print"})
        box = page.evaluate("(() => { const r = document.getElementById('summary').getBoundingClientRect(); return [r.width, r.height]; })()")
        self.assertLessEqual(box[0], 703.5)
        self.assertLessEqual(box[1], 273 * 96 / 25.4, "the printed summary takes more than one page")
        self.assertEqual("none", page.evaluate("getComputedStyle(document.getElementById('errors')).display"))
        pdf = page.call("Page.printToPDF", {"paperWidth": 8.27, "paperHeight": 11.69, "marginTop": 0, "marginBottom": 0,
                                            "marginLeft": 0, "marginRight": 0, "preferCSSPageSize": True}, timeout=60)
        self.assertTrue(pdf["data"])


def run_program(args, cwd, statuses=(0,)):
    done = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode not in statuses:
        raise AssertionError("%s ended with status %d: %s" % (args, done.returncode, done.stderr.decode(errors="replace")))
    return done


def read_error_report(path):
    """{rule: [(line, field number), ...]} from an error report of the -x layout."""
    rules = {}
    with open(path, "rb") as f:
        for raw in f:
            text = raw.decode("latin-1")
            parts = text.split()
            if len(parts) >= 6 and len(parts[0]) == 8 and parts[0].isdigit() and parts[4].isdigit():
                rules.setdefault(int(parts[4]), []).append((int(parts[0]), int(text[26:29])))
    return rules


def read_information_file(path):
    values = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if "=" in line:
                key, value = line.rstrip("\r\n").split("=", 1)
                values[key] = value
    return values


class GeneratedRunPage(BrowserCase):
    """The page that `vora report --html` writes for real runs of the
    programs on generated returns, checked against the programs' own error
    reports and information files."""

    PAGE_ROWS = 5

    @classmethod
    def setUpClass(cls):
        if not SETTINGS.report:
            raise unittest.SkipTest("no report program given (--report)")
        super().setUpClass()
        top = pathlib.Path(SETTINGS.out) / "generated"
        shutil.rmtree(top, ignore_errors=True)
        kit, built = pathlib.Path(SETTINGS.source).resolve() / "kit", pathlib.Path(SETTINGS.kit).resolve()
        (top / "contract").mkdir(parents=True)
        (top / "person").mkdir()
        for name in ("veldcode.csv", "postcode.csv"):
            shutil.copy(kit / name, top)
        bin_dir = pathlib.Path(SETTINGS.bin).resolve()
        for code, kind, data, lines in (("81047", "contract", "contracts.csv", 6000), ("81046", "person", "people.csv", 900)):
            where = top / kind
            for name in (code + "va.csv", code + "rl.csv"):
                shutil.copy(kit / name, where)
            shutil.copy(built / (code + ".bin"), where)
            with open(where / data, "wb") as out:
                subprocess.run(SETTINGS.gen + [kind, "--lines", str(lines), "--errors", "6", "--seed", "16"],
                               stdout=out, check=True)
            run_program([str(bin_dir / code), data, "-x", "-w0", "-q"], where, statuses=(0,))
        cls.top = top
        cls.contract = top / "contract"
        run_program(SETTINGS.report + ["--html", "run.html", "--page-rows", str(cls.PAGE_ROWS)], cls.contract)
        cls.reported = read_error_report(cls.contract / "81047.err")
        cls.info = read_information_file(cls.contract / "81047.INF")
        with open(cls.contract / "contracts.csv", newline="", encoding="latin-1") as f:
            cls.lines = list(csv.reader(f))

    def test_rules_and_counts_agree_with_the_run(self):
        page = self.visit(self.contract / "run.html")
        facts = page.evaluate("Object.fromEntries(Array.from(document.querySelectorAll('.facts div')).map(d => [d.querySelector('dt').textContent, d.querySelector('dd').textContent]))")
        self.assertEqual(format(int(self.info["NumberOfRecords"]), ","), facts["Records"])
        self.assertEqual(format(int(self.info["NumberOfErrors"]), ","), facts["Errors"])
        self.assertEqual(self.info["Checksum"], facts["Checksum"])
        self.assertIn("outcome-errors", page.evaluate("document.getElementById('outcome').className"))
        rules = page.evaluate("Array.from(document.querySelectorAll('#rules-table tbody tr')).map(r => [Number(r.cells[0].textContent), r.cells[3].textContent])")
        self.assertEqual({rule: format(len(at), ",") for rule, at in self.reported.items()}, dict(rules))
        counts = [int(c.replace(",", "")) for _, c in rules]
        self.assertEqual(sorted(counts, reverse=True), counts)
        total = sum(len(at) for at in self.reported.values())
        self.assertEqual(total, page.evaluate("window.voraPage.view.errors.length") + sum(max(0, len(at) - self.PAGE_ROWS) for at in self.reported.values()))
        (pathlib.Path(SETTINGS.out) / "page-generated.png").write_bytes(png := page.screenshot())
        assert_not_blank(self, png)

    def test_rule_link_and_record_view(self):
        rule, at = max(self.reported.items(), key=lambda item: (len(item[1]), -item[0]))
        self.assertGreater(len(at), self.PAGE_ROWS, "the generated return should break one rule more often than the page holds")
        page = self.visit(self.contract / "run.html", "#rule=%d" % rule)
        rows = page.evaluate(ROWS)
        self.assertEqual(sorted(at)[:self.PAGE_ROWS], [(r["line"], int(r["cells"][2].split()[0])) for r in rows])
        self.assertEqual({rule}, {r["rule"] for r in rows})
        omitted = page.evaluate(OMITTED)
        self.assertEqual(1, len(omitted))
        self.assertIn("%d more errors not in this page" % (len(at) - self.PAGE_ROWS), omitted[0])

        line, field_no = sorted(at)[0]
        page.evaluate("document.querySelector('#errors-table tr.row button.open-record').click()")
        # The rows leave the long message to the rules table; the record
        # view shows the rule list's.
        with open(self.contract / "81047rl.csv", newline="", encoding="latin-1") as f:
            long_text = next(row[4] for row in csv.reader(f) if row[0] == str(rule))
        self.assertEqual(long_text, page.evaluate("document.querySelector('tr.detail p.long').textContent"))
        self.assertNotIn("long", page.evaluate("JSON.parse(document.getElementById('run-data').textContent).errors[0]"))
        record = page.evaluate(RECORD)
        self.assertEqual(self.lines[line - 1], [f["value"] if f["value"] not in ("(empty)",) else "" for f in record])
        self.assertEqual([field_no], [f["no"] for f in record if "failing" in f["classes"].split()])
        layout = page.evaluate("JSON.parse(document.getElementById('run-data').textContent).layout")
        consults = set(next(f for f in layout if f["no"] == field_no)["consults"]) - {field_no}
        self.assertEqual(consults, {f["no"] for f in record if "consulted" in f["classes"].split()})
        page.evaluate("document.querySelector('tr.detail tr.failing').scrollIntoView({block: 'center'})")
        (pathlib.Path(SETTINGS.out) / "page-generated-record.png").write_bytes(page.screenshot())

    def test_index_of_the_batch_links_to_each_run(self):
        run_program(SETTINGS.report + ["--index", "contract", "person", "--html", "index.html"], self.top)
        page = self.visit(self.top / "index.html")
        rows = page.evaluate("""Array.from(document.querySelectorAll('#index-table tbody tr')).map(r => ({
            program: r.querySelector('[data-col=program]').textContent, records: r.querySelector('[data-col=records]').textContent,
            href: r.querySelector('a').href}))""")
        self.assertEqual(["81047", "81046"], [r["program"] for r in rows])
        self.assertEqual(["6,000", "900"], [r["records"] for r in rows])
        person = self.visit(pathlib.Path(rows[1]["href"].replace("file://", "")))
        self.assertIn("81046", person.evaluate("document.querySelector('.facts').textContent"))
        self.assertGreater(person.evaluate("document.querySelectorAll('#rules-table tbody tr').length"), 0)


class ExplainedRunPage(BrowserCase):
    """What the page of a real run shows of why it broke: a structure stop
    with its byte, the hints, the errors new since the run before (#new=1),
    the chart of the history, the printed rows, and its policy."""

    @classmethod
    def setUpClass(cls):
        if not SETTINGS.report:
            raise unittest.SkipTest("no report program given (--report)")
        super().setUpClass()
        top = pathlib.Path(SETTINGS.out) / "explained"
        shutil.rmtree(top, ignore_errors=True)
        kit, built = pathlib.Path(SETTINGS.source).resolve() / "kit", pathlib.Path(SETTINGS.kit).resolve()
        bin_dir = pathlib.Path(SETTINGS.bin).resolve()
        top.mkdir(parents=True)
        for name in ("veldcode.csv", "postcode.csv"):
            shutil.copy(kit / name, top)

        def lay_out(name, code):
            where = top / name
            where.mkdir()
            for file in (code + "va.csv", code + "rl.csv"):
                shutil.copy(kit / file, where)
            shutil.copy(built / (code + ".bin"), where)
            return where

        def gen(record, lines, errors, seed, country):
            return subprocess.run(SETTINGS.gen + [record, "--lines", str(lines), "--errors", str(errors), "--seed", str(seed),
                                                  "--country", str(country)], stdout=subprocess.PIPE, check=True).stdout

        # A contract return stopped at line 6 by a letter written in UTF-8.
        cls.stop = lay_out("stop", "81047")
        lines = gen("contract", 20, 0, 3, 1).split(b"\n")
        fields = lines[5].split(b",")
        fields[1] = "\u00e9".encode() + fields[1]
        lines[5] = b",".join(fields)
        (cls.stop / "c.csv").write_bytes(b"\n".join(lines))
        run_program([str(bin_dir / "81047"), "c.csv", "-q", "-g1"], cls.stop)
        run_program(SETTINGS.report + ["--html", "run.html"], cls.stop)

        # A person return of England validated for Wales, reported twice:
        # the second run has lines fixed and added.
        cls.runs = lay_out("runs", "81046")
        first = gen("person", 300, 0, 4, 1).split(b"\n")[:-1]
        broken = gen("person", 300, 20, 5, 1).split(b"\n")[:-1]
        (cls.runs / "p.csv").write_bytes(b"\n".join(first + broken[:150]) + b"\n")
        run_program([str(bin_dir / "81046"), "p.csv", "-q", "-x", "-g3", "-e0"], cls.runs)
        run_program(SETTINGS.report, cls.runs)
        (cls.runs / "p.csv").write_bytes(b"\n".join(first[:250] + broken[100:300]) + b"\n")
        run_program([str(bin_dir / "81046"), "p.csv", "-q", "-x", "-g3", "-e0"], cls.runs)
        run_program(SETTINGS.report, cls.runs)
        (cls.runs / "p.csv").write_bytes(b"\n".join(first[:200] + broken) + b"\n")
        run_program([str(bin_dir / "81046"), "p.csv", "-q", "-x", "-g3", "-e0"], cls.runs)
        run_program(SETTINGS.report + ["--html", "run.html", "--json", "run.json"], cls.runs)
        with open(cls.runs / "run.json", encoding="utf-8") as f:
            cls.doc = json.load(f)

    def test_structure_stop_shows_the_byte_its_field_and_the_fix(self):
        page = self.visit(self.stop / "run.html")
        item = page.evaluate("""(() => { const li = document.querySelector('#structure-errors li[data-line="6"]');
            return li && {text: li.textContent, mark: li.querySelector('mark').textContent, kind: li.dataset.kind,
                          fix: li.querySelector('.fix').textContent, heading: document.getElementById('structure-heading').textContent}; })()""")
        self.assertIsNotNone(item, "no structure error of line 6 on the page")
        self.assertEqual("illegal-character", item["kind"])
        self.assertEqual("The line that stopped the run", item["heading"])
        for said in ("line 6, position 7, field 2 INSTID", "81047,\u00e91002", "\u00e9 \u2014 bytes C3 A9, U+00E9 in UTF-8"):
            self.assertIn(said, item["text"])
        self.assertEqual("\u00e9", item["mark"])
        self.assertIn("plain ASCII", item["fix"])
        # The doctor's finding of the letter is the likely cause: its line,
        # field and the one fix command, which the broken line names too.
        cause = page.evaluate("""(() => { const li = document.querySelector('#hints li.hint[data-kind="non-ascii"]');
            return li && {lines: li.querySelector('.hint-lines').textContent, fields: li.querySelector('.hint-fields').textContent,
                          command: li.querySelector('.command').textContent}; })()""")
        self.assertIsNotNone(cause, "no likely cause non-ascii on the page")
        self.assertEqual("Line 6", cause["lines"])
        self.assertEqual("Fields: INSTID", cause["fields"])
        self.assertEqual("Fix: vora fix c.csv -o c-fixed.csv --ascii", cause["command"])
        repair = page.evaluate("document.querySelector('#structure-errors li[data-line=\"6\"] .repair').textContent")
        self.assertEqual("Repair it: vora fix c.csv -o c-fixed.csv --ascii", repair)
        outcome = page.evaluate("document.getElementById('outcome').textContent")
        self.assertIn("5 lines validated before the stop", outcome)
        self.assertNotIn("0 records", outcome)
        facts = page.evaluate("document.querySelector('.facts').textContent")
        self.assertIn("Lines validated5", facts)
        (pathlib.Path(SETTINGS.out) / "page-structure-stop.png").write_bytes(png := page.screenshot())
        assert_not_blank(self, png)
        # A link to the broken line says where it is shown.
        linked = self.visit(self.stop / "run.html", "#line=6")
        self.assertIn("Line 6 has a data structure error", linked.evaluate("document.getElementById('errors-status').textContent"))

    def test_hints_name_their_kind_rules_and_command(self):
        page = self.visit(self.runs / "run.html")
        hints = page.evaluate("""Array.from(document.querySelectorAll('#hints li.hint')).map(li => ({kind: li.dataset.kind,
            command: (li.querySelector('.command code') || {}).textContent, rules: Array.from(li.querySelectorAll('.hint-rules a')).map(a => a.getAttribute('href'))}))""")
        self.assertEqual([h["kind"] for h in self.doc["hints"]], [h["kind"] for h in hints])
        # The run's country, tried on the return under each switch.
        self.assertIn("country-trial", [h["kind"] for h in hints])
        first = hints[0]
        self.assertEqual(self.doc["hints"][0]["command"], first["command"])
        self.assertEqual(["#rule=%d" % r for r in self.doc["hints"][0]["rules"]], first["rules"])
        values = page.evaluate("Array.from(document.querySelectorAll('#rules-table tbody tr')).map(r => r.querySelector('td.values').textContent)")
        top = self.doc["rules"][0]["values"][0]
        self.assertIn("%s \u00d7%s" % (top["value"], format(top["count"], ",")), values[0])

    def test_new_errors_are_marked_and_filtered_and_the_history_charted(self):
        since = self.doc["since"]
        self.assertIsNotNone(since)
        page = self.visit(self.runs / "run.html")
        text = page.evaluate("document.getElementById('since').textContent")
        removed = "%s removed with their records, " % format(since["removed"], ",") if since["removed"] else ""
        self.assertIn("%s fixed, %s%s new, %s still open" % (format(since["fixed"], ","), removed, format(since["new"], ","), format(since["open"], ",")), text)
        self.assertIn("(%s records, %s errors; this run %s records)" % (format(since["records"], ","), format(since["errors"], ","),
                                                                      format(self.doc["run"]["records"], ",")), text)
        bars = page.evaluate("Array.from(document.querySelectorAll('#chart-history rect.bar')).map(r => r.parentNode.querySelector('title').textContent)")
        self.assertEqual(3, len(bars))
        self.assertEqual([h["errors"] for h in self.doc["history"]], [int(b.split(": ")[1].split(" ")[0].replace(",", "")) for b in bars])
        # Beside each run's errors its records, each bar as tall as its share of the most records.
        records = page.evaluate("Array.from(document.querySelectorAll('#chart-history rect.records')).map(r => r.getBBox().height)")
        self.assertEqual(3, len(records))
        counts = [h["records"] for h in self.doc["history"]]
        for height, count in zip(records, counts):
            self.assertAlmostEqual(height / max(records), count / max(counts), places=3)
        labels = page.evaluate("Array.from(document.querySelectorAll('#chart-history text.records')).map(t => t.textContent)")
        self.assertEqual([format(c, ",") for c in counts], labels)
        page.evaluate("document.getElementById('chart-history').scrollIntoView({block: 'center'})")
        (pathlib.Path(SETTINGS.out) / "page-history.png").write_bytes(page.screenshot())

        new = [e for e in self.doc["errors"] if e.get("new")]
        self.assertEqual(since["new"], len(new))
        filtered = self.visit(self.runs / "run.html", "#new=1")
        shown = filtered.evaluate("window.voraPage.view.matches.map(i => window.voraPage.view.errors[i]).map(e => [e.line, e.rule, e.new])")
        self.assertEqual(sorted([e["line"], e["rule"], True] for e in new), sorted(shown))
        self.assertTrue(filtered.evaluate("document.getElementById('filter-new').checked"))
        rows = filtered.evaluate("Array.from(document.querySelectorAll('#errors-table tr.row')).map(r => [r.classList.contains('new'), !!r.querySelector('.badge-new')])")
        self.assertTrue(rows and all(a and b for a, b in rows), rows)
        # The box sets the fragment, and unticked shows every error again.
        filtered.evaluate("document.getElementById('filter-new').click()")
        self.assertEqual("", filtered.evaluate("location.hash"))
        self.assertEqual(len(self.doc["errors"]), filtered.evaluate("window.voraPage.view.matches.length"))

    def test_printed_page_lists_the_first_rows_of_the_top_rules(self):
        page = self.visit(self.runs / "run.html")
        self.assertEqual("none", page.evaluate("getComputedStyle(document.getElementById('print-rows')).display"))
        page.call("Emulation.setEmulatedMedia", {"media": "print"})
        self.assertEqual("block", page.evaluate("getComputedStyle(document.getElementById('print-rows')).display"))
        tables = page.evaluate("""Array.from(document.querySelectorAll('#print-rows table')).map(t => ({rule: Number(t.dataset.rule),
            lines: Array.from(t.querySelectorAll('tbody tr')).map(r => Number(r.cells[0].textContent.replace(/,/g, '')))}))""")
        broken = [r for r in self.doc["rules"] if r["records"]][:5]
        self.assertEqual([r["rule"] for r in broken], [t["rule"] for t in tables])
        for t in tables:
            lines = [e["line"] for e in self.doc["errors"] if e["rule"] == t["rule"]][:20]
            self.assertEqual(lines, t["lines"])

    def test_policy_lets_only_the_pages_own_script_and_style_run(self):
        import base64
        import hashlib
        text = (self.runs / "run.html").read_text(encoding="utf-8")
        policy = text[text.index('http-equiv="Content-Security-Policy" content="') + 46:]
        policy = policy[:policy.index('"')]
        script = text[text.rindex("<script>") + 8:text.rindex("</script>")]
        style = text[text.index("<style>") + 7:text.index("</style>")]
        for kind, body in (("script-src", script), ("style-src", style)):
            digest = base64.b64encode(hashlib.sha256(body.encode("utf-8")).digest()).decode()
            self.assertIn("%s 'sha256-%s'" % (kind, digest), policy)
        self.assertIn("default-src 'none'", policy)
        self.assertIn("img-src data:", policy)
        # The page works under it (the console is checked when the test ends) ...
        page = self.visit(self.runs / "run.html")
        self.assertTrue(page.evaluate("window.voraPage.ready"))
        self.assertGreater(page.evaluate("document.querySelectorAll('#rules-table tbody tr').length"), 0)
        # ... and a script that is not its own does not run.
        blocked = self.browser.new_page(1280, 900)
        blocked.open((self.runs / "run.html").resolve().as_uri())
        blocked.evaluate("(() => { const s = document.createElement('script'); s.textContent = 'window.injected = 1'; document.body.appendChild(s); })()")
        self.assertIsNone(blocked.evaluate("window.injected === undefined ? null : window.injected"))
        self.assertTrue(any("Content Security Policy" in p for p in blocked.console_problems()), blocked.console_problems())
        blocked.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wrap", required=True, help="the page_wrap program")
    parser.add_argument("--out", required=True, help="where the pages and screenshots go")
    parser.add_argument("--report", nargs="+", help="the command that reports on a run (GeneratedRunPage)")
    parser.add_argument("--gen", nargs="+", help="the command that generates a return (GeneratedRunPage)")
    parser.add_argument("--bin", help="where 81047 and 81046 are (GeneratedRunPage)")
    parser.add_argument("--kit", help="where the built message catalogues are (GeneratedRunPage)")
    parser.add_argument("--source", help="the source tree, for the kit's lists (GeneratedRunPage)")
    args, rest = parser.parse_known_args()
    SETTINGS.wrap, SETTINGS.out = args.wrap, args.out
    SETTINGS.report, SETTINGS.gen, SETTINGS.bin = args.report, args.gen, args.bin
    SETTINGS.kit, SETTINGS.source = args.kit, args.source
    SETTINGS.chromium = cdp.find_chromium()
    if not SETTINGS.chromium:
        if os.environ.get("VORA_SKIP_BROWSER_TESTS") == "1":
            print("page browser tests skipped: no browser found (VORA_CHROMIUM or chromium on PATH) and VORA_SKIP_BROWSER_TESTS=1")
            return 77
        print("page browser tests: no browser found; install Debian's chromium or set VORA_CHROMIUM "
              "(VORA_SKIP_BROWSER_TESTS=1 skips these tests on a machine without one)", file=sys.stderr)
        return 1
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
