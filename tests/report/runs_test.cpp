// runs_test.cpp - `vora report` reading the working directories of real
// runs of 81047 and 81046: every report layout gives the same errors, the
// values agree with the records split from the data file, the counts of
// every output agree with the information file, and the runs that stopped
// early or broke the structure of their lines are named as such.
#include <map>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "analyse.h"
#include "data_file.h"
#include "json_check.h"
#include "outputs.h"
#include "report_support.h"

namespace report_test {
namespace {

using vora_report::RunModel;

// What a reported rule says, whatever the layout.
using Reported =
    std::tuple<unsigned long, int, int, int, std::string>; // line, field, rule, sev, value

// Flattens the report into a set, so the order of the lines and repeats of the same five values
// drop out, and two layouts can be compared with a plain ==. A failed read is recorded as a test
// failure, and the errors gathered up to then are still returned.
std::set<Reported> reported_rules(const RunModel &model) {
  std::set<Reported> out;
  std::string problem;
  EXPECT_TRUE(vora_report::for_each_error(
      model,
      [&](const vora_report::ErrorLine &e) {
        // The value is copied into a string of its own, as the set outlives the callback.
        out.emplace(e.line, e.field_no, e.rule, e.severity, std::string(e.value));
      },
      problem))
      << problem;
  return out;
}

// Uses EXPECT rather than ASSERT because a function that returns a value cannot leave through
// ASSERT. After a failure the caller gets the model as far as it was filled, so the checks that
// follow may fail too.
RunModel analyse(const ScratchDir &dir, bool records = true) {
  vora_report::AnalyseOptions options;
  options.want_records = records;
  RunModel model;
  std::string problem;
  EXPECT_TRUE(vora_report::analyse_run(dir.path(), options, model, problem)) << problem;
  return model;
}

struct LayoutCase {
  const char *name;
  const char *record; // contract or person
  const char *code;
  std::vector<std::string> switches;
  const char *format; // the data file's format: csv, tab or fixed
  const char *layout; // the layout the report names
};

// GoogleTest prints the parameter of a failed case through this operator; without it the message
// would show the bytes of the struct.
std::ostream &operator<<(std::ostream &os, const LayoutCase &c) {
  return os << c.name;
}

class ReportLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Each reported value is the field of its record as the data file splits
// (a delimited token cut to the report's 127 characters).
void expect_values_of_the_records(const RunModel &model, const std::set<Reported> &reported) {
  // Keyed by line number, because the reported errors refer to their record by line. The text is
  // copied out of the view so that it can be used after the reader has moved on.
  std::map<unsigned long, std::string> records;
  EXPECT_TRUE(vora_report::read_embedded_records(
      model, [&](unsigned long line, std::string_view text) { records.emplace(line, text); }));
  for (const auto &[line, field, rule, severity, value] : reported) {
    const auto record = records.find(line);
    // ASSERT leaves this helper at the first line without a record, but the calling test goes on.
    // It must come before the use of record->second below, which needs a found entry.
    ASSERT_NE(record, records.end()) << "line " << line;
    const std::vector<std::string> fields =
        vora_report::split_record(*model.record, model.run.input_format, record->second);
    // Field numbers count from 1 and the split fields from 0. A field number of 0 would become the
    // largest size_t after the cast, so this one comparison refuses numbers that are too small as
    // well as too large.
    ASSERT_LT(static_cast<size_t>(field - 1), fields.size());
    EXPECT_EQ(fields[static_cast<size_t>(field - 1)].substr(0, 127), value)
        << "line " << line << " field " << field;
  }
}

// The errors of a standard run of the same return (comma-separated).
const std::set<Reported> &baseline(const LayoutCase &c) {
  // The cache is keyed by the record type alone: in the case table contract goes with 81047 and
  // person with 81046, so the code adds nothing. The program thus runs once for each record type,
  // and references to map elements stay valid when the second entry is added.
  static std::map<std::string, std::set<Reported>> cache;
  auto found = cache.find(c.record);
  if (found != cache.end())
    return found->second;
  ScratchDir dir;
  lay_out_kit(dir, c.code);
  // The numbers must be the same as in the layout test below. The two sets can be equal only if
  // both returns hold the same records, whatever their format.
  dir.write("data.csv", generated_return(c.record, "csv", 400, 8, 16));
  run_validation(dir, c.code, {});
  return cache[c.record] = reported_rules(analyse(dir));
}

// Checks one run from four sides: its counts against the information file, its errors against the
// baseline, its values against the data file, and then the CSV and JSON files written from the
// same model.
TEST_P(ReportLayouts, ReadsTheSameErrorsAsAStandardRun) {
  const LayoutCase &c = GetParam();
  ScratchDir dir;
  lay_out_kit(dir, c.code);
  dir.write("data.csv", generated_return(c.record, c.format, 400, 8, 16));
  // The parameter is const, so the switch for the data format is added to a copy. A csv case gets
  // none, as comma-separated is the default.
  std::vector<std::string> switches = c.switches;
  if (std::string(c.format) == "tab")
    switches.push_back("-tt");
  if (std::string(c.format) == "fixed")
    switches.push_back("-tf");
  const vora_test::RunResult run = run_validation(dir, c.code, switches);
  ASSERT_EQ(run.status, 0) << run.err; // the return has errors

  const RunModel model = analyse(dir);
  const std::string inf = dir.read(model.inf_file);
  EXPECT_EQ(std::string(vora_report::layout_word(model.run.layout)), c.layout);
  ASSERT_TRUE(model.has_counts);
  EXPECT_EQ(static_cast<long>(model.records), inf_count(inf, "NumberOfRecords"));
  EXPECT_EQ(static_cast<long>(model.errors), inf_count(inf, "NumberOfErrors"));
  EXPECT_EQ(model.error_lines, model.errors);
  EXPECT_EQ(model.outcome, vora_report::Outcome::errors) << model.outcome_text;
  EXPECT_FALSE(model.data_changed) << model.data_note;

  const std::set<Reported> got = reported_rules(model);
  const std::set<Reported> &expected = baseline(c);
  // Two empty sets would be equal, and the comparison below would then prove nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(got, expected);

  expect_values_of_the_records(model, got);

  // The CSV and JSON files hold every reported rule and the run's counts.
  vora_report::OutputFiles files;
  files.csv = dir.file("out.csv");
  files.json = dir.file("out.json");
  std::string problem;
  ASSERT_TRUE(vora_report::write_outputs(model, files, problem)) << problem;
  const std::string csv = dir.read("out.csv");
  // Rows are counted by their CR LF ends, stepping two characters past each. This works because a
  // value is part of one data line and so holds no line feed.
  size_t rows = 0;
  for (size_t p = csv.find("\r\n"); p != std::string::npos; p = csv.find("\r\n", p + 2))
    ++rows;
  // The 1 is the heading row. As got is a set, this also shows that no error is written twice: a
  // repeated row would raise the count of rows but not the size of the set.
  EXPECT_EQ(rows, 1 + got.size());
  Json doc;
  const std::string json_text = dir.read("out.json");
  JsonParser parser(json_text);
  ASSERT_TRUE(parser.parse(doc)) << parser.error();
  EXPECT_EQ(doc["run"]["records"].value, static_cast<double>(inf_count(inf, "NumberOfRecords")));
  EXPECT_EQ(doc["run"]["errors"].value, static_cast<double>(inf_count(inf, "NumberOfErrors")));
  EXPECT_EQ(doc["errors"].items.size(), got.size());
  // The counts per rule must add up to the number of reported errors, so none is lost or counted
  // under two rules.
  double by_rule = 0;
  for (const Json &r : doc["rules"].items)
    by_rule += r["records"].value;
  EXPECT_EQ(by_rule, static_cast<double>(got.size()));
}

// With -r, -h or -v, adding -x does not change the name of the layout; -x alone gives explain. The
// rows with -w0 and -g6 are compared with the same baseline, so the generated return must hold
// nothing that these switches would add to or take from the report.
const LayoutCase kLayoutCases[] = {
    {"contract_standard", "contract", "81047", {}, "csv", "standard"},
    {"contract_explain", "contract", "81047", {"-x"}, "csv", "explain"},
    {"contract_raw", "contract", "81047", {"-r"}, "csv", "raw"},
    {"contract_raw_explain", "contract", "81047", {"-r", "-x"}, "csv", "raw"},
    {"contract_database", "contract", "81047", {"-h"}, "csv", "database"},
    {"contract_database_explain", "contract", "81047", {"-h", "-x"}, "csv", "database"},
    {"contract_verbose", "contract", "81047", {"-v"}, "csv", "verbose"},
    {"contract_verbose_explain", "contract", "81047", {"-v", "-x"}, "csv", "verbose"},
    {"contract_warnings", "contract", "81047", {"-w0"}, "csv", "standard"},
    {"contract_country6", "contract", "81047", {"-g6"}, "csv", "standard"},
    {"contract_fixed", "contract", "81047", {"-x"}, "fixed", "explain"},
    {"contract_tab", "contract", "81047", {}, "tab", "standard"},
    {"person_standard", "person", "81046", {}, "csv", "standard"},
    {"person_explain_database", "person", "81046", {"-x", "-h"}, "csv", "database"},
    {"person_fixed", "person", "81046", {"-x"}, "fixed", "explain"},
    {"person_tab", "person", "81046", {"-r"}, "tab", "raw"},
};

// GoogleTest accepts only letters, digits and underscores in these names, so the name of each case
// has to keep to them and be unique.
INSTANTIATE_TEST_SUITE_P(Runs, ReportLayouts, ::testing::ValuesIn(kLayoutCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A contract return whose lines 5, 8, 10 and 12 break the structure of a
// line in four ways; the other lines are generated.
std::string broken_return() {
  const std::string text = generated_return("contract", "csv", 30, 0, 5);
  std::vector<std::string> lines;
  // Cuts the text at its line feeds and drops them. The text has to end in a line feed: without
  // one, find gives npos, p wraps round to 0 and the loop starts again.
  for (size_t p = 0; p < text.size();) {
    const size_t e = text.find('\n', p);
    lines.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  std::string short_line;
  // Keeps the last line that starts with 81047, less its last field: 31 fields where a contract
  // record has 32. It is taken before the edits below, so the missing field is its one fault.
  for (const std::string &l : lines) {
    if (l.rfind("81047,", 0) == 0)
      short_line = l.substr(0, l.rfind(','));
  }
  EXPECT_FALSE(short_line.empty());
  lines[4] = "";
  lines[7][2] = '\x01';
  // The text goes in right after the first comma, so field 2 starts with a quoted part that is
  // followed by more characters instead of a comma.
  lines[9].insert(lines[9].find(',') + 1, "\"a\"b");
  lines[11] = short_line;
  std::string out;
  for (const std::string &l : lines)
    out += l + "\n";
  return out;
}

// With -y the program goes on past faulty lines, so all four faults of the return must be found in
// one run, in the order of their lines and with the position or count that each message gives.
TEST(ReportStructure, NamesEveryBrokenLineThatMinusYLetThrough) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  dir.write("data.csv", broken_return());
  run_validation(dir, "81047", {"-y", "-x"});
  const RunModel model = analyse(dir);
  EXPECT_EQ(model.outcome, vora_report::Outcome::structure_errors) << model.outcome_text;
  std::vector<std::pair<unsigned long, std::string>> got;
  for (const auto &s : model.structure)
    got.emplace_back(s.line, s.text);
  const std::vector<std::pair<unsigned long, std::string>> expected = {
      {5, "zero-length line"},
      {8, "illegal character 0x01 at position 3"},
      {10, "a double quote out of place"},
      {12, "only 31 fields"},
  };
  EXPECT_EQ(got, expected);
  EXPECT_NE(model.outcome_text.find("line 5: zero-length line"), std::string::npos);
  // Broken lines count as records too, the empty one included: 30 lines went in and 30 are
  // counted.
  EXPECT_EQ(model.records, 30u);
}

TEST(ReportStructure, NamesTheBrokenLineThatStoppedTheRun) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  dir.write("data.csv", broken_return());
  run_validation(dir, "81047", {"-x"});
  const RunModel model = analyse(dir);
  EXPECT_FALSE(model.has_counts);
  EXPECT_EQ(model.outcome, vora_report::Outcome::structure_errors);
  EXPECT_NE(model.outcome_text.find("stopped by a data structure error at line 5"),
            std::string::npos)
      << model.outcome_text;
  EXPECT_TRUE(model.run.layout.explain); // read from the heading
  EXPECT_EQ(model.data_path, "data.csv");
  EXPECT_FALSE(model.record_view);
  EXPECT_TRUE(model.embedded_lines.empty());
}

TEST(ReportLimit, StopAtTheErrorLimitIsNamedWithItsLine) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  dir.write("data.csv", generated_return("contract", "csv", 400, 8, 16));
  run_validation(dir, "81047", {"-e4"});
  const RunModel model = analyse(dir);
  EXPECT_EQ(model.outcome, vora_report::Outcome::error_limit) << model.outcome_text;
  ASSERT_TRUE(model.stopped_at_line.has_value());
  // The line where the run stopped is the last one it read, so its number equals the count of
  // records. The checks below show that this was before the end of the 400 lines, and they allow a
  // count above the limit of 4.
  EXPECT_EQ(*model.stopped_at_line, model.records);
  EXPECT_LT(model.records, 400u);
  EXPECT_GE(model.errors, 4u);
  EXPECT_FALSE(model.data_changed) << model.data_note; // the checksum of the lines validated
}

TEST(ReportData, ChangedDataFileGivesNoRecordView) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  std::string data = generated_return("contract", "csv", 100, 8, 16);
  dir.write("data.csv", data);
  run_validation(dir, "81047", {});
  // Changes one character after the first comma into another digit: a 1 becomes 2, and anything
  // else becomes 1. The length of the file stays the same, so the change can show only in the
  // content.
  data[data.find(',') + 1] = data[data.find(',') + 1] == '1' ? '2' : '1';
  dir.write("data.csv", data);
  const RunModel model = analyse(dir);
  EXPECT_TRUE(model.data_changed);
  EXPECT_FALSE(model.record_view);
  EXPECT_TRUE(model.embedded_lines.empty());
  EXPECT_NE(model.data_note.find("changed"), std::string::npos);

