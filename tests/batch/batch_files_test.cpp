// batch_files_test.cpp - the pieces of a batch that hold no run: the
// country list, the run stamp and whether a return changed, and the names
// and links of the index's run pages.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "batch_files.h"
#include "index_page.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace vora_batch;

// One row of the table for parse_country_list. Of the last two fields only one is read: problem
// when ok is false, expected when ok is true.
struct CountryCase {
  const char *text;
  bool ok;
  const char *problem;  // part of the message when not ok
  CountryList expected; // when ok
};

class CountryListTest : public ::testing::TestWithParam<CountryCase> {};

// The ASSERT ends a case whose verdict is wrong, so the list or the message is compared only after
// the parser has accepted or refused the text as foreseen.
TEST_P(CountryListTest, ReadsOrNamesTheLine) {
  const CountryCase &c = GetParam();
  CountryList got;
  std::string problem;
  ASSERT_EQ(parse_country_list(c.text, got, problem), c.ok) << problem;
  if (c.ok)
    EXPECT_EQ(got, c.expected);
  else
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CountryListTest,
    ::testing::Values(
        CountryCase{"1010,1\n1002,Wales\r\n1003, \"northern IRELAND\" \n",
                    true,
                    "",
                    {{"1010", 1}, {"1002", 3}, {"1003", 4}}},
        CountryCase{
            "institution,country\n1010,scotland\n\n1010,England\n", true, "", {{"1010", 1}}},
        CountryCase{"\"1024\",2", true, "", {{"1024", 2}}}, CountryCase{"", true, "", {}},
        CountryCase{"1010,1\n1002,5\n", false, "line 2", {}},
        CountryCase{"heading\n1002\n", false, "line 2", {}},
        CountryCase{"1010,1\n,2\n", false, "line 2", {}},
        CountryCase{"1010,1\n1002,Englandshire\n", false, "line 2", {}}));

TEST(RunStamp, ItsTextReadsBackAndOtherTextIsRefused) {
  RunStamp s;
  s.source = "in/r 1.csv";
  s.size = 742119;
  // Nineteen digits, more than a double holds exactly, so a reader that went through floating
  // point would fail the comparison below.
  s.mtime_ns = 1798251199587103169;
  // The top bit is set, so the value fits only an unsigned 64-bit integer.
  s.checksum = 0xb60ac19c2e9fc298ULL;
  s.command = "81047 r1.csv -x -g1 -e0";
  RunStamp back;
  ASSERT_TRUE(parse_stamp(stamp_text(s), back));
  EXPECT_EQ(back.source, s.source);
  EXPECT_EQ(back.size, s.size);
  EXPECT_EQ(back.mtime_ns, s.mtime_ns);
  EXPECT_EQ(back.checksum, s.checksum);
  EXPECT_EQ(back.command, s.command);
  // Refused are an empty text, one with fields absent, one whose size is no number, and one with
  // all five fields and a further line.
  for (const char *bad : {"", "source=a\n", "size=x\nsource=a\nmtime_ns=1\nchecksum=1\ncommand=c\n",
                          "source=a\nsize=1\nmtime_ns=1\nchecksum=1\ncommand=c\nmore=1\n"}) {
    RunStamp r;
    EXPECT_FALSE(parse_stamp(bad, r)) << bad;
  }
}

