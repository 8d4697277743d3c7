// show_test.cpp - `vora show` against the error report of the same run:
// every reported line of both programs shows the rules the report gives
// it, field by field, and the values of the data file; a line without
// errors shows none; a line the run let through with -y shows its
// structure fault; a data file changed since the run shows no record.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "check_support.h"

namespace check_test {
namespace {

using vora_test::read_report;
using vora_test::ReportLine;
using vora_test::run_vora;
using vora_test::split_lines;

// The fields of a comma-separated line (the generated returns quote none).
std::vector<std::string> comma_fields(const std::string &line) {
  std::vector<std::string> out;
  size_t start = 0;
  // The loop condition stores the comma it finds, and the step then moves past it. For "a,,b" the
  // loop adds "a" and an empty field, and "b" is left for the line after the loop.
  for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
    out.push_back(line.substr(start, comma - start));
  // What follows the last comma is a field even when it is empty, so a line gives one field more
  // than it has commas: "a," gives "a" and "", and an empty line gives one empty field.
  out.push_back(line.substr(start));
  return out;
}

// The kind is passed to the generator, picks the program code whose report and rule list are read,
// and becomes the test's name suffix. The country goes to both the generator and the check.
struct ShowCase {
  const char *kind;
  int country;
};

class ShowLine : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowLine, AgreesWithTheErrorReportOfTheRun) {
  const ShowCase &c = GetParam();
  ScratchDir top;
  const std::string data = generated(c.kind, 300, 10, c.country, {}, 11);
  top.write("r.csv", data);
  const RunResult check =
      run_vora({"check", "r.csv", "--country", std::to_string(c.country)}, top.path());
  ASSERT_EQ(check.status, 1) << check.out << check.err;
  // The directory is taken from what the check printed. The show commands below run inside it, so
  // they need no directory argument.
  const std::string dir = top.file(working_directory(check.out));
  const std::string code = std::string(c.kind) == "contract" ? "81047" : "81046";
  const std::vector<ReportLine> report =
      read_report(top.read(working_directory(check.out) + "/" + code + ".err"));
  // The floor keeps the comparison from passing on a nearly empty report, and report.front()
  // further down needs at least one line.
  ASSERT_GE(report.size(), 20u);
  // field, rule, severity of each line, as the report gives them.
  std::map<unsigned long, std::set<std::tuple<int, int, int>>> by_line;
  std::map<std::pair<unsigned long, int>, std::string> reported_value;
  for (const ReportLine &l : report) {
    // A set drops order and repeats, so the report and the documents are compared only by which
    // field, rule and severity triples occur on a line.
    by_line[l.line].insert(
        {static_cast<int>(l.field), static_cast<int>(l.rule), static_cast<int>(l.severity)});
    reported_value[{l.line, static_cast<int>(l.field)}] = l.data;
  }
  // A line without errors as well.
  unsigned long clean = 1;
  // Takes the lowest line number that the report does not mention.
  while (by_line.count(clean))
    ++clean;
  // Indexing the map inserts an empty set for this line, so the loop below also shows it and
  // expects no rules at all.
  by_line[clean];
  std::map<int, std::string> long_of;
  // The long messages come from the kit's rule list in the source tree, so the text that show
  // gives is held against a source read apart from the program.
  for (const vora_test::RuleListLine &l :
       vora_test::read_rule_list(vora_test::source_path("kit/" + code + "rl.csv")))
    long_of[static_cast<int>(l.rule)] = l.long_message;
  const std::vector<std::string> lines = split_lines(data);
  std::vector<std::string> documents;
  // Each line is shown by its own run, and its document is kept so that one schema check after the
  // loop can cover them all.
  for (const auto &[line, wanted] : by_line) {
    const RunResult r = run_vora({"show", std::to_string(line), "--json"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    documents.push_back(r.out);
    const Json doc = parse_json(r.out);
    EXPECT_EQ(doc["line"].value, line);
    EXPECT_EQ(doc["data_file"].text, "r.csv");
    const std::vector<std::string> fields = comma_fields(lines[line - 1]);
    // This has to stop the test on a mismatch, because the loop below indexes the document's
    // fields and the split fields with the same k.
    ASSERT_EQ(doc["fields"].items.size(), fields.size()) << line;
    std::set<std::tuple<int, int, int>> got;
    for (size_t k = 0; k < fields.size(); ++k) {
      const Json &f = doc["fields"].items[k];
      EXPECT_EQ(f["field_no"].value, static_cast<double>(k + 1));
      EXPECT_EQ(f["value"].text, fields[k]) << "line " << line << " field " << k + 1;
      for (const Json &rule : f["rules"].items) {
        got.insert({static_cast<int>(k + 1), static_cast<int>(rule["rule"].value),
                    static_cast<int>(rule["severity"].value)});
        const std::pair<unsigned long, int> at(line, static_cast<int>(k + 1));
        // Indexing gives an empty string for a field the report never named, so this alone could
        // pass for a wrongly added rule on an empty field. The comparison of got with wanted after
        // the loop catches that case.
        EXPECT_EQ(reported_value[at], fields[k]);
        EXPECT_FALSE(rule["short"].text.empty());
        EXPECT_EQ(rule["long"].text, long_of[static_cast<int>(rule["rule"].value)]);
      }
      // A field that a broken rule's field reads names that rule, one of
      // the line's.
      for (const Json &rule : f["read_by"].items) {
        // The check goes one way: a rule named in read_by must be among the line's reported rules,
        // but a field without read_by entries passes. On the clean line wanted is empty, so any
        // entry there fails.
        bool of_line = false;
        for (const auto &w : wanted)
          of_line = of_line || std::get<1>(w) == static_cast<int>(rule.value);
        EXPECT_TRUE(of_line) << "line " << line << " field " << k + 1;
      }
    }
    // Equality catches both a reported rule that show leaves out and a rule that show adds.
    EXPECT_EQ(got, wanted) << "line " << line;
    EXPECT_TRUE(doc["structure"].items.empty());
  }
  const RunResult schema = schema_faults(top, "vora-show.schema.json", documents);
  EXPECT_EQ(schema.status, 0) << schema.err;

  // The text names the line, its key and its rules.
  const ReportLine &first = report.front();
  const RunResult text = run_vora({"show", std::to_string(first.line)}, dir);
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("Line " + std::to_string(first.line) + " of r.csv (" + code + ")"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("rule " + std::to_string(first.rule) + " (" +
                          std::to_string(first.severity) + ") " + first.message),
            std::string::npos)
      << text.out;
  const RunResult none = run_vora({"show", std::to_string(clean)}, dir);
  EXPECT_NE(none.out.find(": no error\n"), std::string::npos) << none.out;
}

INSTANTIATE_TEST_SUITE_P(Records, ShowLine,
                         ::testing::Values(ShowCase{"contract", 1}, ShowCase{"person", 3}),
                         [](const auto &info) { return std::string(info.param.kind); });

// A line that -y let through shows its structure fault, beside the fields
// it has.
TEST(ShowStructure, ALineLetThroughShowsItsFault) {
  ScratchDir top;
  const std::vector<std::string> lines = split_lines(generated("contract", 20, 0, 1));
  std::string data;
  for (size_t k = 0; k < lines.size(); ++k) {
    data += (k == 4 ? "81047,10\xE9" + lines[k].substr(8) : lines[k]) + "\n";
  }
  top.write("r.csv", data);
  const RunResult check = run_vora({"check", "r.csv", "--country", "1", "--", "-y"}, top.path());
  // Status 1 shows that the run went on past the bad line; a run stopped by a structure fault ends
  // with 2, as in the next test.
  ASSERT_EQ(check.status, 1) << check.out << check.err;
  const std::string dir = top.file(working_directory(check.out));
  const RunResult r = run_vora({"show", "5", "--json"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const Json doc = parse_json(r.out);
  const RunResult schema = schema_faults(top, "vora-show.schema.json", {r.out});
  EXPECT_EQ(schema.status, 0) << schema.err;
  std::string wrong = r.out;
  // The document is spoilt on purpose to show that the schema refuses an unknown kind. 17 is the
  // length of "illegal-character"; if the word were absent, find would give npos and replace would
  // throw.
  wrong.replace(wrong.find("illegal-character"), 17, "illegal-byte");
  const RunResult refused = schema_faults(top, "vora-show.schema.json", {wrong});
  EXPECT_EQ(refused.status, 1) << refused.err;
  ASSERT_EQ(doc["structure"].items.size(), 1u) << r.out;
  EXPECT_EQ(doc["structure"].items[0]["kind"].text, "illegal-character");
  EXPECT_EQ(doc["structure"].items[0]["position"].value, 9);
  EXPECT_EQ(doc["structure"].items[0]["field_no"].value, 2);
  const RunResult text = run_vora({"show", "5"}, dir);
  EXPECT_NE(text.out.find("Data structure error: "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("at position 9 (byte E9), in field 2 INSTID"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  Fix: "), std::string::npos) << text.out;
}

// The line a run stopped on shows its fault, although a stopped run has no
// record view; the lines after it were not validated.
TEST(ShowStructure, TheLineTheRunStoppedOn) {
  ScratchDir top;
  const std::vector<std::string> lines = split_lines(generated("contract", 20, 0, 1));
  std::string data;
  for (size_t k = 0; k < lines.size(); ++k)
    data += (k == 6 ? std::string() : lines[k]) + "\n";
  top.write("r.csv", data);
  const RunResult check = run_vora({"check", "r.csv", "--country", "1"}, top.path());
  ASSERT_EQ(check.status, 2) << check.out << check.err;
  const std::string dir = top.file(working_directory(check.out));
  const RunResult r = run_vora({"show", "7", "--json"}, dir);
  // Show succeeds here although the check itself ended with 2.
  ASSERT_EQ(r.status, 0) << r.err;
  const Json doc = parse_json(r.out);
  const RunResult schema = schema_faults(top, "vora-show.schema.json", {r.out});
  EXPECT_EQ(schema.status, 0) << schema.err;
  ASSERT_EQ(doc["structure"].items.size(), 1u) << r.out;
  EXPECT_EQ(doc["structure"].items[0]["kind"].text, "empty-line");
  EXPECT_TRUE(doc["fields"].items.empty());
  const RunResult text = run_vora({"show", "7"}, dir);
  // The structure fault is counted apart from the rule results, so both counts stay at 0.
  EXPECT_NE(text.out.find("Line 7 of r.csv (81047): 0 errors, 0 warnings, a data structure error"),
            std::string::npos)
      << text.out;
  const RunResult after = run_vora({"show", "8"}, dir);
  EXPECT_EQ(after.status, 2);
  EXPECT_NE(after.err.find("line 8 was not validated: the run stopped at line 7"),
            std::string::npos)
      << after.err;
}

TEST(ShowRefuses, NoRunAnOutOfRangeLineAndAChangedDataFile) {
  ScratchDir top;
  top.write("r.csv", generated("contract", 30, 10, 1));
  // No check has run yet in this directory, so show finds nothing to read.
  const RunResult none = run_vora({"show", "1"}, top.path());
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no information file"), std::string::npos) << none.err;
  const RunResult check = run_vora({"check", "r.csv", "--country", "1"}, top.path());
  ASSERT_EQ(check.status, 1) << check.out << check.err;
  // The name stays relative here, unlike in the tests above, because the commands run from the top
  // directory and pass it as an argument.
  const std::string dir = working_directory(check.out);
  // Each text is a part of the message expected on standard error. 31 is one past the 30 generated
  // lines, and 0 is refused with the same words as a value that is no number.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } lines[] = {
      {{"show", "31", dir}, "r.csv has 30 lines, not 31"},
      {{"show", "0", dir}, "LINE is a line number from 1"},
      {{"show", "x", dir}, "LINE is a line number from 1"},
      {{"show"}, "no line given"},
      {{"show", "1", dir, "--program", "81046"}, "81046"},
  };
  for (const auto &l : lines) {
    const RunResult r = run_vora(l.args, top.path());
    EXPECT_EQ(r.status, 2) << l.says;
    EXPECT_NE(r.err.find(l.says), std::string::npos) << r.err;
  }
  // The data file changed since the run: no record is shown.
  std::string changed = top.read(dir + "/r.csv");
  // Index 6 is the first byte after "81047,". A 1 becomes 2 and anything else becomes 1, so the
  // byte always differs while the file's length and line ends stay the same.
  changed[6] = changed[6] == '1' ? '2' : '1';
  top.write(dir + "/r.csv", changed);
  const RunResult after = run_vora({"show", "1", dir}, top.path());
  EXPECT_EQ(after.status, 2);
  EXPECT_NE(after.err.find("cannot be shown"), std::string::npos) << after.err;
}

} // namespace
} // namespace check_test
