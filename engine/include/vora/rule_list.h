// rule_list.h - the rule list <code>rl.csv as the programs read it: one
// line per rule after a header line, five columns Rule,Field,Severity,Short,
// "Long".  The programs take the rule number from the start of a line and
// its long message from the fifth column; the tools read the other columns
// from the same split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace vora {

constexpr size_t kRuleListLine = 1024;                     // bytes of a line buffer
constexpr size_t kLongestRuleListLine = kRuleListLine - 1; // characters one read takes

// One line of a rule list, split.  The views point into the line.
struct RuleListLine {
  bool numbered = false; // the line starts with a rule number (blanks and tabs before it)
  uint64_t rule = 0;     // that number; one too large for a rule number matches none
  int columns = 0;       // columns found: one more than the commas, at most 5
  // The columns: the first four end at the first four commas (quotes are
  // not looked at), the fifth is the rest of the line.  The last column
  // found runs to the end of the line; those not found are empty.
  std::string_view column[5];
  // The long message as the programs show it: the fifth column without its
  // first and last character (its quotes, dropped by place), or up to the
  // end of a line that was cut.  Empty when the fifth column is shorter.
  std::string_view long_message;
};

// Splits one line (without its line end); cut tells that the line was
// longer than one read and lost its end.
RuleListLine split_rule_list_line(std::string_view line, bool cut);

// Reads the next line of a rule list into buf (kRuleListLine bytes) without
// its line end (a line feed, or a carriage return and line feed): at most
// kLongestRuleListLine characters; the rest of a longer line is skipped and
// cut is set.  False at the end of the file.
bool read_rule_list_line(FILE *f, char *buf, bool &cut);

} // namespace vora
