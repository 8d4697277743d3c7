// docs_test.cpp - the manual pages: groff formats them without a warning,
// and the pages of the two programs describe every switch that the program's
// usage text lists, with the unlisted ones in a section of their own.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

// The full path of a program found on PATH, or the empty text.
std::string find_in_path(const std::string &name) {
  // An unset PATH falls back to the two standard directories, so the search still works in a bare
  // environment.
  const char *path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The bound includes dirs.size(), so an empty last entry is looked at too. With "/usr/bin:/bin"
  // the colon is at 8, the second round runs from 9 to 13, and start becomes 14, which ends the
  // loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

class ManualPage : public ::testing::TestWithParam<const char *> {};

TEST_P(ManualPage, FormatsWithoutWarnings) {
  const std::string groff = find_in_path("groff");
  if (groff.empty())
    GTEST_SKIP() << "groff is not installed";
  ScratchDir dir;
  // -z suppresses the formatted output and -ww turns on all warnings. groff can warn and still
  // exit with 0, so the empty standard error below is the check that counts.
  RunResult r = run_program(
      groff, {"-man", "-ww", "-z", source_path(std::string("docs/") + GetParam())}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage,
                         ::testing::Values("81047.1", "81046.1", "vora.1", "vora-init.1",
                                           "vora-inspect.1", "vora-fix.1", "vora-control.1",
                                           "vora-catalogue.1", "vora-gen.1", "vora-report.1",
                                           "vora-batch.1", "vora-crosscheck.1", "vora-check.1",
                                           "vora-explain.1", "vora-show.1"),
                         [](const auto &info) {
                           // A googletest parameter name may hold only letters, digits and
                           // underscores, so "vora-init.1" becomes "vora_init_1".
                           std::string name = info.param;
                           for (char &c : name)
                             if (c == '.' || c == '-')
                               c = '_';
                           return name;
                         });

// Whether page has an item line for switch (".B \-x" or ".BI \-e n") in
// [from, to).
bool has_item(const std::string &page, const std::string &sw, size_t from, size_t to) {
  // The leading line feed ties the match to the start of a line, so a switch mentioned in running
  // text does not count as an item.
  for (const char *macro : {"\n.B \\-", "\n.BI \\-"}) {
    const std::string item = macro + sw;
    for (size_t at = page.find(item, from); at != std::string::npos && at < to;
         at = page.find(item, at + 1)) {
      // The name must end where the match ends: without this test, "t" would be found in an item
      // for "tt". A match at the very end of the page counts as ended. After a longer name the
      // search goes on, since the exact item may follow.
      const char next = at + item.size() < page.size() ? page[at + item.size()] : '\n';
      if (next == '\n' || next == ' ')
        return true;
    }
  }
  return false;
}

class ProgramPage : public ::testing::TestWithParam<const char *> {};

TEST_P(ProgramPage, DocumentsEverySwitch) {
  const std::string code = GetParam();
  const std::string page = read_text(source_path("docs/" + code + ".1"));
  const size_t listed = page.find("\n.SH SWITCHES\n");
  const size_t unlisted = page.find("\n.SH UNDOCUMENTED SWITCHES\n");
  ASSERT_NE(listed, std::string::npos);
  ASSERT_NE(unlisted, std::string::npos);
  // Starting one past the heading keeps the search from finding the same heading again. If no
  // section follows, after is npos and has_item reads to the end of the page.
  const size_t after = page.find("\n.SH ", unlisted + 1);

  // The usage text lists the documented switches as "\t-x..." lines.
  ScratchDir dir;
  RunResult usage = run_program(code, {}, dir.path());
  std::vector<std::string> switches;
  for (const std::string &line : split_lines(usage.err)) {
    if (line.size() < 3 || line[0] != '\t' || line[1] != '-')
      continue;
    // A switch name is one letter, and what follows it is its argument, except that names starting
    // with t take all their letters. So "-tc" gives "tc", while "-en" gives "e".
    size_t end = 2;
    while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])) &&
           (end == 2 || line[2] == 't'))
      ++end;
    switches.push_back(line.substr(2, end - 2));
  }
  // Guards against a changed usage layout: if no line were recognised, the loop below would pass
  // without checking anything.
  ASSERT_GE(switches.size(), 10u) << usage.err;
  for (const std::string &sw : switches)
    EXPECT_TRUE(has_item(page, sw, listed, unlisted)) << code << ": -" << sw;

  // This list is kept by hand because the usage text cannot supply it; a further unlisted switch
  // is checked only once it is added here.
  for (const std::string sw : {"a", "c", "d", "f", "l", "o", "s", "tt", "z", "g5", "g6"})
    EXPECT_TRUE(has_item(page, sw, unlisted, after)) << code << ": undocumented -" << sw;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramPage, ::testing::Values("81047", "81046"));

