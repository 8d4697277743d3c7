// run_files.h - the small files of a working directory: the information
// file, the rule list and the recorded command line.
//
// The information file is read here without the settings file store of the
// engine, which creates a file it is asked to read: a report never changes
// the directory it reads.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_model.h"

namespace vora_report {

// The sections and keys of a settings file.  Names compare without case; a
// key that stands twice has the value of its last occurrence, as the
// programs read it.
class SettingsFile {
public:
  // Reads the file; false when it cannot be opened or read.
  bool load(const std::string &path);
  // Parses text held in memory.
  void parse(std::string_view text);
  std::optional<std::string> get(std::string_view section, std::string_view key) const;

private:
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

// Reads an unsigned decimal count; nullopt unless the whole text is one.
std::optional<unsigned long> read_count(std::string_view text);

// The recorded command line's words, from Arg000 to the last of nArgs (or
// as far as the keys run when nArgs is missing); empty when there are none.
std::vector<std::string> recorded_words(const SettingsFile &inf);

// What the switches of a recorded command line set, as the programs' own
// parser reads them.
RecordedRun interpret_command_line(const std::vector<std::string> &words);

// One line of a rule list: Rule,Field,Severity,Short,"Long".
struct RuleListEntry {
  int rule = 0;
  std::string field;
  int severity = 0;
  std::string short_text;
  std::string long_text;
};

// Reads a rule list.  Lines that do not start with a rule number are passed
// over; the long message is taken as the programs take it (the text after
// the fourth comma without its enclosing quotes).  False when the file
// cannot be opened.
bool read_rule_list(const std::string &path, std::vector<RuleListEntry> &out);
// Parses a rule list held in memory.
void parse_rule_list(std::string_view text, std::vector<RuleListEntry> &out);

} // namespace vora_report
