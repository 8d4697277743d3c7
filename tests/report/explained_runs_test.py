#!/usr/bin/env python3
"""vora report on real runs of 81047 and 81046: the --json document against
its schema, the values seen against the error report, the hints on runs made
to show them, the structure errors the programs report, and the history
across runs in which lines were fixed, added, deleted and moved.

    explained_runs_test.py --bin BUILD/bin --kit BUILD/kit --source SRC [unittest arguments]

Every case is a working directory in which the built programs ran on a
return that `vora gen` made (and a test then changed); the expected values
are counted here from the programs' own error reports and data files.
"""

import argparse
import collections
import csv
import json
import os
import pathlib
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SETTINGS = argparse.Namespace(bin=None, kit=None, source=None)
RECORDS = {"81047": "contract", "81046": "person"}
# The fields of each record in their order, as a header row names them.
FIELD_NAMES = {
    "81047": ("RECID INSTID CAMPID STAFFID CONTID TERMS MOEMP ACEMPFUN CONFTE TCHWLH GRADE SMPH SOBS PSCAG "
              "SSOBS SPOINT SALREF NHSCON NHSCONGR HSPEC HEIJOINT STARTCON ENDCON ACT1 CCENTRE1 CCPROP1 ACT2 "
              "CCENTRE2 CCPROP2 ACT3 CCENTRE3 CCPROP3").split(),
    "81046": ("RECID INSTID STAFFID BIRTHDTE GENDER NATION ETHNIC NATID1 NATID2 DISABLED DATEFHEI PREVEMP "
              "PREVHEI HQHELD ACCDIS1 ACCDIS2 REGBODY ABLWELSH DATELEFT LEDEST RESACT UOA TOTSAL").split(),
}


# ---- A validator of the JSON Schema keywords the report's schema uses -------

def json_type(value, name):
    return {
        "object": isinstance(value, dict),
        "array": isinstance(value, list),
        "string": isinstance(value, str),
        "integer": isinstance(value, int) and not isinstance(value, bool),
        "number": isinstance(value, (int, float)) and not isinstance(value, bool),
        "boolean": isinstance(value, bool),
        "null": value is None,
    }[name]


def schema_problems(value, schema, root, path="$"):
    """What is wrong with value under schema: a list of sentences."""
    problems = []
    if "$ref" in schema:
        prefix = "#/$defs/"
        if not schema["$ref"].startswith(prefix):
            return [path + ": cannot follow " + schema["$ref"]]
        problems += schema_problems(value, root["$defs"][schema["$ref"][len(prefix):]], root, path)
    if "const" in schema and value != schema["const"]:
        problems.append("%s: %r is not %r" % (path, value, schema["const"]))
    if "enum" in schema and value not in schema["enum"]:
        problems.append("%s: %r is none of %r" % (path, value, schema["enum"]))
    if "pattern" in schema and isinstance(value, str) and not re.search(schema["pattern"], value):
        problems.append("%s: %r does not match %r" % (path, value, schema["pattern"]))
    if "type" in schema:
        types = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
        if not any(json_type(value, t) for t in types):
            return problems + ["%s: %r is not of type %s" % (path, value, "/".join(types))]
    if json_type(value, "number"):
        if "minimum" in schema and value < schema["minimum"]:
            problems.append("%s: %r is below %r" % (path, value, schema["minimum"]))
        if "maximum" in schema and value > schema["maximum"]:
            problems.append("%s: %r is above %r" % (path, value, schema["maximum"]))
    if isinstance(value, dict):
        for name in schema.get("required", []):
            if name not in value:
                problems.append("%s: no member %s" % (path, name))
        properties = schema.get("properties", {})
        for name, member in value.items():
            if name in properties:
                problems += schema_problems(member, properties[name], root, path + "." + name)
            elif schema.get("additionalProperties") is False:
                problems.append("%s: member %s is not in the schema" % (path, name))
    if isinstance(value, list) and "items" in schema:
        for k, item in enumerate(value):
            problems += schema_problems(item, schema["items"], root, "%s[%d]" % (path, k))
    return problems


def load_schema():
    with open(pathlib.Path(SETTINGS.source) / "docs" / "vora-report-json.schema.json", encoding="utf-8") as f:
        return json.load(f)


# ---- Working directories and runs -------------------------------------------

def read_error_report(path):
    """The reported rules of an error report (standard or -x layout), in order:
    dicts of line, key, field_no, field, rule, severity, value."""
    rows = []
    with open(path, "rb") as f:
        for raw in f:
            text = raw.decode("latin-1").rstrip("\r\n")
            m = re.match(r"^(\d{8}) (.{16}) (\d{3}) (.{8}) (\d{6}) (\d{4}) ", text)
            if not m:
                continue
            value = text[text.index("<", m.end() - 1) + 1:text.rindex(">")]
            rows.append({"line": int(m.group(1)), "key": m.group(2).rstrip(), "field_no": int(m.group(3)),
                         "field": m.group(4).strip(), "rule": int(m.group(5)), "severity": int(m.group(6)),
                         "value": value})
    return rows