// The subcommands that `vora help` lists.
std::vector<std::string> vora_subcommands() {
  ScratchDir dir;
  std::vector<std::string> names;
  bool in_list = false;
  // Names are read from column 3 up to the next blank, starting after the heading line and
  // stopping at the first empty line. A change to that layout of the help text yields wrong names
  // or none.
  for (const std::string &line : split_lines(run_vora({"help"}, dir.path()).out)) {
    if (line == "The commands:")
      in_list = true;
    else if (in_list && line.empty())
      break;
    else if (in_list)
      names.push_back(line.substr(3, line.find(' ', 3) - 3));
  }
  return names;
}

// vora(1) has an item for every subcommand and points to its page.
TEST(VoraPages, TheMainPageNamesEverySubcommand) {
  const std::string page = read_text(source_path("docs/vora.1"));
  const size_t commands = page.find("\n.SH COMMANDS\n");
  ASSERT_NE(commands, std::string::npos);
  const size_t after = page.find("\n.SH ", commands + 1);
  const std::vector<std::string> names = vora_subcommands();
  ASSERT_GE(names.size(), 5u);
  for (const std::string &name : names) {
    // The item must be a .TP line followed by a .B line holding the name alone, so a longer name
    // with the same beginning does not match. The reference to the page, checked next, may stand
    // anywhere after the COMMANDS heading.
    const size_t item = page.find("\n.TP\n.B " + name + "\n", commands);
    EXPECT_TRUE(item != std::string::npos && item < after) << name;
    EXPECT_NE(page.find(".BR vora\\-" + name + " (1)", commands), std::string::npos) << name;
  }
}

// Each subcommand has its page, whose OPTIONS section has an item for
// every option that the subcommand's --help lists.
TEST(VoraPages, EachSubcommandPageDocumentsItsOptions) {
  ScratchDir dir;
  // An empty list of subcommands would let this test pass unnoticed;
  // TheMainPageNamesEverySubcommand is the one that demands at least five.
  for (const std::string &name : vora_subcommands()) {
    const std::string page = read_text(source_path("docs/vora-" + name + ".1"));
    ASSERT_FALSE(page.empty()) << "docs/vora-" << name << ".1";
    EXPECT_NE(page.find("\n.B vora " + name), std::string::npos) << name << ": synopsis";
    const size_t options = page.find("\n.SH OPTIONS\n");
    ASSERT_NE(options, std::string::npos) << name;
    const size_t after = page.find("\n.SH ", options + 1);
    const std::string help = run_vora({name, "--help"}, dir.path()).out;
    std::vector<std::string> listed;
    for (const std::string &line : split_lines(help)) {
      if (line.rfind("  --", 0) != 0)
        continue;
      // The page writes each hyphen of the name as \-.
      std::string option;
      // Cuts the name out of a help line: the two blanks and two hyphens are skipped, and a blank
      // or "=" ends it. "  --staff-from FILE" becomes "staff\-from".
      for (char c : line.substr(4, line.find_first_of(" =", 4) - 4))
        option += c == '-' ? std::string("\\-") : std::string(1, c);
      listed.push_back(option);
    }
    // Only inspect may list no options. For the others an empty list means that the help lines
    // were not recognised.
    EXPECT_FALSE(listed.empty() && name != "inspect") << name << ": no options in --help";
    for (const std::string &option : listed) {
      bool found = false;
      for (const char *macro : {"\n.B \\-\\-", "\n.BI \\-\\-", "\n.BR \\-\\-"}) {
        const std::string item = macro + option;
        const size_t at = page.find(item, options);
        // A miss, or a match that ends the page, gives NUL, which none of the accepted followers
        // equals. The comma is accepted for items that name an option together with another form.
        const char next = at == std::string::npos || at + item.size() >= page.size()
                              ? '\0'
                              : page[at + item.size()];
        found = found || (at < after && (next == ' ' || next == '\n' || next == ','));
      }
      EXPECT_TRUE(found) << "docs/vora-" << name << ".1: --" << option;
    }
  }
}

} // namespace
} // namespace vora_test
