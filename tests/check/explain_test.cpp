// explain_test.cpp - `vora explain` against the kit's rule lists and
// catalogues, read independently: a rule of each kind (a list rule, a rule
// across fields, a country rule) of both programs; every rule's country
// switches against the switches its long message names; every field with
// valid entries has its one list rule; the files of a working directory
// before the kit's.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "check_support.h"

namespace check_test {
namespace {

using vora_test::build_path;
using vora_test::read_rule_list;
using vora_test::read_text;
using vora_test::RuleListLine;
using vora_test::run_vora;
using vora_test::source_path;

// The short messages of a catalogue, as `vora catalogue dump` prints them.
std::map<uint32_t, std::string> catalogue_messages(const std::string &code) {
  ScratchDir dir;
  const RunResult r =
      run_vora({"catalogue", "dump", build_path("kit/" + code + ".bin")}, dir.path());
  std::map<uint32_t, std::string> out;
  const std::vector<std::string> lines = vora_test::split_lines(r.out);
  for (size_t k = 1; k < lines.size(); ++k) {
    const size_t space = lines[k].find(' ');
    out[static_cast<uint32_t>(std::stoul(lines[k].substr(0, space)))] = lines[k].substr(space + 1);
  }
  return out;
}

// The codes of each field in a valid-entries file (FIELD,Code,Description).
std::map<std::string, std::vector<std::string>> valid_codes(const std::string &path) {
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string &line : vora_test::split_lines(read_text(path))) {
    const size_t a = line.find(','), b = line.find(',', a + 1);
    out[line.substr(0, a)].push_back(line.substr(a + 1, b - a - 1));
  }
  return out;
}

// The country switches -g1 to -g4 that a text names.
std::set<std::string> switches_named(const std::string &text) {
  std::set<std::string> out;
  for (size_t at = text.find("-g"); at != std::string::npos; at = text.find("-g", at + 2)) {
    if (at + 2 < text.size() && text[at + 2] >= '1' && text[at + 2] <= '4')
      out.insert(text.substr(at, 3));
  }
  return out;
}

std::string explained_text(const std::string &rule, const std::string &dir) {
  const RunResult r = run_vora({"explain", rule, "--json"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

Json explained(const std::string &rule, const std::string &dir) {
  return parse_json(explained_text(rule, dir));
}

enum class Kind { list, cross_field, country };

struct ExplainCase {
  const char *name;
  const char *code;
  int rule;
  Kind kind;
  const char *reads; // a field the rule's field reads, or ""
};

void PrintTo(const ExplainCase &c, std::ostream *out) {
  *out << c.name;
}

class ExplainRule : public ::testing::TestWithParam<ExplainCase> {};

TEST_P(ExplainRule, AgreesWithTheRuleListAndTheCatalogue) {
  const ExplainCase &c = GetParam();
  ScratchDir dir;
  const std::string code = c.code;
  const Json doc = explained(std::to_string(c.rule), dir.path());
  RuleListLine listed;
  for (const RuleListLine &l : read_rule_list(source_path("kit/" + code + "rl.csv"))) {
    if (l.rule == static_cast<uint32_t>(c.rule))
      listed = l;
  }
  ASSERT_EQ(listed.rule, static_cast<uint32_t>(c.rule));
  EXPECT_EQ(doc["program"].text, code);
  EXPECT_EQ(doc["rule"].value, c.rule);
  EXPECT_EQ(doc["field"].text, listed.field);
  EXPECT_EQ(doc["severity"].value, std::stoi(listed.severity));
  EXPECT_EQ(doc["long"].text, listed.long_message);
  EXPECT_EQ(doc["short"].text, catalogue_messages(code).at(static_cast<uint32_t>(c.rule)));
  EXPECT_EQ(doc["short"].text, listed.short_message);

  std::set<std::string> switches;
  for (const Json &s : doc["country"]["switches"].items)
    switches.insert(s.text);
  std::set<std::string> reads;
  for (const Json &f : doc["reads"].items)
    reads.insert(f["field"].text);
  switch (c.kind) {
  case Kind::list: {
    const auto codes = valid_codes(source_path("kit/" + code + "va.csv"));
    ASSERT_TRUE(codes.count(listed.field)) << listed.field;
    EXPECT_EQ(doc["codes"]["source"].text, "valid-entries");
    std::vector<std::string> got;
    for (const Json &v : doc["codes"]["values"].items)
      got.push_back(v.text);
    EXPECT_EQ(got, codes.at(listed.field));
    EXPECT_EQ(doc["codes"]["count"].value, static_cast<double>(got.size()));
    break;
  }
  case Kind::cross_field:
    EXPECT_EQ(doc["codes"].kind, Json::null);
    EXPECT_TRUE(switches.empty());
    break;
  case Kind::country:
    EXPECT_FALSE(switches.empty());
    EXPECT_EQ(switches, switches_named(listed.long_message));
    break;
  }
  if (*c.reads != '\0') {
    EXPECT_TRUE(reads.count(c.reads)) << c.reads;
  }
  EXPECT_FALSE(reads.count(listed.field)) << "a field does not read itself";

  // The text says the same.
  const RunResult text = run_vora({"explain", std::to_string(c.rule)}, dir.path());
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("Rule " + std::to_string(c.rule) + " of " + code), std::string::npos);
  EXPECT_NE(text.out.find("  Short     " + listed.short_message + "\n"), std::string::npos)
      << text.out;
  for (const std::string &s : switches)
    EXPECT_NE(text.out.find(s), std::string::npos) << text.out;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ExplainRule,
    ::testing::Values(ExplainCase{"ContractList", "81047", 24960, Kind::list, "TERMS"},
                      ExplainCase{"ContractCrossField", "81047", 24968, Kind::cross_field, "SOBS"},
                      ExplainCase{"ContractCountry", "81047", 24961, Kind::country, "ACT1"},
                      ExplainCase{"ContractCountryOff", "81047", 24938, Kind::country, "TERMS"},
                      ExplainCase{"PersonList", "81046", 24349, Kind::list, ""},
                      ExplainCase{"PersonCrossField", "81046", 24354, Kind::cross_field, "NATID2"},
                      ExplainCase{"PersonCountry", "81046", 24357, Kind::country, "NATID1"}),
    [](const auto &info) { return std::string(info.param.name); });

// Every rule of both rule lists: the country switches explain gives are
// those its long message names, each field that has valid entries has
// exactly one list rule, which lists its codes, and every document follows
// docs/vora-explain.schema.json.
TEST(ExplainEveryRule, CountriesAndListsAgreeWithTheKit) {
  ScratchDir dir;
  std::vector<std::string> documents;
  for (const std::string code : {"81047", "81046"}) {
    const auto codes = valid_codes(source_path("kit/" + code + "va.csv"));
    std::map<std::string, int> list_rules;
    for (const RuleListLine &l : read_rule_list(source_path("kit/" + code + "rl.csv"))) {
      documents.push_back(explained_text(std::to_string(l.rule), dir.path()));
      const Json doc = parse_json(documents.back());
      std::set<std::string> switches;
      for (const Json &s : doc["country"]["switches"].items)
        switches.insert(s.text);
      EXPECT_EQ(switches, switches_named(l.long_message)) << code << " rule " << l.rule;
      EXPECT_EQ(switches.empty(), doc["country"]["sense"].text == "none") << l.rule;
      if (doc["codes"].kind != Json::null && doc["codes"]["source"].text == "valid-entries") {
        ++list_rules[l.field];
        EXPECT_EQ(doc["codes"]["count"].value,
                  static_cast<double>(codes.count(l.field) ? codes.at(l.field).size() : 0))
            << l.rule;
      }
    }
    for (const auto &[field, list] : codes)
      EXPECT_EQ(list_rules[field], 1) << code << " " << field;
    EXPECT_EQ(list_rules.size(), codes.size()) << code;
  }
  // A working directory whose rule list lacks a rule: its long message is
  // null.
  ScratchDir bare;
  vora_test::lay_out_kit(bare, "81047");
  std::string list = read_text(bare.file("81047rl.csv"));
  const size_t rule = list.find("24960");
  ASSERT_NE(rule, std::string::npos);
  list.erase(list.rfind('\n', rule) + 1, list.find('\n', rule) - list.rfind('\n', rule));
  bare.write("81047rl.csv", list);
  documents.push_back(explained_text("24960", bare.path()));
  const Json unlisted = parse_json(documents.back());
  EXPECT_EQ(unlisted["long"].kind, Json::null) << documents.back();

  const RunResult r = schema_faults(dir, "vora-explain.schema.json", documents);
  EXPECT_EQ(r.status, 0) << r.err;
  // The schema is not one that takes anything.
  std::string wrong = documents.front();
  const size_t level = wrong.find("\"level\":\"");
  ASSERT_NE(level, std::string::npos);
  wrong.insert(level + 9, "fatal-");
  const RunResult refused = schema_faults(dir, "vora-explain.schema.json", {wrong});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("fatal-"), std::string::npos) << refused.err;
}

// In a working directory, explain reads the directory's own rule list and
// valid entries, as a run there would.
TEST(ExplainWorkingDirectory, ReadsTheDirectorysFiles) {
  ScratchDir dir;
  vora_test::lay_out_kit(dir, "81047");
  std::string list = read_text(dir.file("81047rl.csv"));
  const std::string before = "TCHWLH is not one of the codes";
  list.replace(list.find(before), before.size(), "Our own words: TCHWLH is not one of the codes");
  dir.write("81047rl.csv", list);
  dir.write("81047va.csv", "TCHWLH,1,Yes\nTCHWLH,X,Not applicable\n");
  const Json doc = explained("24960", dir.path());
  EXPECT_EQ(doc["long"].text.rfind("Our own words: ", 0), 0u) << doc["long"].text;
  ASSERT_EQ(doc["codes"]["values"].items.size(), 2u);
  EXPECT_EQ(doc["codes"]["values"].items[1].text, "X");
  EXPECT_EQ(doc["rule_list"].text, "81047rl.csv");
  const RunResult text = run_vora({"explain", "24960"}, dir.path());
  EXPECT_NE(text.out.find("  Codes     2 valid codes of TCHWLH in 81047va.csv:\n            1 X\n"),
            std::string::npos)
      << text.out;
}

// A list rule gives its codes by name, by count when there are many, and
// says so when the valid-entries file has none for the field.
TEST(ExplainWorkingDirectory, ListsFewCodesCountsManyAndNamesNone) {
  std::string many;
  for (int k = 0; k < 41; ++k)
    many += "TCHWLH,C" + std::to_string(k) + ",Code\n";
  const struct {
    std::string entries;
    std::string says;
  } cases[] = {
      {"TCHWLH,1,Yes\nGRADE,01,Grade\nTCHWLH,X,No\n",
       "  Codes     2 valid codes of TCHWLH in 81047va.csv:\n            1 X\n"},
      {many, "  Codes     41 valid codes of TCHWLH in 81047va.csv\n"},
      {"GRADE,01,Grade\n",
       "  Codes     no valid codes of TCHWLH in 81047va.csv: every value breaks the rule\n"},
  };
  for (const auto &c : cases) {
    ScratchDir dir;
    vora_test::lay_out_kit(dir, "81047");
    dir.write("81047va.csv", c.entries);
    const RunResult r = run_vora({"explain", "24960"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

TEST(ExplainRefuses, UnknownRulesAndBadLines) {
  ScratchDir dir;
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"explain", "12345"}, "12345 is not a rule of 81047 or 81046"},
      {{"explain", "24961", "--record", "person"}, "24961 is not a rule of 81046"},
      {{"explain"}, "no rule given"},
      {{"explain", "R24961"}, "RULE is a rule number"},
      {{"explain", "24961", "24962"}, "one rule at a time"},
      {{"explain", "24961", "--record", "staff"}, "--record needs contract or person"},
  };
  for (const auto &c : cases) {
    const RunResult r = run_vora(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

} // namespace
} // namespace check_test
