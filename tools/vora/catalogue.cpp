// catalogue.cpp - `vora catalogue`, the catalogue compiler.
//
// A rule list <code>rl.csv has a header line and then one line per rule with
// five columns, Rule,Field,Severity,Short,"Long".  The programs read the
// long message from it directly; this tool turns the first and fourth
// columns into the binary message catalogue <code>.bin that the programs read
// with -x:
//
//   u32 n (big-endian), n rule numbers (u32 big-endian), n messages of 32
//   bytes each, NUL-padded.
//
// Actions:
//   vora catalogue build [--record CODE] <rl.csv> <out.bin>   write the catalogue
//   vora catalogue dump <file.bin>                            print a catalogue
//   vora catalogue check [--record CODE] <rl.csv>             report faulty lines
//
// With --record 81047 or 81046 the list is also held against the program's
// own rule catalogue: a rule that the program has and the list lacks, a rule
// the program does not have, and a field or severity other than the
// program's are faults too.
//
// Exit status: 0 success, 1 bad input (every fault is named with its file and
// line), 2 a bad command line.  build writes nothing when the list has a
// fault: the catalogue goes to a temporary file beside the target, which is
// renamed over the target only when it is complete.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "records.h"
#include "safe_file.h"
#include "vora/rule_list.h"

namespace vora_cli {
namespace {

constexpr size_t kMessageBytes = 32;                        // room of one catalogue message
constexpr size_t kLongestLine = vora::kLongestRuleListLine; // what the programs read of a line

constexpr Command kCatalogue = {
    "catalogue",
    "usage: vora catalogue build [--record 81047|81046] <rl.csv> <out.bin>\n"
    "       vora catalogue check [--record 81047|81046] <rl.csv>\n"
    "       vora catalogue dump <file.bin>\n",
    "Builds the message catalogue <code>.bin that the programs read with -x from\n"
    "a rule list Rule,Field,Severity,Short,\"Long\", checks a rule list line by\n"
    "line, or prints a catalogue.  Every fault is named with its file and line;\n"
    "build writes nothing when the list has one.\n"
    "\n"
    "  --record CODE   also hold the list against the rules of program CODE\n"
    "                  (81047 or 81046; contract or person): the rules it\n"
    "                  lacks, rules the program does not have, and other\n"
    "                  fields or severities are faults\n"
    "\n"
    "Exit status: 0 done, 1 a fault in the input, 2 a bad command line.\n"};

// One rule of a rule list.
struct RuleLine {
  uint32_t rule;      // column 1
  std::string field;  // column 2
  unsigned severity;  // column 3
  std::string short_; // column 4, at most 32 characters
  size_t line_no;     // 1-based line of the file
};

// The result of reading a rule list.
struct RuleList {
  std::vector<RuleLine> rules;     // in file order
  std::vector<std::string> faults; // "file:line: text", in file order
};

// Reads a whole file into text; false when it cannot be opened or read.
bool read_file(const std::string &path, std::string &text, std::string &problem) {
  // A directory, a FIFO or a device is refused before it is opened: one
  // would never end, or never begin.
  const bool exists = std::filesystem::exists(path);
  if (exists && !is_regular_input(path, problem))
    return false;
  problem = path + ": cannot read the file";
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool all_digits(std::string_view s) {
  if (s.empty())
    return false;
  for (char c : s) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// The first character of s that is not printable ASCII (32 to 126), or -1.
int first_unprintable(std::string_view s) {
  for (size_t k = 0; k < s.size(); ++k) {
    const auto c = static_cast<unsigned char>(s[k]);
    if (c < 32 || c > 126)
      return static_cast<int>(k);
  }
  return -1;
}

// Checks one rule line (without its line feed) and appends it or its faults.
void parse_rule_line(std::string_view line, size_t line_no, const std::string &path,
                     std::map<uint32_t, size_t> &seen, RuleList &list) {
  const std::string where = path + ":" + std::to_string(line_no) + ": ";
  auto fault = [&](const std::string &text) { list.faults.push_back(where + text); };

  if (!line.empty() && line.back() == '\r') {
    fault("the line ends with a carriage return; write the file with plain line feeds "
          "(the programs would keep the carriage return in the long message)");
    return;
  }
  if (line.empty()) {
    fault("empty line; every line after the header must describe one rule");
    return;
  }
  if (line.size() > kLongestLine) {
    fault("the line has " + std::to_string(line.size()) + " characters; the programs read " +
          "at most " + std::to_string(kLongestLine));
    return;
  }

  // Columns 1 to 4 end at the first four commas; the rest is the long
  // message: the programs' own split.
  const vora::RuleListLine split = vora::split_rule_list_line(line, false);
  if (split.columns < 5) {
    fault("missing column: found " + std::to_string(split.columns) +
          " of the five columns Rule,Field,Severity,Short,\"Long\"");
    return;
  }
  const std::string_view *col = split.column;

  const size_t before = list.faults.size();
  uint32_t rule = 0;
  if (!all_digits(col[0]))
    fault("rule number '" + std::string(col[0]) + "' is not a number");
  else if (std::from_chars(col[0].data(), col[0].data() + col[0].size(), rule).ec != std::errc())
    fault("rule number " + std::string(col[0]) + " is too large");
  if (col[1].empty())
    fault("the field name (column 2) is empty");
  unsigned severity = 0;
  if (!all_digits(col[2]))
    fault("severity '" + std::string(col[2]) + "' is not a number");
  else if (std::from_chars(col[2].data(), col[2].data() + col[2].size(), severity).ec !=
           std::errc())
    fault("severity " + std::string(col[2]) + " is too large");
  if (col[3].empty())
    fault("the short message (column 4) is empty");
  else if (col[3].size() > kMessageBytes)
    fault("the short message has " + std::to_string(col[3].size()) +
          " characters; at most 32 fit in the catalogue: '" + std::string(col[3]) + "'");
  else if (first_unprintable(col[3]) >= 0)
    fault("the short message holds a character that is not printable ASCII at position " +
          std::to_string(first_unprintable(col[3]) + 1));

  const std::string_view long_ = col[4];
  if (long_.size() < 2 || long_.front() != '"') {
    fault("the long message (column 5) must be enclosed in double quotes");
  } else if (long_.back() != '"') {
    fault("the line must end with the closing double quote of the long message" +
          std::string(long_.back() == ' ' || long_.back() == '\t' ? " (remove the blanks after it)"
                                                                  : ""));
  } else if (long_.size() == 2) {
    fault("the long message is empty");
  }

  if (list.faults.size() != before)
    return;
  const auto [it, inserted] = seen.emplace(rule, line_no);
  if (!inserted) {
    fault("rule " + std::to_string(rule) + " is given twice; it was given first on line " +
          std::to_string(it->second));
    return;
  }
  list.rules.push_back(RuleLine{rule, std::string(col[1]), severity, std::string(col[3]), line_no});
}

// Reads and checks a rule list.  A file that cannot be read is one fault.
RuleList read_rule_list(const std::string &path) {
  RuleList list;
  std::string text;
  std::string problem;
  if (!read_file(path, text, problem)) {
    list.faults.push_back(problem);
    return list;
  }
  if (text.empty()) {
    list.faults.push_back(path + ":1: the file is empty; it needs a header line and one line "
                                 "per rule");
    return list;
  }
  std::map<uint32_t, size_t> seen;
  size_t line_no = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string_view line(text.data() + start, end - start);
    ++line_no;
    start = end + 1;
    if (line_no == 1) {
      // The programs never read the first line, so a rule there would be lost.
      if (!line.empty() && line[0] >= '0' && line[0] <= '9')
        list.faults.push_back(path + ":1: the first line starts with a rule number, but the "
                                     "first line is a header and is never read as a rule");
      continue;
    }
    parse_rule_line(line, line_no, path, seen, list);
  }
  if (list.faults.empty() && list.rules.empty())
    list.faults.push_back(path + ": no rules after the header line");
  return list;
}

// Holds a well-formed list against the rule catalogue of a program: every
// rule of the list must be one of the program's, for the same field and with
// the same severity, and every rule of the program must be in the list.
void compare_with_program(const std::string &path, const KitRecord &record, RuleList &list) {
  const vora::RecordSet &set = record.rule_set();
  const std::string program(record.code);
  std::map<uint32_t, const vora::RuleDef *> rules;
  for (int k = 0; k < set.profile->rule_count; ++k)
    rules.emplace(static_cast<uint32_t>(set.rules[k].rule_no), &set.rules[k]);
  const auto field_name = [&set](const vora::RuleDef &def) {
    return std::string_view(set.layout[def.field_no - 1].name);
  };

  std::map<uint32_t, size_t> listed;
  for (const RuleLine &r : list.rules) {
    listed.emplace(r.rule, r.line_no);
    const std::string where =
        path + ":" + std::to_string(r.line_no) + ": rule " + std::to_string(r.rule) + " ";
    const auto found = rules.find(r.rule);
    if (found == rules.end()) {
      list.faults.push_back(where + "is not a rule of " + program);
      continue;
    }
    const vora::RuleDef &def = *found->second;
    if (field_name(def) != r.field)
      list.faults.push_back(where + "is reported on field " + std::string(field_name(def)) +
                            " by " + program + ", not on " + r.field);
    if (static_cast<unsigned>(def.severity) != r.severity)
      list.faults.push_back(where + "has severity " + std::to_string(def.severity) + " in " +
                            program + ", not " + std::to_string(r.severity));
  }
  for (const auto &[rule, def] : rules) {
    if (listed.count(rule) == 0)
      list.faults.push_back(path + ": rule " + std::to_string(rule) + " of " + program +
                            " (field " + std::string(field_name(*def)) + ", severity " +
                            std::to_string(def->severity) +
                            ") is missing; its reports would show no message");
  }
}

// Reads a rule list and, with a record, holds it against the program's
// catalogue.
RuleList read_checked_list(const std::string &path, const KitRecord *record) {
  RuleList list = read_rule_list(path);
  if (record != nullptr && list.faults.empty())
    compare_with_program(path, *record, list);
  return list;
}

void put_be32(std::string &out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

uint32_t get_be32(const std::string &in, size_t at) {
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(in[at + k])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

void print_faults(const RuleList &list) {
  for (const std::string &f : list.faults)
    std::fprintf(stderr, "%s\n", f.c_str());
}

// build <rl.csv> <out.bin>
int build(const std::string &list_path, const std::string &out_path, const KitRecord *record) {
  const RuleList list = read_checked_list(list_path, record);
  if (!list.faults.empty()) {
    print_faults(list);
    std::fprintf(stderr, "vora catalogue: %s not written\n", out_path.c_str());
    return 1;
  }
  std::string bytes;
  bytes.reserve(4 + list.rules.size() * (4 + kMessageBytes));
  put_be32(bytes, static_cast<uint32_t>(list.rules.size()));
  for (const RuleLine &r : list.rules)
    put_be32(bytes, r.rule);
  for (const RuleLine &r : list.rules) {
    bytes += r.short_;
    bytes.append(kMessageBytes - r.short_.size(), '\0');
  }

  std::string problem;
  if (writes_over(out_path, list_path)) {
    std::fprintf(stderr, "vora catalogue: %s is the rule list itself; not written\n",
                 out_path.c_str());
    return 1;
  }
  if (!write_file_safely(out_path, bytes, problem)) {
    std::fprintf(stderr, "vora catalogue: %s; not written\n", problem.c_str());
    return 1;
  }
  std::printf("vora catalogue: %zu messages written to %s\n", list.rules.size(), out_path.c_str());
  return 0;
}

// check <rl.csv>
int check(const std::string &list_path, const KitRecord *record) {
  const RuleList list = read_checked_list(list_path, record);
  if (!list.faults.empty()) {
    print_faults(list);
    std::fprintf(stderr, "vora catalogue: %zu fault(s) in %s\n", list.faults.size(),
                 list_path.c_str());
    return 1;
  }
  if (record != nullptr)
    std::printf("%s: %zu rules, no faults, the rules of %.*s\n", list_path.c_str(),
                list.rules.size(), static_cast<int>(record->code.size()), record->code.data());
  else
    std::printf("%s: %zu rules, no faults\n", list_path.c_str(), list.rules.size());
  return 0;
}

// A message as the report shows it: up to its first NUL, other bytes that
// are not printable written as \xNN.
std::string shown_message(const char *bytes) {
  return shown_bytes(std::string_view(bytes, strnlen(bytes, kMessageBytes)));
}

// dump <file.bin>
int dump(const std::string &path) {
  std::string bytes;
  std::string problem;
  if (!read_file(path, bytes, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  if (bytes.size() < 4) {
    std::fprintf(stderr, "%s: %zu bytes, too short to hold the message count\n", path.c_str(),
                 bytes.size());
    return 1;
  }
  const uint64_t n = get_be32(bytes, 0);
  const uint64_t needed = 4 + n * (4 + kMessageBytes);
  std::printf("%llu messages\n", static_cast<unsigned long long>(n));
  std::map<uint32_t, uint64_t> seen;
  uint64_t shown = 0;
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t index_at = 4 + 4 * k;
    const uint64_t message_at = 4 + 4 * n + kMessageBytes * k;
    if (index_at + 4 > bytes.size() || message_at + kMessageBytes > bytes.size())
      break;
    const uint32_t rule = get_be32(bytes, index_at);
    std::printf("%u %s\n", rule, shown_message(bytes.data() + message_at).c_str());
    if (!seen.emplace(rule, k).second)
      std::fprintf(stderr,
                   "%s: rule %u stands twice in the index; the programs use its first "
                   "message\n",
                   path.c_str(), rule);
    ++shown;
  }
  if (bytes.size() < needed) {
    std::fprintf(stderr,
                 "%s: the header announces %llu messages, which need %llu bytes, but the file "
                 "has %zu; only the %llu complete entries are shown%s\n",
                 path.c_str(), static_cast<unsigned long long>(n),
                 static_cast<unsigned long long>(needed), bytes.size(),
                 static_cast<unsigned long long>(shown),
                 bytes.size() < 4 + 4 * n
                     ? ", and the programs refuse it (\"Can't open\") as it cannot hold "
                       "its index"
                     : "");
    return 1;
  }
  if (bytes.size() > needed)
    std::fprintf(stderr, "%s: %llu bytes after the last message are not read by the programs\n",
                 path.c_str(), static_cast<unsigned long long>(bytes.size() - needed));
  return 0;
}

constexpr option kOptions[] = {{"record", required_argument, nullptr, 'r'},
                               {nullptr, 0, nullptr, 0}};

} // namespace

int catalogue_main(int argc, char **argv) {
  OptionReader options(kCatalogue, argc, argv, kOptions);
  const KitRecord *record = nullptr;
  while (const int code = options.next()) {
    if (code == 'r' && (record = find_kit_record(options.value())) == nullptr)
      options.fail("--record needs 81047 or 81046 (or contract or person), not '" +
                   std::string(options.value()) + "'");
  }
  if (options.stopped())
    return options.status();
  const int n = options.operand_count();
  if (n == 0)
    return options.fail("no action given (build, check or dump)");
  const std::string_view action = options.operand(0);
  if (action == "build" && n == 3)
    return build(options.operand(1), options.operand(2), record);
  if (action == "check" && n == 2)
    return check(options.operand(1), record);
  if (action == "dump" && n == 2 && record == nullptr)
    return dump(options.operand(1));
  if (action == "dump" && n == 2)
    return options.fail("dump reads a catalogue, which names no record; drop --record");
  if (action == "build")
    return options.fail("build needs a rule list and the catalogue to write");
  if (action == "check" || action == "dump")
    return options.fail(std::string(action) + " needs one file");
  return options.fail("unknown action '" + std::string(action) + "' (build, check or dump)");
}

bool catalogue_message(const std::string &path, uint32_t rule, std::string &message,
                       std::string &problem) {
  std::string bytes;
  if (!read_file(path, bytes, problem))
    return false;
  if (bytes.size() < 4) {
    problem = path + ": too short to hold the message count";
    return false;
  }
  const uint64_t n = get_be32(bytes, 0);
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t index_at = 4 + 4 * k;
    const uint64_t message_at = 4 + 4 * n + kMessageBytes * k;
    if (index_at + 4 > bytes.size() || message_at + kMessageBytes > bytes.size())
      break;
    if (get_be32(bytes, index_at) == rule) {
      message = shown_message(bytes.data() + message_at);
      return true;
    }
  }
  problem = path + ": no message for rule " + std::to_string(rule);
  return false;
}

} // namespace vora_cli
