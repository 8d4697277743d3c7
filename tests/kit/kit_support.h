// kit_support.h - helpers of the kit tests: paths of the kit's files, an
// independent reader of the rule lists, a reader of error reports, and a
// working directory laid out as a user lays one out.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.h"

namespace vora_test {

inline std::string source_path(const std::string &relative) {
  return std::string(VORA_SOURCE_DIR) + "/" + relative;
}

inline std::string build_path(const std::string &relative) {
  return std::string(VORA_BUILD_DIR) + "/" + relative;
}

inline std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of text without their line feeds; a final line feed ends the
// last line and starts none.
inline std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// One line of a rule list, read the way the programs read it: columns 1 to 4
// end at the first four commas, and the long message is what lies between
// the first and the last character of the rest.
struct RuleListLine {
  uint32_t rule = 0;
  std::string field;
  std::string severity;
  std::string short_message;
  std::string long_message;
};

inline std::vector<RuleListLine> read_rule_list(const std::string &path) {
  std::vector<RuleListLine> rules;
  const std::vector<std::string> lines = split_lines(read_text(path));
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::string &l = lines[k];
    std::string cols[4];
    size_t start = 0;
    for (std::string &c : cols) {
      const size_t comma = l.find(',', start);
      c = l.substr(start, comma - start);
      start = comma == std::string::npos ? l.size() : comma + 1;
    }
    RuleListLine r;
    r.rule = static_cast<uint32_t>(std::strtoul(cols[0].c_str(), nullptr, 10));
    r.field = cols[1];
    r.severity = cols[2];
    r.short_message = cols[3];
    const std::string rest = l.substr(start);
    r.long_message = rest.size() >= 2 ? rest.substr(1, rest.size() - 2) : "";
    rules.push_back(r);
  }
  return rules;
}

// One reported field of an error report in the standard layout:
// "%08lu %-16s %03u %-8s %06u %04u %s <%s>...".
struct ReportLine {
  unsigned long line = 0;
  unsigned field = 0;
  std::string name;
  uint32_t rule = 0;
  unsigned severity = 0;
  std::string message; // empty without -x
  std::string data;
};

inline std::vector<ReportLine> read_report(const std::string &text) {
  std::vector<ReportLine> out;
  for (const std::string &l : split_lines(text)) {
    if (l.size() < 52 || l[8] != ' ' || l.find_first_not_of("0123456789") != 8)
      continue;
    ReportLine r;
    r.line = std::stoul(l.substr(0, 8));
    r.field = static_cast<unsigned>(std::stoul(l.substr(26, 3)));
    r.name = l.substr(30, 8);
    r.name.erase(r.name.find_last_not_of(' ') + 1);
    r.rule = static_cast<uint32_t>(std::stoul(l.substr(39, 6)));
    r.severity = static_cast<unsigned>(std::stoul(l.substr(46, 4)));
    const size_t open = l.find(" <", 50);
    const size_t close = l.find('>', open);
    if (open != std::string::npos && close != std::string::npos) {
      r.message = open > 51 ? l.substr(51, open - 51) : "";
      r.data = l.substr(open + 2, close - open - 2);
    }
    out.push_back(r);
  }
  return out;
}

// Runs `vora args...` in dir.
inline RunResult run_vora(std::vector<std::string> args, const std::string &dir,
                          const std::string &input = "") {
  return run_program(bin_path("vora"), args, dir, input);
}

// The record code of a kind of return: "contract" 81047, "person" 81046.
inline std::string code_of(const std::string &kind) {
  return kind == "contract" ? "81047" : "81046";
}

// Fills dir as a user's working directory for the program code: its
// valid-entries file, catalogue and rule list from the kit, and the subject
// codes and postcodes beside them.
inline void lay_out_kit(const ScratchDir &dir, const std::string &code) {
  dir.copy_from_source("kit/" + code + "va.csv", code + "va.csv");
  dir.copy_from_source("kit/" + code + "rl.csv", code + "rl.csv");
  dir.copy_from_source("kit/veldcode.csv", "veldcode.csv");
  dir.copy_from_source("kit/postcode.csv", "postcode.csv");
  std::filesystem::copy_file(build_path("kit/" + code + ".bin"), dir.file(code + ".bin"),
                             std::filesystem::copy_options::overwrite_existing);
}

} // namespace vora_test
