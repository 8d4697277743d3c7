// rule_list_test.cpp - a rule list's line split as the programs read it:
// the leading rule number, the five columns at the first four commas, the
// long message dropped of its quotes by place, and the lines that the
// reader cuts at 1023 characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "vora/rule_list.h"

namespace {

struct SplitCase {
  std::string_view line;
  bool cut;
  bool numbered;
  uint64_t rule;
  int columns;
  std::string_view field;  // column 2
  std::string_view short_; // column 4
  std::string_view long_message;
};

constexpr SplitCase kSplitCases[] = {
    {"24943,STAFFID,99,Bad code,\"The code is bad.\"", false, true, 24943, 5, "STAFFID", "Bad code",
     "The code is bad."},
    {" \t24943,F,1,S,\"L\"", false, true, 24943, 5, "F", "S", "L"},  // blanks before the number
    {"24943,F,1,S,\"a,b\"", false, true, 24943, 5, "F", "S", "a,b"}, // commas in the fifth column
    {"24943,F,1,S,\"\"", false, true, 24943, 5, "F", "S", ""},
    {"24943,F,1,S,\"", false, true, 24943, 5, "F", "S", ""},
    {"24943,F,1,S,", false, true, 24943, 5, "F", "S", ""},
    {"24943,F,1,S,\"abc", true, true, 24943, 5, "F", "S", "abc"},  // cut: runs to the cut
    {"24943,F,1,S,xabcx", false, true, 24943, 5, "F", "S", "abc"}, // the quotes go by place
    {"24943,F,1,S", false, true, 24943, 4, "F", "S", ""},          // no fifth column
    {"24943,F", false, true, 24943, 2, "F", "", ""},
    {"24943", false, true, 24943, 1, "", "", ""},
    {"+24943,F,1,S,\"L\"", false, false, 0, 5, "F", "S", "L"}, // a sign is no rule number
    {"Rule,Field,Severity,Short,\"Long\"", false, false, 0, 5, "Field", "Short", "Long"},
    {"", false, false, 0, 1, "", "", ""},
    // a number too large for any rule reads as the largest number
    {"99999999999999999999,F,1,S,\"L\"", false, true, 9223372036854775807u, 5, "F", "S", "L"},
};

TEST(RuleListLine, SplitsAsTheProgramsRead) {
  for (const SplitCase &c : kSplitCases) {
    const vora::RuleListLine r = vora::split_rule_list_line(c.line, c.cut);
    EXPECT_EQ(r.numbered, c.numbered) << c.line;
    if (c.numbered) {
      EXPECT_EQ(r.rule, c.rule) << c.line;
    }
    EXPECT_EQ(r.columns, c.columns) << c.line;
    EXPECT_EQ(r.column[1], c.field) << c.line;
    EXPECT_EQ(r.column[3], c.short_) << c.line;
    EXPECT_EQ(r.long_message, c.long_message) << c.line;
  }
}

// Lines of a file: line ends, the 1023 characters of one read, the rest of
// a longer line skipped.
TEST(RuleListLine, ReadsLinesOfAFile) {
  const std::string long_line = "1," + std::string(1100, 'x');
  const std::string exact = std::string(1023, 'y');
  const std::string text = "a\r\nb\n" + long_line + "\n" + exact + "\r\n" + exact + "\nlast";
  std::FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  struct Read {
    std::string line;
    bool cut;
  };
  std::vector<Read> got;
  char buf[vora::kRuleListLine];
  bool cut = false;
  while (vora::read_rule_list_line(f, buf, cut))
    got.push_back({buf, cut});
  std::fclose(f);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].line, "a");
  EXPECT_EQ(got[1].line, "b");
  EXPECT_EQ(got[2].line, long_line.substr(0, vora::kLongestRuleListLine));
  EXPECT_TRUE(got[2].cut);
  EXPECT_EQ(got[3].line, exact); // its CR LF past the buffer is still its line end
  EXPECT_FALSE(got[3].cut);
  EXPECT_EQ(got[4].line, exact);
  EXPECT_FALSE(got[4].cut);
  EXPECT_EQ(got[5].line, "last");
}

} // namespace
