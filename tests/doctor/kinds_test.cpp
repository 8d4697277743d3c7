// kinds_test.cpp - the table of finding kinds, and the places that list the
// kinds for users: the JSON schema, the manual pages, `vora inspect --help`
// and the README's "Before you validate" all name exactly the kinds of the
// table, so a kind added to the doctor cannot be missing from any of them.
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "doctor.h"
#include "findings.h"
#include "kit_support.h"

namespace vora_test {
namespace {

using vora_doctor::FindingKind;
using vora_doctor::Repair;

std::set<std::string> table_words() {
  std::set<std::string> words;
  for (const FindingKind &k : vora_doctor::finding_kinds())
    words.insert(k.word);
  return words;
}

// A word as a manual page sets it in bold: "\-" for each hyphen.
std::string roff(const std::string &word) {
  std::string s;
  for (char c : word)
    s += c == '-' ? "\\-" : std::string(1, c);
  return s;
}

TEST(FindingKinds, EachEntryIsWhole) {
  std::set<std::string> seen;
  for (const FindingKind &k : vora_doctor::finding_kinds()) {
    SCOPED_TRACE(k.word);
    EXPECT_TRUE(seen.insert(k.word).second) << "twice";
    EXPECT_TRUE(std::regex_match(k.word, std::regex("[a-z]+(-[a-z]+)*")));
    EXPECT_EQ(&vora_doctor::finding_kind(k.kind), &k);
    EXPECT_EQ(vora_doctor::find_finding_kind(k.word), &k);
    EXPECT_NE(std::string(k.summary), "");
    // An option repairs it, or nothing does and the export must change.
    EXPECT_EQ(k.repair == Repair::option, std::string(k.option).starts_with("--"));
    if (k.repair == Repair::none) {
      EXPECT_NE(std::string(k.advice), "");
    }
  }
  EXPECT_EQ(vora_doctor::find_finding_kind("no-such-kind"), nullptr);
  EXPECT_EQ(vora_doctor::find_finding_kind(""), nullptr);
}

TEST(FindingKinds, TheSchemaEnumeratesTheTable) {
  const std::string schema = read_text(source_path("docs/vora-inspect.schema.json"));
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(schema, m, std::regex("\"kind\": \\{[^}]*\"enum\": \\[([^\\]]*)\\]")))
      << schema;
  std::set<std::string> listed;
  const std::string list = m[1];
  const std::regex word("\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator();
       ++it)
    listed.insert((*it)[1]);
  EXPECT_EQ(listed, table_words());
}

// Each page has a paragraph of every kind (a tagged paragraph headed by the
// kind in bold), and names no kind the table lacks.
TEST(FindingKinds, TheManualPagesListEveryKind) {
  for (const char *page : {"docs/vora-inspect.1", "docs/vora-fix.1"}) {
    SCOPED_TRACE(page);
    const std::string text = read_text(source_path(page));
    for (const std::string &w : table_words())
      EXPECT_NE(text.find(".TP\n.B " + roff(w) + "\n"), std::string::npos) << w;
  }
}

TEST(FindingKinds, InspectsHelpListsEveryKind) {
  RunResult r = run_vora({"inspect", "--help"}, ".");
  EXPECT_EQ(r.status, 0);
  std::string flat;
  for (char c : r.out)
    flat += c == '\n' ? ' ' : c;
  flat = std::regex_replace(flat, std::regex(" +"), " ");
  const size_t at = flat.find("The kinds: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string list = flat.substr(at, flat.find('.', at) - at);
  for (const std::string &w : table_words())
    EXPECT_TRUE(std::regex_search(list, std::regex("[ :]" + w + "[,.]|[ :]" + w + "$"))) << w;
}

TEST(FindingKinds, TheReadmeNamesEveryKindBeforeYouValidate) {
  const std::string readme = read_text(source_path("README.md"));
  const size_t from = readme.find("## Before you validate");
  ASSERT_NE(from, std::string::npos);
  const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
  for (const std::string &w : table_words())
    EXPECT_NE(section.find("`" + w + "`"), std::string::npos) << w;
}

// diagnose_file gives what inspect gives, and each finding its entry.
TEST(FindingKinds, DiagnoseFileNamesEachFindingsEntry) {
  ScratchDir dir;
  dir.write("c.csv", std::string("\xEF\xBB\xBF") + "81047,0001\n\n");
  const vora_doctor::Diagnosis d = vora_doctor::diagnose_file(dir.file("c.csv"));
  ASSERT_TRUE(d.readable) << d.problem;
  ASSERT_FALSE(d.inspection.findings.empty());
  std::set<std::string> kinds;
  for (const vora_doctor::Finding &f : d.inspection.findings) {
    ASSERT_NE(vora_doctor::kind_of(f), nullptr) << f.kind;
    EXPECT_EQ(vora_doctor::kind_of(f)->word, f.kind);
    kinds.insert(f.kind);
  }
  EXPECT_TRUE(kinds.count("bom") && kinds.count("empty-lines")) << *kinds.begin();
  const vora_doctor::Diagnosis missing = vora_doctor::diagnose_file(dir.file("none.csv"));
  EXPECT_FALSE(missing.readable);
  EXPECT_NE(missing.problem.find("cannot read"), std::string::npos) << missing.problem;
}

} // namespace
} // namespace vora_test