// The stamp in last is taken once, from the first contents, and each later check compares the file
// with it, not with the step before.
TEST(RunStamp, AReturnChangesByItsBytesNotByItsTime) {
  vora_test::ScratchDir dir;
  dir.write("r.csv", "81047,1010,a\n81047,1010,b\n");
  const std::string path = dir.file("r.csv");
  RunStamp last;
  ASSERT_TRUE(file_facts(path, last.size, last.mtime_ns));
  ASSERT_TRUE(file_checksum(path, last.checksum));
  RunStamp now;
  EXPECT_TRUE(unchanged_since(last, path, now));

  // Touched: the same bytes, so unchanged, with the new time in now.
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(3));
  EXPECT_TRUE(unchanged_since(last, path, now));
  EXPECT_NE(now.mtime_ns, last.mtime_ns);

  // One byte other, the size the same: changed.
  dir.write("r.csv", "81047,1010,a\n81047,1010,c\n");
  EXPECT_FALSE(unchanged_since(last, path, now));
  EXPECT_NE(now.checksum, last.checksum);
  // Two bytes swapped across an eight-byte step: changed too.
  dir.write("r.csv", "81047,1010,b\n81047,1010,a\n");
  // The size and the set of bytes equal the first contents; only the places of a and b differ. A
  // checksum that merely added up bytes would miss this.
  EXPECT_FALSE(unchanged_since(last, path, now));
  // Gone: changed.
  fs::remove(path);
  EXPECT_FALSE(unchanged_since(last, path, now));
}

struct LinkCase {
  const char *name;
  const char *link;
};

class RelativeLinkTest : public ::testing::TestWithParam<LinkCase> {};

// The leading "./" keeps a browser from reading the text before a colon as a URL scheme.
TEST_P(RelativeLinkTest, OpensTheFileOfItsOwnName) {
  EXPECT_EQ(vora_report::relative_link(GetParam().name), GetParam().link);
}

// Escaping works on bytes: a lone 0xE9 becomes %E9. A slash becomes %2F, so the name stays one
// path segment, and a percent sign becomes %25, so it is not decoded as an escape.
INSTANTIATE_TEST_SUITE_P(Names, RelativeLinkTest,
                         ::testing::Values(LinkCase{"1010-81047.html", "./1010-81047.html"},
                                           LinkCase{"batch#1.html", "./batch%231.html"},
                                           LinkCase{"run:2024.html", "./run%3A2024.html"},
                                           LinkCase{"javascript:alert(1).html",
                                                    "./javascript%3Aalert%281%29.html"},
                                           LinkCase{"a b/../c?.html", "./a%20b%2F..%2Fc%3F.html"},
                                           LinkCase{"\xe9t\xe9.html", "./%E9t%E9.html"},
                                           LinkCase{"100%.html", "./100%25.html"}));

// The calls share taken and depend on their order: the second 1010 with 81047 gets -2, the third
// -3. In "../x" both dots and the slash each turn into an underscore, and empty parts become
// "unknown" and "run".
TEST(RunPageName, IsPlainAndOnePerRun) {
  std::set<std::string> taken;
  EXPECT_EQ(vora_report::run_page_name("1010", "81047", taken), "1010-81047.html");
  EXPECT_EQ(vora_report::run_page_name("1010", "81046", taken), "1010-81046.html");
  EXPECT_EQ(vora_report::run_page_name("1010", "81047", taken), "1010-81047-2.html");
  EXPECT_EQ(vora_report::run_page_name("1010", "81047", taken), "1010-81047-3.html");
  EXPECT_EQ(vora_report::run_page_name("../x", "81047", taken), "___x-81047.html");
  EXPECT_EQ(vora_report::run_page_name("", "", taken), "unknown-run.html");
}

// The argument is a mask in which bit n stands for country n: bits 1 and 3 give 10, England and
// Wales.
TEST(CountryWords, NamesEachSwitchedCountry) {
  EXPECT_EQ(vora_report::countries_in_words(0), "none");
  EXPECT_EQ(vora_report::countries_in_words(1u << 1), "England");
  EXPECT_EQ(vora_report::countries_in_words(1u << 4), "Northern Ireland");
  EXPECT_EQ(vora_report::countries_in_words((1u << 1) | (1u << 3)), "England and Wales");
  EXPECT_EQ(vora_report::countries_in_words((1u << 1) | (1u << 2) | (1u << 3)),
            "England, Scotland and Wales");
}

} // namespace