class Work:
    """A working directory of one program, laid out from the kit."""

    def __init__(self, root, code):
        self.code = code
        self.record = RECORDS[code]
        self.dir = pathlib.Path(root) / self.record
        self.dir.mkdir(parents=True, exist_ok=True)
        kit = pathlib.Path(SETTINGS.source) / "kit"
        for name in ("veldcode.csv", "postcode.csv"):
            shutil.copy(kit / name, root)
        for name in (code + "va.csv", code + "rl.csv"):
            shutil.copy(kit / name, self.dir)
        shutil.copy(pathlib.Path(SETTINGS.kit) / (code + ".bin"), self.dir)

    def gen(self, lines, errors, seed, country=None, fmt="csv"):
        args = [str(pathlib.Path(SETTINGS.bin) / "vora"), "gen", self.record, "--lines", str(lines), "--errors",
                str(errors), "--seed", str(seed), "--format", fmt]
        if country:
            args += ["--country", str(country)]
        return subprocess.run(args, stdout=subprocess.PIPE, check=True).stdout

    def write(self, name, data):
        (self.dir / name).write_bytes(data)

    def validate(self, data_name, *switches):
        done = subprocess.run([str(pathlib.Path(SETTINGS.bin) / self.code), data_name, "-q"] + list(switches),
                              cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if done.returncode not in (0, 1):
            raise AssertionError("%s ended with %d: %s" % (self.code, done.returncode, done.stderr))
        return done

    def report(self, *args, status=0):
        done = subprocess.run([str(pathlib.Path(SETTINGS.bin) / "vora"), "report"] + list(args), cwd=self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if done.returncode != status:
            raise AssertionError("vora report %s ended with %d: %s" % (args, done.returncode, done.stderr))
        return done

    def report_json(self, *args):
        done = self.report("--json", "out.json", *args)
        with open(self.dir / "out.json", encoding="utf-8") as f:
            return json.load(f), done

    def errors(self):
        return read_error_report(self.dir / (self.code + ".err"))


def lines_of(data):
    return data.decode("latin-1").split("\n")[:-1]


def joined(lines):
    return ("\n".join(lines) + "\n").encode("latin-1")


def page_island(path):
    text = pathlib.Path(path).read_text(encoding="utf-8")
    start = text.index('<script type="application/json" id="run-data">') + len('<script type="application/json" id="run-data">')
    return json.loads(text[start:text.index("</script>", start)])


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vora-explained-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def work(self, code, sub=""):
        return Work(pathlib.Path(self.tmp) / sub if sub else self.tmp, code)


# ---- The schema ---------------------------------------------------------------

class Schema(Case):
    def test_validator_names_each_fault(self):
        schema = {"type": "object", "required": ["a"], "additionalProperties": False,
                  "properties": {"a": {"type": "integer", "minimum": 0}, "b": {"enum": ["x", None]},
                                 "c": {"type": "array", "items": {"$ref": "#/$defs/s"}},
                                 "k": {"type": "string", "pattern": "^[a-z]+(-[a-z]+)*$"}},
                  "$defs": {"s": {"type": "string"}}}
        cases = [
            ({"a": 1, "b": "x", "c": ["k"]}, None),
            ({"b": "x"}, "no member a"),
            ({"a": -1}, "below"),
            ({"a": True}, "not of type integer"),
            ({"a": 1, "b": "y"}, "none of"),
            ({"a": 1, "c": [3]}, "$.c[0]"),
            ({"a": 1, "d": 0}, "member d is not in the schema"),
            ({"a": 1, "k": "header-row"}, None),
            ({"a": 1, "k": "Header row"}, "does not match"),
            ([], "not of type object"),
        ]
        for value, fault in cases:
            with self.subTest(value=value):
                problems = schema_problems(value, schema, schema)
                if fault is None:
                    self.assertEqual([], problems)
                else:
                    self.assertTrue(any(fault in p for p in problems), problems)

    def test_real_outputs_follow_the_schema_and_the_island_holds_the_same(self):
        schema = load_schema()

        def utf8_in_field_two(lines):
            parts = lines[5].split(",")
            parts[1] = "\xc3\xa9" + parts[1]
            lines[5] = ",".join(parts)
            return lines

        cases = [
            # name, code, lines, errors, country, format, switches, change of the lines
            ("contract errors -x -g1", "81047", 300, 5, 1, "csv", ["-x", "-g1"], None),
            ("contract clean", "81047", 200, 0, 1, "csv", ["-g1"], None),
            ("contract fixed -w0", "81047", 200, 5, 1, "fixed", ["-tf", "-w0", "-g1"], None),
            ("person tab -x", "81046", 200, 5, 3, "tab", ["-tt", "-x", "-g3"], None),
            ("person error limit", "81046", 300, 20, 1, "csv", ["-e5", "-g1"], None),
            ("contract structure stop", "81047", 50, 0, 1, "csv", ["-g1"], utf8_in_field_two),
            ("person -y empty lines", "81046", 50, 5, 1, "csv", ["-y", "-g1"], lambda l: l[:3] + [""] + l[3:] + [""]),
        ]
        for name, code, lines, errors, country, fmt, switches, change in cases:
            with self.subTest(name):
                work = self.work(code, name.replace(" ", "_"))
                data = work.gen(lines, errors, 7, country, fmt)
                if change:
                    data = joined(change(lines_of(data)))
                work.write("data.txt", data)
                work.validate("data.txt", *switches)
                doc, _ = work.report_json("--html", "page.html")
                self.assertEqual([], schema_problems(doc, schema, schema))
                self.assertEqual("vora-report/2", doc["schema"])
                island = page_island(work.dir / "page.html")
                for member in ("schema", "run", "hints", "structure", "since", "history", "rules", "fields"):
                    self.assertEqual(doc[member], island[member], member)
                self.assertEqual([{k: v for k, v in e.items() if k != "long"} for e in doc["errors"]], island["errors"])
                self.assertEqual(len(work.errors()), len(doc["errors"]))


# ---- Values seen --------------------------------------------------------------

class Values(Case):
    def test_values_and_counts_agree_with_the_error_report(self):
        for code, country, switches in (("81047", 1, ["-x", "-g1", "-e0"]), ("81046", 3, ["-g3", "-e0"])):
            with self.subTest(code):
                work = self.work(code, code)
                data = work.gen(2000, 30, 11, country)
                # A field of one rule with many values and many records: every
                # tenth line loses its first character of STAFFID's serial.
                work.write("data.csv", data)
                work.validate("data.csv", *switches)
                doc, done = work.report_json()
                by_rule = collections.defaultdict(collections.Counter)
                for e in work.errors():
                    by_rule[e["rule"]][e["value"]] += 1
                reported = {r["rule"]: r for r in doc["rules"] if r["records"]}
                self.assertEqual(set(by_rule), set(reported))
                for rule, counts in by_rule.items():
                    want = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[:20]
                    got = [(v["value"], v["count"]) for v in reported[rule]["values"]]
                    self.assertEqual(want, got, rule)
                    self.assertEqual(len(counts), reported[rule]["distinct_values"])
                # The console: five values at most for each top rule.
                top = sorted(reported.values(), key=lambda r: -r["records"])[0]
                value, count = sorted(by_rule[top["rule"]].items(), key=lambda kv: (-kv[1], kv[0]))[0]
                self.assertIn("<%s> x%s" % (value, format(count, ",")), done.stdout.decode("latin-1"))

    def test_a_code_without_its_leading_zero_names_the_entry(self):
        work = self.work("81047")
        lines = [l.split(",") for l in lines_of(work.gen(200, 0, 5, 1))]
        for parts in lines:
            parts[12] = parts[12].lstrip("0")  # SOBS: 01 becomes 1
        work.write("data.csv", joined([",".join(p) for p in lines]))
        work.validate("data.csv", "-x", "-g1", "-e0")
        doc, done = work.report_json()
        sobs = next(r for r in doc["rules"] if r["field"] == "SOBS" and r["records"])
        suggestions = {v["value"]: v["suggestion"] for v in sobs["values"]}
        self.assertEqual("01", suggestions["1"])
        self.assertIn("did you mean 01?", done.stdout.decode())


# ---- Hints --------------------------------------------------------------------

def each_line(change_fields):
    """A change of a return that changes the fields of every line."""
    def change(lines):
        out = []
        for line in lines:
            parts = line.split(",")
            change_fields(parts)
            out.append(",".join(parts))
        return out
    return change


def swap_fields(a, b):
    def swap(parts):
        parts[a - 1], parts[b - 1] = parts[b - 1], parts[a - 1]
    return each_line(swap)


def strip_zeros(field):
    def strip(parts):
        parts[field - 1] = parts[field - 1].lstrip("0") or "0"
    return each_line(strip)


def date_as_day_month_year(field):
    def turn(parts):
        d = parts[field - 1]
        parts[field - 1] = d[6:8] + "/" + d[4:6] + "/" + d[0:4]
    return each_line(turn)


def prefixed(field, text):
    def put(parts):
        parts[field - 1] = text + parts[field - 1]
    return each_line(put)


def header_only(code):
    def change(lines):
        return [",".join(FIELD_NAMES[code])]
    return change


class Hints(Case):
    CASES = [
        # name, code, generated for country, switches, change, the kinds wanted (source doctor:
        # a finding of vora inspect, else a hint of the run)
        ("England's return run for Wales", "81046", 1, ["-g3"], None, [("country-trial", "run")]),
        ("a Welsh return run for England", "81047", 3, ["-g1"], None, [("country-trial", "run")]),
        ("a return of no country run for Wales", "81047", None, ["-g3"], None, [("country-trial", "run")]),
        ("codes without their zeros", "81047", 1, ["-g1"], strip_zeros(13), [("leading-zeros", "doctor")]),
        ("two columns swapped", "81047", 1, ["-g1"], swap_fields(24, 25), [("column-order", "doctor")]),
        ("a date in another form", "81046", 1, ["-g1"], date_as_day_month_year(4), [("date-format", "doctor")]),
        ("codes the doctor cannot place", "81047", 1, ["-g1"], prefixed(11, "Q"), [("export", "run")]),
        ("two fields the doctor cannot place", "81047", 1, ["-g1"], lambda l: prefixed(13, "Q")(prefixed(11, "Q")(l)),
         [("export", "run")]),
        ("a clean run", "81047", 1, ["-g1"], None, []),
        ("scattered errors", "81047", 1, ["-g1", "-e0"], "errors", []),
        ("scattered person errors", "81046", 3, ["-g3", "-e0"], "errors", []),
    ]

    def test_each_kind_on_a_run_made_to_show_it(self):
        for name, code, country, switches, change, kinds in self.CASES:
            with self.subTest(name):
                work = self.work(code, name.replace(" ", "_").replace("'", ""))
                data = work.gen(400, 5 if change == "errors" else 0, 9, country)
                if callable(change):
                    data = joined(change(lines_of(data)))
                work.write("data.csv", data)
                work.validate("data.csv", "-x", "-e0", *switches)
                doc, done = work.report_json()
                self.assertEqual(kinds, [(h["kind"], h["source"]) for h in doc["hints"]], doc["hints"])
                out = done.stdout.decode("latin-1")
                broken = {r["rule"]: r for r in doc["rules"] if r["records"]}
                for hint in doc["hints"]:
                    self.assertIn("[%s]" % hint["kind"], out)
                    for rule in hint["rules"]:
                        self.assertIn(rule, broken)
                    if hint["source"] == "doctor":
                        # The doctor's sentence and its one fix command, as vora inspect gives them.
                        inspected = json.loads(subprocess.run(
                            [str(pathlib.Path(SETTINGS.bin) / "vora"), "inspect", "--json", "data.csv"],
                            cwd=work.dir, stdout=subprocess.PIPE).stdout)
                        finding = next(f for f in inspected["findings"] if f["kind"] == hint["kind"])
                        self.assertTrue(hint["message"].startswith(finding["message"]), hint)
                        self.assertEqual(inspected["fix"], hint["command"])
                        self.assertEqual(finding["fields"], hint["fields"])
                        self.assertTrue(hint["rules"], hint)
                        self.assertIn("fix: " + hint["command"], out)
                    elif hint["kind"] == "export":
                        # Nothing the doctor knows: no command that sends the reader round in a circle.
                        self.assertEqual("", hint["command"])
                        self.assertNotIn("vora inspect", out)
                    else:
                        self.assertTrue(hint["command"])
                if kinds == [("country-trial", "run")]:
                    self.check_country_trial(work, doc, country, switches)
                if kinds and kinds[0][0] == "column-order":
                    fields = {next(r["field_no"] for r in doc["rules"] if r["rule"] == rule) for rule in doc["hints"][0]["rules"]}
                    self.assertEqual({24, 25}, fields)
                if kinds and kinds[0][0] == "export":
                    # One hint names every field that fails, with the rules of each.
                    failing = sorted({r["field"] for r in broken.values()})
                    self.assertEqual(failing, sorted(doc["hints"][0]["fields"]))
                    self.assertEqual(sorted(broken), sorted(doc["hints"][0]["rules"]))
                    for field in failing:
                        self.assertIn(field, doc["hints"][0]["message"])
                if not kinds:
                    self.assertNotIn("Likely causes", out)

    def check_country_trial(self, work, doc, country, switches):
        """The trial names the return's own country (or none) and the rules it
        removes; its command runs the program with that switch, and then those
        rules break no more; the working directory is as the run left it."""
        hint = doc["hints"][0]
        made_for = "-g%d" % country if country else None
        self.assertNotIn(switches[0], hint["command"])
        if made_for:
            self.assertIn(" " + made_for, hint["command"])
            self.assertIn("with %s (" % made_for, hint["message"])
        else:
            self.assertNotIn("-g", hint["command"])
            self.assertIn("without a country switch", hint["message"])
        for rule in hint["rules"]:
            self.assertIn("0 errors of rule %d" % rule if rule == hint["rules"][0] else "0 of rule %d" % rule,
                          hint["message"])
        before = {p.name: p.read_bytes() for p in work.dir.iterdir() if p.is_file()}
        scratch = pathlib.Path(self.tmp) / "scratch"
        scratch.mkdir(exist_ok=True)
        done = subprocess.run([str(pathlib.Path(SETTINGS.bin) / "vora"), "report", "--no-history"], cwd=work.dir,
                              env=dict(os.environ, TMPDIR=str(scratch)), stdout=subprocess.PIPE)
        self.assertIn("[country-trial]", done.stdout.decode("latin-1"))
        after = {p.name: p.read_bytes() for p in work.dir.iterdir() if p.is_file()}
        self.assertEqual(before, after, "the trial changed the working directory")
        self.assertEqual([], list(scratch.iterdir()), "the trial left its directory")
        env = dict(os.environ, PATH=str(SETTINGS.bin) + os.pathsep + os.environ.get("PATH", ""))
        subprocess.run(["bash", "-c", hint["command"]], cwd=work.dir, env=env, stdout=subprocess.PIPE)
        left = {e["rule"] for e in work.errors() if e["severity"] >= 10}
        self.assertFalse(left & set(hint["rules"]), left)

    def test_the_country_trial_keeps_the_runs_format_and_other_switches(self):
        # A tab-separated Welsh return, run for England with a rule left out:
        # the trial runs the sample as the program read it, and its command
        # keeps -tt and -j.
        work = self.work("81047", "tabs")
        work.write("data.txt", work.gen(600, 0, 12, 3, "tab"))
        work.validate("data.txt", "-x", "-tt", "-g1", "-j24999")
        doc, _ = work.report_json()
        trial = [h for h in doc["hints"] if h["kind"] == "country-trial"]
        self.assertEqual(1, len(trial), doc["hints"])
        self.assertIn("-tt", trial[0]["command"].split())
        self.assertIn("-j24999", trial[0]["command"].split())
        self.assertIn("-g3", trial[0]["command"].split())
        self.assertNotIn(24999, trial[0]["rules"])
        self.check_country_trial(work, doc, 3, ["-g1"])

    def test_a_data_file_changed_since_the_run_is_not_diagnosed(self):
        work = self.work("81047")
        work.write("data.csv", joined(header_only("81047")([])))
        work.validate("data.csv", "-x", "-g1")
        work.write("data.csv", work.gen(20, 0, 3, 1))
        doc, done = work.report_json()
        self.assertEqual([], [h for h in doc["hints"] if h["source"] == "doctor"], doc["hints"])
        self.assertEqual("errors", doc["run"]["outcome"])
        self.assertIn("has changed since the run", done.stdout.decode() + done.stderr.decode())

    def test_a_file_of_no_record_is_empty_not_clean(self):
        for name, code, change, kinds in [
            ("no line at all", "81047", lambda l: [], ["empty-file"]),
            ("a header row alone", "81047", header_only("81047"), ["header-row"]),
            ("a person header row alone", "81046", header_only("81046"), ["header-row"]),
        ]:
            with self.subTest(name):
                work = self.work(code, name.replace(" ", "_"))
                lines = change(lines_of(work.gen(20, 0, 3, 1)))
                work.write("data.csv", joined(lines) if lines else b"")
                work.validate("data.csv", "-x", "-g1")
                doc, done = work.report_json("--csv", "out.csv")
                self.assertEqual("empty", doc["run"]["outcome"])
                self.assertEqual(kinds, [h["kind"] for h in doc["hints"]], doc["hints"])
                out = done.stdout.decode("latin-1")
                self.assertIn("the data file holds no records: nothing to submit", out)
                self.assertNotIn("clean", out)
                with open(work.dir / "out.csv", newline="", encoding="latin-1") as f:
                    rows = list(csv.DictReader(f))
                self.assertEqual("empty", rows[-1]["kind"])
                self.assertIn("nothing to submit", rows[-1]["short"])
                self.assertEqual([], schema_problems(doc, load_schema(), load_schema()))
                self.assertNotIn("not kept in the history", done.stderr.decode())

    def test_a_return_emptied_since_the_last_run_has_its_errors_removed(self):
        work = self.work("81047")
        work.write("data.csv", work.gen(200, 10, 3, 1))
        work.validate("data.csv", "-x", "-g1", "-e0")
        before, _ = work.report_json()
        errors = sum(r["records"] for r in before["rules"] if r["severity"] >= 10)
        self.assertGreater(errors, 0)
        work.write("data.csv", b"")
        work.validate("data.csv", "-x", "-g1")
        doc, _ = work.report_json()
        self.assertEqual("empty", doc["run"]["outcome"])
        self.assertEqual((0, errors, 0, 0), (doc["since"]["fixed"], doc["since"]["removed"], doc["since"]["new"],
                                              doc["since"]["open"]))
        self.assertEqual([200, 0], [h["records"] for h in doc["history"]])


def put_in_field(line_no, field, text, separator=","):
    def change(lines):
        parts = lines[line_no - 1].split(separator)
        parts[field - 1] = text + parts[field - 1]
        lines[line_no - 1] = separator.join(parts)
        return lines
    return change


# ---- One diagnosis: the report agrees with vora inspect --------------------------

def field_changed(field, change, sep=","):
    def put(lines):
        out = []
        for line in lines:
            parts = line.split(sep)
            parts[field - 1] = change(parts[field - 1])
            out.append(sep.join(parts))
        return out
    return put


def then(*changes):
    def all_of(lines):
        for change in changes:
            lines = change(lines)
        return lines
    return all_of


class Agreement(Case):
    """For each damaged return, the causes vora report gives after the program's
    run are vora inspect's findings: the same kinds, in the same order, with
    the same fix command; a structure error the doctor explains names it."""

    DAMAGES = [
        # name, code, damage, the kinds inspect is known to give (a floor)
        ("semicolons", "81047", lambda l: [x.replace(",", ";") for x in l], ["delimiter"]),
        ("bars in a person file", "81046", lambda l: [x.replace(",", "|") for x in l], ["delimiter"]),
        ("a byte-order mark", "81047", lambda l: ["\xef\xbb\xbf" + l[0]] + l[1:], ["bom"]),
        ("a header row", "81046", lambda l: [",".join(FIELD_NAMES["81046"])] + l, ["header-row"]),
        ("empty lines at the end", "81047", lambda l: l + ["", ""], ["empty-lines"]),
        ("an accented letter", "81047", put_in_field(7, 12, "\xc3\xa9"), ["non-ascii"]),
        ("zeros lost", "81047", strip_zeros(13), ["leading-zeros"]),
        ("dates written dd/mm/yyyy", "81046", date_as_day_month_year(4), ["date-format"]),
        ("two columns swapped", "81047", swap_fields(24, 25), ["column-order"]),
        ("a spreadsheet's export", "81047",
         then(strip_zeros(13), lambda l: [",".join(FIELD_NAMES["81047"])] + l,
              lambda l: [x.replace(",", ";") for x in l], lambda l: l + [""]),
         ["header-row", "delimiter"]),
    ]

    def inspect(self, work, name):
        done = subprocess.run([str(pathlib.Path(SETTINGS.bin) / "vora"), "inspect", "--json", name], cwd=work.dir,
                              stdout=subprocess.PIPE)
        return json.loads(done.stdout)

    def test_the_report_names_what_inspect_names(self):
        for name, code, damage, floor in self.DAMAGES:
            with self.subTest(name):
                work = self.work(code, name.replace(" ", "_").replace("'", ""))
                clean = lines_of(work.gen(60, 0, 11, 1))
                work.write("data.csv", joined(damage(list(clean))))
                work.validate("data.csv", "-x", "-g1", "-e0")
                doc, done = work.report_json()
                inspected = self.inspect(work, "data.csv")
                causes = [f for f in inspected["findings"] if f["severity"] in ("stop", "fail")]
                for kind in floor:
                    self.assertIn(kind, [f["kind"] for f in causes], inspected)
                doctor = [h for h in doc["hints"] if h["source"] == "doctor"]
                self.assertEqual([f["kind"] for f in causes], [h["kind"] for h in doctor])
                for finding, hint in zip(causes, doctor):
                    self.assertEqual(finding["severity"], hint["severity"])
                    self.assertEqual(finding["lines"], hint["lines"])
                    self.assertEqual(finding["line_count"], hint["line_count"])
                    self.assertEqual(finding["fields"], hint["fields"])
                    self.assertTrue(hint["message"].startswith(finding["message"]), hint)
                    self.assertEqual(inspected["fix"] if finding["fix"] else "", hint["command"])
                # The institution is the records', never a header's or a line cut by ';'.
                if [h for h in doctor if h["severity"] == "stop"]:
                    self.assertEqual(clean[0].split(",")[1], doc["run"]["institution"])
                # The run's own hints never name a kind the doctor gave.
                self.assertFalse({h["kind"] for h in doc["hints"] if h["source"] == "run"} & {f["kind"] for f in causes})
                out = done.stdout.decode("latin-1")
                for hint in doctor:
                    self.assertIn("[%s]" % hint["kind"], out)
                for s in doc["structure"]:
                    if s["cause"]:
                        self.assertIn(s["cause"], [h["kind"] for h in doctor])
                        self.assertEqual(inspected["fix"], s["repair"])
                self.assertEqual([], schema_problems(doc, load_schema(), load_schema()))


# ---- Printed commands ---------------------------------------------------------

class PrintedCommands(Case):
    """The commands vora report and vora inspect print run as printed, in bash,
    on files whose names hold spaces, brackets and quotes."""

    NAMES = ["HEI 1002 contracts (export).csv", "it's [draft] $HOME.csv"]

    def bash(self, work, command):
        env = dict(os.environ, PATH=str(SETTINGS.bin) + os.pathsep + os.environ.get("PATH", ""))
        return subprocess.run(["bash", "-c", command], cwd=work.dir, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)

    def test_the_fix_command_repairs_the_named_file(self):
        for k, name in enumerate(self.NAMES):
            with self.subTest(name):
                work = self.work("81047", "case%d" % k)
                good = work.gen(30, 0, 6, 1)
                work.write(name, good.replace(b",", b";"))
                work.validate(name, "-x", "-g1")
                doc, done = work.report_json()
                self.assertEqual("delimiter", doc["hints"][0]["kind"], doc["hints"])
                command = doc["hints"][0]["command"]
                out = done.stdout.decode("latin-1")
                # On one line each, as it is copied: under the cause and under the line it stopped.
                self.assertIn("    fix: " + command + "\n", out)
                self.assertIn("    run   " + command + "\n", out)
                self.assertEqual(command, doc["structure"][0]["repair"])
                self.assertEqual("delimiter", doc["structure"][0]["cause"])
                inspected = self.bash(work, "vora inspect " + shlex_quote(name))
                self.assertIn(command, inspected.stdout.decode("latin-1"))
                fixed = self.bash(work, command)
                self.assertEqual(0, fixed.returncode, fixed.stderr)
                outputs = [p for p in work.dir.iterdir() if p.name.endswith("-fixed.csv")]
                self.assertEqual(1, len(outputs), list(work.dir.iterdir()))
                self.assertEqual(good, outputs[0].read_bytes())

    def test_the_batch_rows_fix_command_repairs_the_named_file(self):
        top = pathlib.Path(self.tmp) / "batch case"
        received = top / "in [today]"
        received.mkdir(parents=True)
        work = self.work("81047", "gen")
        good = work.gen(30, 0, 6, 1)
        name = self.NAMES[0]
        (received / name).write_bytes(good.replace(b",", b";"))
        subprocess.run([str(pathlib.Path(SETTINGS.bin) / "vora"), "batch", "--country", "1", "--quiet", "--work", "W",
                        "--json", "rows.json", received.name], cwd=top, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        doc = json.loads((top / "rows.json").read_text(encoding="utf-8"))
        rows = doc.get("index") or doc.get("rows")
        self.assertEqual(1, len(rows), doc)
        fixes = [n[len("fix: "):] for n in rows[0]["notes"] if n.startswith("fix: ")]
        command = rows[0].get("fix") or (fixes[0] if fixes else None)
        self.assertTrue(command, rows[0])
        done = self.bash(argparse.Namespace(dir=top), command)
        self.assertEqual(0, done.returncode, done.stderr)
        fixed = [p for p in received.iterdir() if p.name.endswith("-fixed.csv")]
        self.assertEqual(1, len(fixed), list(received.iterdir()))
        self.assertEqual(good, fixed[0].read_bytes())

    def test_the_country_command_runs_the_program_on_the_named_file(self):
        name = self.NAMES[1]
        work = self.work("81046")
        work.write(name, work.gen(200, 0, 9, 1))
        work.validate(name, "-x", "-g3")
        doc, _ = work.report_json()
        hint = next(h for h in doc["hints"] if h["kind"] == "country-trial")
        ran = self.bash(work, hint["command"])
        self.assertIn(ran.returncode, (0, 1), ran.stderr)
        inf = (work.dir / "81046.INF").read_bytes().decode("latin-1")
        self.assertIn("Arg001=" + name + "\r\n", inf)
        self.assertNotIn("-g3", inf)


def shlex_quote(word):
    return "'" + word.replace("'", "'\\''") + "'"


# ---- Structure errors ---------------------------------------------------------

class Structure(Case):
    CASES = [
        # name, code, format switch, change, kind, line, position, byte, field
        ("a UTF-8 letter", "81047", [], put_in_field(6, 2, "\xc3\xa9"), "illegal-character", 6, None, 0xC3, 2),
        ("a byte-order mark", "81047", [], lambda l: ["\xef\xbb\xbf" + l[0]] + l[1:], "illegal-character", 1, 1, 0xEF, 1),
        ("a tab in a comma-separated line", "81046", [], put_in_field(3, 5, "\t"), "illegal-character", 3, None, 0x09, 5),
        ("a NUL byte", "81046", [], put_in_field(4, 3, "\x00"), "illegal-character", 4, None, 0x00, 3),
        ("a stray double quote", "81047", [], put_in_field(2, 7, '"X"'), "quote", 2, None, 0x22, 7),
        ("an empty line", "81046", [], lambda l: l[:4] + [""] + l[4:], "empty-line", 5, None, None, None),
        ("a short line", "81047", [], lambda l: l[:2] + [",".join(l[2].split(",")[:20])] + l[3:], "short-line", 3, None, None, None),
        ("a short fixed-length line", "81046", ["-tf"], lambda l: l[:1] + [l[1][:40]] + l[2:], "short-line", 2, None, None, None),
    ]

    def test_each_structure_fault_in_json_console_and_csv(self):
        for name, code, switches, change, kind, line, position, byte, field in self.CASES:
            with self.subTest(name):
                work = self.work(code, name.replace(" ", "_"))
                fmt = "fixed" if "-tf" in switches else "csv"
                lines = lines_of(work.gen(20, 0, 4, 1, fmt))
                lines = change(lines)
                work.write("data.txt", joined(lines))
                work.validate("data.txt", "-g1", *switches)
                doc, done = work.report_json("--csv", "out.csv")
                self.assertEqual(1, len(doc["structure"]), doc["structure"])
                s = doc["structure"][0]
                self.assertEqual((kind, line), (s["kind"], s["line"]))
                self.assertEqual("structure-errors", doc["run"]["outcome"])
                self.assertEqual(line, doc["run"]["stopped_at_line"])
                self.assertEqual(line - 1, doc["run"]["validated_lines"])
                if position is not None:
                    self.assertEqual(position, s["position"])
                if byte is not None:
                    self.assertEqual(byte, s["byte"])
                    at = s["position"] - 1
                    self.assertEqual(chr(byte), lines[line - 1][at])
                    self.assertEqual(chr(byte), s["context"][s["context_at"]])
                if field is not None:
                    self.assertEqual(field, s["field_no"])
                    self.assertTrue(s["field"])
                if byte == 0xC3:
                    self.assertEqual(0xE9, s["code_point"])
                    self.assertTrue(s["utf8"])
                    self.assertIn("U+00E9", s["byte_text"])
                self.assertTrue(s["fix"])
                out = done.stdout.decode("utf-8", errors="replace")
                self.assertIn("line %d" % line, out)
                self.assertIn("fix   ", out)
                if byte == 0xC3:
                    self.assertIn("\u00e9 bytes C3 A9, U+00E9 in UTF-8", out)
                    self.assertIn("[\\xC3\\xA9]", out)
                # The warnings that told the reader nothing are gone.
                self.assertNotIn("no record view", done.stderr.decode())
                self.assertNotIn("no command line", done.stderr.decode())
                with open(work.dir / "out.csv", newline="", encoding="latin-1") as f:
                    rows = list(csv.DictReader(f))
                structure_rows = [r for r in rows if r["kind"] == "structure"]
                self.assertEqual(1, len(structure_rows))
                self.assertEqual((str(line), "", ""), (structure_rows[0]["line"], structure_rows[0]["rule"], structure_rows[0]["severity"]))
                self.assertEqual(s["fix"], structure_rows[0]["long"])

    def test_a_stopped_run_keeps_its_country_and_switches(self):
        """A run stopped by a data structure error records no command line: run
        alone, the report says so (never "none"); run by the batch, which knows
        the command, the page has the run's country and switches."""
        work = self.work("81047", "alone")
        lines = put_in_field(5, 6, 'X"Y')(lines_of(work.gen(30, 0, 3, 1)))
        work.write("data.csv", joined(lines))
        work.validate("data.csv", "-x", "-g1")
        doc, done = work.report_json()
        self.assertEqual("structure-errors", doc["run"]["outcome"])
        self.assertEqual(("not recorded", ""), (doc["run"]["country_text"], doc["run"]["command_source"]))
        self.assertIn("not recorded (a run stopped by a data structure error", doc["run"]["switches_text"])
        self.assertNotIn("Country     none", done.stdout.decode())

        received = pathlib.Path(self.tmp) / "received"
        received.mkdir()
        (received / "c-1002.csv").write_bytes(joined(lines))
        batch = pathlib.Path(self.tmp) / "batch"
        subprocess.run([str(pathlib.Path(SETTINGS.bin) / "vora"), "batch", "--country", "1", "--quiet", "--work",
                        str(batch), str(received)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        pages = [p for p in batch.glob("*-81047.html")]
        self.assertEqual(1, len(pages), list(batch.iterdir()))
        run = page_island(pages[0])["run"]
        self.assertEqual("structure-errors", run["outcome"])
        self.assertEqual(("England, -g1", 1, "caller"), (run["country_text"], run["country"], run["command_source"]))
        self.assertEqual("-x -g1", run["switches_text"])

    def test_structure_errors_let_through_by_minus_y_are_each_shown(self):
        work = self.work("81046")
        lines = lines_of(work.gen(30, 0, 4, 1))
        lines = put_in_field(3, 2, "\xc3\xa9")(lines)
        lines = lines[:9] + [""] + lines[9:]
        work.write("data.csv", joined(lines))
        work.validate("data.csv", "-g1", "-y")
        doc, done = work.report_json()
        # Each byte outside printable ASCII is one error: both bytes of the letter.
        self.assertEqual([(3, "illegal-character"), (3, "illegal-character"), (10, "empty-line")],
                         [(s["line"], s["kind"]) for s in doc["structure"]])
        first, second = doc["structure"][:2]
        self.assertEqual((0xC3, 0xA9, first["position"] + 1), (first["byte"], second["byte"], second["position"]))
        self.assertEqual((True, False), (first["utf8"], second["utf8"]))
        self.assertIsNone(doc["run"]["stopped_at_line"])
        self.assertEqual(31, doc["run"]["validated_lines"])


# ---- The history ----------------------------------------------------------------

def keys_of(work, data_lines):
    """The errors of the directory's last run as a multiset of (key,
    contract id, field, rule), counted from its error report and data file."""
    out = collections.Counter()
    for e in work.errors():
        if e["severity"] < 10:
            continue
        contid = data_lines[e["line"] - 1].split(",")[4] if work.code == "81047" else ""
        out[(e["key"], contid, e["field"], e["rule"])] += 1
    return out


def records_of(code, data_lines):
    """The records of a return by key: (STAFFID, CONTID) for a contract, (STAFFID, "") for a person."""
    staff, contid = (3, 4) if code == "81047" else (2, None)
    out = set()
    for line in data_lines:
        parts = line.split(",")
        out.add((parts[staff], parts[contid] if contid is not None else ""))
    return out


def since_counts(before, after, records_now):
    """Errors gone since before are removed when their record is no longer in the return, else fixed."""
    gone = before - after
    removed = sum(n for (key, contid, _, _), n in gone.items() if (key, contid) not in records_now)
    return {"fixed": sum(gone.values()) - removed, "removed": removed, "new": sum((after - before).values()),
            "open": sum((before & after).values())}


class History(Case):
    def make_runs(self, work):
        """Three returns: the first; the second with lines fixed, added,
        deleted and moved; the third changed again."""
        rng = random.Random(5)
        first = lines_of(work.gen(600, 8, 21, 1))
        clean = lines_of(work.gen(600, 0, 22, 1))
        extra = lines_of(work.gen(200, 30, 23, 1))

        def broken(lines):
            work.write("probe.csv", joined(lines))
            work.validate("probe.csv", "-g1", "-e0")
            return sorted({e["line"] for e in work.errors()})

        def next_return(lines):
            bad = broken(lines)
            lines = list(lines)
            key_fields = (3, 4) if work.code == "81047" else (2,)
            for at in bad[:3]:  # fixed: replaced by a valid record of the same key
                parts, fresh = lines[at - 1].split(","), clean.pop().split(",")
                for k in key_fields:
                    fresh[k] = parts[k]
                lines[at - 1] = ",".join(fresh)
            gone = set(bad[3:5]) | set(rng.sample(range(1, len(lines) + 1), 5))
            lines = [l for k, l in enumerate(lines, 1) if k not in gone]  # deleted
            lines += [extra.pop() for _ in range(12)]  # added
            rng.shuffle(lines)  # moved
            return lines

        second = next_return(first)
        third = next_return(second)
        (work.dir / "probe.csv").unlink()
        return [first, second, third]

    def test_three_runs_fixed_new_and_open_by_key_field_and_rule(self):
        for code in ("81047", "81046"):
            with self.subTest(code):
                work = self.work(code, code)
                previous = None
                sizes = []
                for k, lines in enumerate(self.make_runs(work)):
                    work.write("data.csv", joined(lines))
                    work.validate("data.csv", "-g1", "-e0", "-x")
                    doc, done = work.report_json()
                    current = keys_of(work, lines)
                    if previous is None:
                        self.assertIsNone(doc["since"])
                    else:
                        want = since_counts(previous, current, records_of(code, lines))
                        got = {name: doc["since"][name] for name in want}
                        self.assertEqual(want, got)
                        self.assertGreater(want["removed"], 0)
                        self.assertIn("%s fixed, %s removed with their records, %s new, %s still open" % (
                            format(want["fixed"], ","), format(want["removed"], ","), format(want["new"], ","),
                            format(want["open"], ",")), " ".join(done.stdout.decode().split()))
                        # The line says the records of both runs beside their errors.
                        self.assertEqual(len(previous_lines), doc["since"]["records"])
                        self.assertEqual(sum(previous.values()), doc["since"]["errors"])
                        self.assertIn("(%s records, %s errors; this run %s records)" % (
                            format(len(previous_lines), ","), format(sum(previous.values()), ","),
                            format(len(lines), ",")), " ".join(done.stdout.decode().split()))
                        # The rows marked new are the keys the earlier run had fewer of.
                        marked = collections.Counter()
                        for e in doc["errors"]:
                            if e.get("new"):
                                contid = lines[e["line"] - 1].split(",")[4] if code == "81047" else ""
                                marked[(e["key"], contid, e["field"], e["rule"])] += 1
                        self.assertEqual(current - previous, marked)
                    self.assertEqual(k + 1, len(doc["history"]))
                    self.assertEqual(sum(current.values()), doc["history"][-1]["errors"])
                    history = work.dir / ".vora" / (code + ".history")
                    sizes.append((history.stat().st_size, sum(current.values())))
                    previous, previous_lines = current, lines
                # Reporting on the same run again adds no run and compares with the one before.
                again, _ = work.report_json()
                self.assertEqual(3, len(again["history"]))
                self.assertEqual(doc["since"], again["since"])
                size, errors = sizes[-1]
                # Two runs' keys, each with its record's key.
                self.assertLess(size, 36 * errors + 200, "the history holds %d bytes for %d errors" % (size, errors))

    def test_since_a_saved_json_or_another_directory(self):
        work = self.work("81047", "a")
        runs = self.make_runs(work)
        work.write("data.csv", joined(runs[0]))
        work.validate("data.csv", "-g1", "-e0")
        work.report("--json", "first.json")
        first = keys_of(work, runs[0])
        other = self.work("81047", "b")
        other.write("data.csv", joined(runs[2]))
        other.validate("data.csv", "-g1", "-e0")
        third = keys_of(other, runs[2])
        want = since_counts(first, third, records_of("81047", runs[2]))
        for since in (str(work.dir / "first.json"), str(work.dir)):
            with self.subTest(since):
                doc, _ = other.report_json("--since", since, "--no-history")
                self.assertEqual(want, {k: doc["since"][k] for k in want})
                self.assertEqual(since, doc["since"]["source"])
        self.assertFalse((other.dir / ".vora").exists(), "--no-history wrote the history")

    def test_a_missing_cut_or_foreign_history_is_ignored_with_one_warning(self):
        work = self.work("81047")
        work.write("data.csv", work.gen(100, 10, 3, 1))
        work.validate("data.csv", "-g1")
        work.report()
        history = work.dir / ".vora" / "81047.history"
        good = history.read_bytes()
        person = self.work("81046", "p")
        person.write("data.csv", person.gen(50, 10, 3, 1))
        person.validate("data.csv", "-g1")
        person.report()
        foreign = (person.dir / ".vora" / "81046.history").read_bytes()
        cases = [
            ("cut", good[:len(good) - 5], "cut short"),
            ("header only cut", good[:10], "not a history"),
            ("another program's", foreign, "of 81046"),
            ("not a history", b"hello world, this is text\n", "not a history"),
        ]
        for name, damaged, said in cases:
            with self.subTest(name):
                history.write_bytes(damaged)
                doc, done = work.report_json()
                warnings = [l for l in done.stderr.decode().splitlines() if "history" in l]
                self.assertEqual(1, len(warnings), done.stderr)
                self.assertIn(said, warnings[0])
                self.assertIsNone(doc["since"])
                # The history is started again, and serves the next report.
                again, done = work.report_json()
                self.assertEqual("", done.stderr.decode())
                self.assertEqual(1, len(again["history"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", required=True)
    parser.add_argument("--kit", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    SETTINGS.bin, SETTINGS.kit, SETTINGS.source = args.bin, args.kit, args.source
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