  // A line added after the run is a change too.
  dir.write("data.csv", generated_return("contract", "csv", 100, 8, 16) + "81047\n");
  // The first 100 lines are generated with the same numbers as before and match the validated ones
  // again, so the added line is the one difference.
  EXPECT_TRUE(analyse(dir).data_changed);
}

// A working directory spoilt in one way, and what the message names.
struct BadCase {
  const char *name;
  // A plain function pointer is enough, because the lambdas in the table capture nothing.
  void (*spoil)(const ScratchDir &dir);
  const char *named; // the file the message names
  const char *says;  // and part of what it says
};

std::ostream &operator<<(std::ostream &os, const BadCase &c) {
  return os << c.name;
}

// Replaces the first occurrence only. A text that is not found is a failure, since otherwise the
// directory would stay intact and the case would test nothing.
void replace_in(const ScratchDir &dir, const std::string &name, const std::string &from,
                const std::string &to) {
  std::string text = dir.read(name);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  dir.write(name, text);
}

// Each entry does its damage after a complete run. The edits of Arg002 rely on the run having been
// recorded with -q as that word; putting -x there makes the information file claim a layout whose
// heading the report does not have.
const BadCase kBadCases[] = {
    {"no_information_file", [](const ScratchDir &d) { std::remove(d.file("81047.INF").c_str()); },
     "81047.INF", "no information file"},
    {"no_report", [](const ScratchDir &d) { std::remove(d.file("81047.err").c_str()); },
     "81047.err", "no error report"},
    {"cut_report",
     [](const ScratchDir &d) {
       std::string text = d.read("81047.err");
       // Taking 7 bytes off the end leaves the last line incomplete while the lines before it stay
       // whole.
       d.write("81047.err", text.substr(0, text.size() - 7));
     },
     "81047.err", "cut short"},
    {"report_of_the_other_program",
     [](const ScratchDir &d) {
       // The replacement has a heading and one complete error line, so the refusal must come from
       // the field name and not from a missing or cut report.
       d.write("81047.err", "\n\n" +
                                std::string("Record   ID               Fld Abbrev   Error  "
                                            "Sev.  Data\n") +
                                "00000003 1234567890123    003 STAFFID  024337 0099  <12>"
                                "                        \n");
     },
     "81047.err", "field name"},
    {"heading_of_other_switches",
     [](const ScratchDir &d) { replace_in(d, "81047.INF", "Arg002=-q", "Arg002=-x"); }, "81047.err",
     "heading"},
    {"field_dump_run",
     [](const ScratchDir &d) { replace_in(d, "81047.INF", "Arg002=-q", "Arg002=-f1"); },
     "81047.INF", "field dump"},
    {"information_of_the_other_program",
     [](const ScratchDir &d) { replace_in(d, "81047.INF", "/81047\r", "/81046\r"); }, "81047.INF",
     "81046"},
};

class ReportBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReportBadInput, RefusesWithAMessageNamingTheFile) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  dir.write("data.csv", generated_return("contract", "csv", 60, 8, 16));
  // The run is complete before anything is spoilt, so the refusal can have no other cause than the
  // one change.
  run_validation(dir, "81047", {});
  GetParam().spoil(dir);
  vora_report::AnalyseOptions options;
  RunModel model;
  std::string problem;
  EXPECT_FALSE(vora_report::analyse_run(dir.path(), options, model, problem));
  EXPECT_NE(problem.find(GetParam().named), std::string::npos) << problem;
  EXPECT_NE(problem.find(GetParam().says), std::string::npos) << problem;

  // The program says the same with status 2.
  const vora_test::RunResult r =
      vora_test::run_program(vora_test::bin_path("vora"), {"report", dir.path()}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(GetParam().named), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, ReportBadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReportSummary, ConsoleFitsEightyColumnsAndGivesTheCounts) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  dir.write("data.csv", generated_return("contract", "csv", 400, 8, 16));
  run_validation(dir, "81047", {"-x"});
  const vora_test::RunResult r = vora_test::run_program(
      vora_test::bin_path("vora"), {"report", dir.path(), "--top", "2"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string inf = dir.read("81047.INF");
  for (size_t p = 0; p < r.out.size();) {
    // The line feed is not part of e - p, so a line of exactly 80 characters passes. The output
    // has to end in a line feed for the loop to finish.
    const size_t e = r.out.find('\n', p);
    EXPECT_LE(e - p, 80u) << r.out.substr(p, e - p);
    p = e + 1;
  }
  EXPECT_NE(r.out.find(std::to_string(inf_count(inf, "NumberOfRecords")) + " records, " +
                       std::to_string(inf_count(inf, "NumberOfErrors")) + " errors"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Values and first lines of the top 2 rules"), std::string::npos) << r.out;
}

// The data island of a page: the JSON document between the opening tag
// and the closing </script>.
std::string page_island(const std::string &page) {
  const std::string open = "<script type=\"application/json\" id=\"run-data\">";
  const size_t from = page.find(open);
  EXPECT_NE(from, std::string::npos);
  const size_t start = from + open.size();
  // The first closing script tag ends the island, just as it does for a browser. A value that held
  // such a tag unescaped would cut the JSON short here.
  return page.substr(start, page.find("</script>", start) - start);
}

TEST(ReportPage, EmbedsAtMostThePageRowsOfEachRuleAndTheirRecords) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  dir.write("data.csv", generated_return("contract", "csv", 400, 8, 16));
  run_validation(dir, "81047", {"-x"});
  vora_report::AnalyseOptions options;
  options.want_records = true;
  // With one row per rule, a rule with 5 records must embed 1 error and list 4 as omitted; a rule
  // with a single record omits nothing.
  options.page_rows = 1;
  RunModel model;
  std::string problem;
  ASSERT_TRUE(vora_report::analyse_run(dir.path(), options, model, problem)) << problem;
  vora_report::OutputFiles files;
  files.html = dir.file("page.html");
  ASSERT_TRUE(vora_report::write_outputs(model, files, problem)) << problem;
  const std::string island = page_island(dir.read("page.html"));
  // No less-than sign may stand anywhere in the island, which rules out a closing tag inside a
  // value. The parser below then shows that the escaped form is still valid JSON.
  EXPECT_EQ(island.find('<'), std::string::npos);
  Json doc;
  JsonParser parser(island);
  ASSERT_TRUE(parser.parse(doc)) << parser.error();

  // Reading a missing key of these maps gives 0. A rule without records, or one with nothing
  // omitted, therefore needs no entry in the document to pass the checks below.
  std::map<int, int> rows, omitted;
  for (const Json &e : doc["errors"].items)
    ++rows[static_cast<int>(e["rule"].value)];
  for (const Json &o : doc["omitted"].items)
    omitted[static_cast<int>(o["rule"].value)] = static_cast<int>(o["count"].value);
  ASSERT_FALSE(rows.empty());
  for (const Json &r : doc["rules"].items) {
    const int rule = static_cast<int>(r["rule"].value);
    const int records = static_cast<int>(r["records"].value);
    EXPECT_EQ(rows[rule], records > 0 ? 1 : 0) << rule;
    EXPECT_EQ(omitted[rule], records > 1 ? records - 1 : 0) << rule;
  }
  // Every embedded error line has its record, field by field.
  for (const Json &e : doc["errors"].items) {
    // Records are keyed by the line number as text. The cast to long matters: to_string of the
    // double 12 would give 12.000000, and the key would not be found.
    const Json &record = doc["records"][std::to_string(static_cast<long>(e["line"].value))];
    ASSERT_EQ(record.items.size(), 32u);
    EXPECT_EQ(record.items[static_cast<size_t>(e["field_no"].value - 1)].text.substr(0, 127),
              e["value"].text);
  }
  ASSERT_EQ(doc["layout"].items.size(), 32u);
  // ACEMPFUN's rules read TERMS and the three activity codes.
  std::vector<double> consults;
  for (const Json &n : doc["layout"].items[7]["consults"].items)
    consults.push_back(n.value);
  EXPECT_EQ(doc["layout"].items[7]["name"].text, "ACEMPFUN");
  EXPECT_EQ(consults, (std::vector<double>{6, 24, 27, 30}));
  EXPECT_EQ(doc["distribution"].items.size(), 100u);
  // The hundred parts must add up to the errors in the report, so an error at the very start or
  // end of the data may not fall outside them.
  double spread = 0;
  for (const Json &n : doc["distribution"].items)
    spread += n.value;
  EXPECT_EQ(spread, doc["run"]["report_errors"].value);
}

TEST(ReportIndex, OneRowPerRunWithTotalsAndAPageOfEach) {
  // The directory named empty gets no files and stands for one without a run. The index and the
  // pages go into out, apart from the directories they describe.
  ScratchDir contract, person, empty, out;
  lay_out_kit(contract, "81047");
  contract.write("data.csv", generated_return("contract", "csv", 200, 8, 3));
  run_validation(contract, "81047", {});
  lay_out_kit(person, "81046");
  person.write("data.csv", generated_return("person", "csv", 100, 8, 4));
  run_validation(person, "81046", {"-x"});

  const std::string index = out.file("index.html");
  // One unreadable directory gives status 2 and a message that names it, yet the index must still
  // be written and hold the two good runs.
  const vora_test::RunResult r = vora_test::run_program(
      vora_test::bin_path("vora"),
      {"report", "--index", contract.path(), person.path(), empty.path(), "--html", index},
      out.path());
  EXPECT_EQ(r.status, 2); // one directory holds no run
  EXPECT_NE(r.err.find(empty.path()), std::string::npos) << r.err;
  const std::string island = page_island(out.read("index.html"));
  Json doc;
  JsonParser parser(island);
  ASSERT_TRUE(parser.parse(doc)) << parser.error();
  // The rows keep the order of the command line, and the directory without a run has a row as
  // well, marked unreadable.
  ASSERT_EQ(doc["index"].items.size(), 3u);
  const Json &c = doc["index"].items[0];
  const Json &p = doc["index"].items[1];
  EXPECT_EQ(c["program"].text, "81047");
  EXPECT_EQ(p["program"].text, "81046");
  EXPECT_EQ(doc["index"].items[2]["outcome"].text, "unreadable");
  const long c_errors = inf_count(contract.read("81047.INF"), "NumberOfErrors");
  const long p_errors = inf_count(person.read("81046.INF"), "NumberOfErrors");
  EXPECT_EQ(c["records"].value, 200);
  EXPECT_EQ(c["errors"].value, c_errors);
  // The totals leave the unreadable directory out: 2 runs, and 200 + 100 = 300 records.
  EXPECT_EQ(doc["totals"]["runs"].value, 2);
  EXPECT_EQ(doc["totals"]["records"].value, 300);
  EXPECT_EQ(doc["totals"]["errors"].value, c_errors + p_errors);
  // Each run's page stands beside the index under the name it links.
  for (const Json &row : {c, p}) {
    // The name is joined to the directory in the next read, so an empty one has to stop the test
    // here.
    ASSERT_FALSE(row["page"].text.empty());
    Json page;
    const std::string page_text = page_island(out.read(row["page"].text));
    JsonParser page_parser(page_text);
    ASSERT_TRUE(page_parser.parse(page)) << page_parser.error();
    EXPECT_EQ(page["run"]["program"].text, row["program"].text);
  }
  EXPECT_NE(r.out.find("Total: 2 runs, 1 without a run"), std::string::npos) << r.out;
}

// A clean contract return whose lines 3 and 7 break only the warning rule
// 24980 (SALREF 0000000 where SPOINT is XXX).
std::string return_with_two_warnings() {
  const std::string text = generated_return("contract", "csv", 20, 0, 9);
  std::string out;
  int line = 0;
  for (size_t p = 0; p < text.size();) {
    const size_t e = text.find('\n', p);
    std::string l = text.substr(p, e - p);
    p = e + 1;
    // The counter goes up once for each line, in the first comparison; the second one reads the
    // value already raised.
    if (++line == 3 || line == 7) {
      std::vector<std::string> fields;
      // Splits at each comma without regard to quotes, which suits a line that has no quoted
      // comma. For the last field c is npos, and the rest of the line is taken before the loop
      // ends.
      for (size_t q = 0;;) {
        const size_t c = l.find(',', q);
        fields.push_back(l.substr(q, c - q));
        if (c == std::string::npos)
          break;
        q = c + 1;
      }
      // Elements 15 and 16 are fields 16 and 17, the SPOINT and SALREF of the rule.
      fields[15] = "XXX";
      fields[16] = "0000000";
      // The line is put together again in place. An empty l marks the first field, which gets no
      // comma in front; this needs a first field that is not empty.
      l.clear();
      for (const std::string &f : fields)
        l += (l.empty() ? "" : ",") + f;
    }
    out += l + "\n";
  }
  return out;
}

// Warnings are counted from the warning level on, and written from it
// (in the database layout only above it): the report and the counts
// agree in every case, and the run stays clean.
TEST(ReportWarnings, CountsAndReportAgreeAtEveryWarningLevel) {
  // The counted number is compared with the count of warnings in the model, the written one with
  // the warning lines of the report. They are kept apart because the last two cases differ in
  // them.
  struct Case {
    std::vector<std::string> switches;
    unsigned long counted;
    unsigned long written;
  };
  // The numbers fit a warning of level 9. The default level 10 leaves it out; -w0 and -w9 count
  // and write it. With -w9 and -h it is counted but not written, as 9 is not above 9. With -v it
  // is written though the level does not count it.
  const Case cases[] = {
      {{}, 0, 0}, {{"-w0"}, 2, 2}, {{"-w9", "-r"}, 2, 2}, {{"-w9", "-h"}, 2, 0}, {{"-v"}, 0, 2},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    lay_out_kit(dir, "81047");
    dir.write("data.csv", return_with_two_warnings());
    // Status 1 stands for a run without errors, where the layout test expects 0 for one with
    // errors. Warnings alone must not change it.
    ASSERT_EQ(run_validation(dir, "81047", c.switches).status, 1); // no error
    const RunModel model = analyse(dir);
    const std::string what = c.switches.empty() ? "default" : c.switches[0];
    EXPECT_EQ(model.warnings, c.counted) << what;
    EXPECT_EQ(model.warning_lines, c.written) << what;
    EXPECT_EQ(model.outcome, vora_report::Outcome::clean) << what << ": " << model.outcome_text;
    // The rule has to be in the model even where the report holds no line of it; its count is then
    // 0.
    const vora_report::RuleModel *r = model.find_rule(24980);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->records, c.written) << what;
  }
}

// Bytes that -y lets through come back unchanged from the CSV file and,
// decoded, from the JSON file and the page.
TEST(ReportBytes, ValuesLetThroughByMinusYSurviveInEveryOutput) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  std::string data = broken_return();
  // CONTID of line 2 (field 5) gets bytes above 127 and a control byte.
  size_t at = data.find('\n') + 1;
  for (int k = 0; k < 4; ++k)
    at = data.find(',', at) + 1;
  // 0xA0 and 0x8B are no white space, whatever their low seven bits.
  data.insert(at, "\xe9\xff\x7f\xa0\x8b\x0b\x0c ");
  dir.write("data.csv", data);
  run_validation(dir, "81047", {"-y", "-x"});
  const RunModel model = analyse(dir);
  ASSERT_TRUE(model.has_counts);
  EXPECT_FALSE(model.data_changed) << model.data_note; // the same checksum as the program's
  std::string contid, recid;
  for (const auto &[line, field, rule, severity, value] : reported_rules(model)) {
    if (line == 2 && field == 5)
      contid = value;
    if (line == 8 && field == 1)
      recid = value;
  }
  // Makes sure that both values reached the report with their bytes intact. Without this an empty
  // contid would pass the search in the CSV file too easily.
  ASSERT_EQ(contid.substr(0, 3), "\xe9\xff\x7f");
  ASSERT_NE(recid.find('\x01'), std::string::npos);

  vora_report::OutputFiles files;
  files.csv = dir.file("out.csv");
  files.json = dir.file("out.json");
  files.html = dir.file("out.html");
  std::string problem;
  ASSERT_TRUE(vora_report::write_outputs(model, files, problem)) << problem;
  const std::string csv = dir.read("out.csv");
  // The value is expected without quotes: it holds control bytes, but no comma, quote, carriage
  // return or line feed.
  EXPECT_NE(csv.find("," + contid + ",rule\r\n"), std::string::npos);
  for (const std::string &text : {dir.read("out.json"), page_island(dir.read("out.html"))}) {
    Json doc;
    JsonParser parser(text);
    ASSERT_TRUE(parser.parse(doc)) << parser.error();
    // A set, because several rules may report the same value; what matters is that it comes back
    // at least once, byte for byte.
    std::set<std::string> values;
    for (const Json &e : doc["errors"].items)
      values.insert(e["value"].text);
    EXPECT_EQ(values.count(contid), 1u);
    EXPECT_EQ(values.count(recid), 1u);
  }
}

// A line of 5,000 characters is two lines for the program (pieces of at
// most 4,094); the report's line numbers and the records it shows agree.
TEST(ReportData, LongLinesAreReadInThePiecesOfTheProgram) {
  ScratchDir dir;
  lay_out_kit(dir, "81047");
  std::string data = generated_return("contract", "csv", 200, 8, 16);
  size_t at = 0;
  for (int k = 0; k < 10; ++k)
    at = data.find('\n', at) + 1;
  data.insert(at, std::string(5000, 'A') + "\n");
  dir.write("data.csv", data);
  run_validation(dir, "81047", {"-e0"});
  const RunModel model = analyse(dir);
  EXPECT_EQ(model.records, 202u);
  EXPECT_EQ(model.data_lines, 202u);
  EXPECT_FALSE(model.data_changed) << model.data_note;
  const std::set<Reported> reported = reported_rules(model);
  std::set<unsigned long> lines;
  for (const auto &r : reported)
    lines.insert(std::get<0>(r));
  EXPECT_EQ(lines.count(11), 1u);
  EXPECT_EQ(lines.count(12), 1u);
  EXPECT_GT(*lines.rbegin(), 12u);
  expect_values_of_the_records(model, reported);
}

} // namespace
} // namespace report_test
