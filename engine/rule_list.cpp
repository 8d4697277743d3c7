// rule_list.cpp - reading and splitting the lines of a rule list.
#include "vora/rule_list.h"

#include <cstring>

#include "vora/decimal.h"

namespace vora {

RuleListLine split_rule_list_line(std::string_view line, bool cut) {
  RuleListLine r;
  size_t p = 0;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
    ++p;
  if (p < line.size() && line[p] >= '0' && line[p] <= '9') {
    r.numbered = true;
    r.rule = static_cast<uint64_t>(read_decimal_prefix(line.substr(p)).value);
  }
  size_t start = 0;
  for (r.columns = 1; r.columns < 5; ++r.columns) {
    const size_t comma = line.find(',', start);
    if (comma == std::string_view::npos)
      break;
    r.column[r.columns - 1] = line.substr(start, comma - start);
    start = comma + 1;
  }
  r.column[r.columns - 1] = line.substr(start);
  if (r.columns == 5) {
    const std::string_view fifth = r.column[4];
    const size_t end = cut ? fifth.size() : (fifth.empty() ? 0 : fifth.size() - 1);
    if (end > 1)
      r.long_message = fifth.substr(1, end - 1);
  }
  return r;
}

bool read_rule_list_line(FILE *f, char *buf, bool &cut) {
  cut = false;
  if (std::fgets(buf, kRuleListLine, f) == nullptr)
    return false;
  size_t len = std::strlen(buf);
  if (len > 0 && buf[len - 1] == '\n') {
    buf[--len] = '\0';
    if (len > 0 && buf[len - 1] == '\r')
      buf[--len] = '\0';
    return true;
  }
  // The buffer is full: the line may still end right here.
  int c = std::getc(f);
  if (c == EOF)
    return true; // the last line of the file, without a line end
  if (c == '\n') {
    if (len > 0 && buf[len - 1] == '\r')
      buf[--len] = '\0';
    return true;
  }
  if (c == '\r') {
    c = std::getc(f);
    if (c == '\n' || c == EOF)
      return true;
  }
  cut = true;
  while (c != EOF && c != '\n')
    c = std::getc(f);
  return true;
}

} // namespace vora
