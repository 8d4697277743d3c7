// run_files.h - the small files of a working directory: the information
// file, the rule list and the recorded command line, each read with the
// engine's own reader (a settings file read without being created, the
// programs' parser of a command line, the programs' split of a rule-list
// line), so that the report sees them as the programs do.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_model.h"
#include "vora/ini.h"

namespace vora_report {

// Reads an unsigned decimal count; nullopt unless the whole text is one.
std::optional<unsigned long> read_count(std::string_view text);

// The recorded command line's words, from Arg000 to the last of nArgs (or
// as far as the keys run when nArgs is missing); empty when there are none.
std::vector<std::string> recorded_words(const vora::SettingsFile &inf);

// What the switches of a recorded command line set, read by the programs'
// own parser for a record of field_count fields.
RecordedRun interpret_command_line(const std::vector<std::string> &words, int field_count);

// One rule of a rule list: Rule,Field,Severity,Short,"Long".
struct RuleListEntry {
  int rule = 0;
  std::string field;
  int severity = 0;
  std::string short_text;
  std::string long_text; // as the programs show it
};

// Reads the rules of a rule list as the programs read it: the header line
// and the lines that do not start with a rule number are passed over.
// False when the file cannot be opened.
bool read_rule_list(const std::string &path, std::vector<RuleListEntry> &out);

} // namespace vora_report
