// run_files.cpp - the information file, the rule list and the recorded
// command line of a run, read through the engine.
#include "run_files.h"

#include <cstdio>

#include "safe_file.h"
#include "vora/decimal.h"
#include "vora/rule_list.h"
#include "vora/settings.h"

namespace vora_report {

std::optional<unsigned long> read_count(std::string_view text) {
  // The cap of 19 digits keeps the sum below from overflowing a 64-bit unsigned long:
  // 9999999999999999999 still fits, while 20 digits might not. Signs and spaces fail the digit
  // test, so "+5" and " 5" give nullopt.
  if (text.empty() || text.size() > 19)
    return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

std::vector<std::string> recorded_words(const vora::SettingsFile &inf) {
  std::vector<std::string> words;
  std::optional<unsigned long> n;
  if (const std::string *text = inf.find("Args", "nArgs"))
    n = read_count(*text);
  // The count is only an upper bound, since the first absent key ends the list even when nArgs
  // promises more. An nArgs that is missing or no plain number leaves n empty, and the loop then
  // stops after 10000 keys at the latest.
  for (unsigned long k = 0; k < (n ? *n : 10000UL); ++k) {
    char key[24];
    // Three digits are a minimum width: 7 gives Arg007, 1000 gives Arg1000.
    std::snprintf(key, sizeof key, "Arg%03lu", k);
    const std::string *word = inf.find("Args", key);
    if (word == nullptr)
      break;
    words.push_back(*word);
  }
  return words;
}

RecordedRun interpret_command_line(const std::vector<std::string> &words, int field_count) {
  RecordedRun run;
  run.words = words;
  // These pointers borrow the caller's strings, so words must stay unchanged while argv is in use.
  std::vector<const char *> argv;
  for (const std::string &w : words)
    argv.push_back(w.c_str());
  const vora::CommandLine line =
      vora::read_command_line(static_cast<int>(argv.size()), argv.data(), field_count);
  const vora::RunSettings &s = line.settings;
  run.data_file = s.data_file_name;
  run.input_format = s.input_format;
  run.error_limit = s.error_limit;
  run.allow_structure = s.allow_structure_errors != 0;
  run.country6 = s.country[6] != 0;
  // The lowest country set wins here, while the mask below keeps them all, bit k for country k:
  // with 2 and 5 set, country is 2 and countries is 4 + 32 = 36.
  for (int k = 1; k <= 6 && run.country == 0; ++k) {
    if (s.country[k] != 0)
      run.country = k;
  }
  for (unsigned k = 1; k <= 6; ++k)
    run.countries |= s.country[k] != 0 ? 1u << k : 0u;
  run.field_dump = s.field_dump != 0;
  run.layout.warning_level = s.warning_level;
  run.layout.raw = s.raw_output != 0;
  run.layout.database = s.database_layout != 0;
  run.layout.verbose = s.verbose != 0;
  run.layout.explain = s.explain != 0;
  return run;
}

// Entries are appended to out, which is not emptied first. A file with no rules still returns
// true.
bool read_rule_list(const std::string &path, std::vector<RuleListEntry> &out) {
  // A FIFO or a device is never waited on or read without end.
  if (std::string why; !vora_cli::is_regular_input(path, why))
    return false;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return false;
  char buf[vora::kRuleListLine];
  bool cut = false;
  bool more = vora::read_rule_list_line(f, buf, cut); // the header
  while (more && vora::read_rule_list_line(f, buf, cut)) {
    const vora::RuleListLine line = vora::split_rule_list_line(buf, cut);
    if (!line.numbered)
      continue;
    // The entry's strings own their text, so it outlasts the reuse of buf for the next line.
    RuleListEntry entry;
    entry.rule = static_cast<int>(line.rule);
    entry.field = line.column[1];
    entry.severity = static_cast<int>(vora::read_decimal_prefix(line.column[2]).value);
    entry.short_text = line.column[3];
    entry.long_text = line.long_message;
    out.push_back(std::move(entry));
  }
  std::fclose(f);
  return true;
}

} // namespace vora_report
