// settings.h - the run settings that the command line controls.
#pragma once

#include <cstdio>
#include <vector>

namespace vora {

constexpr int kMaxIgnoredRules = 64;
constexpr int kSettingText = 256; // 255 characters and the NUL

// The layout of the data file's lines (-t).
enum class InputFormat {
  comma = 1, // comma-separated, values may stand in double quotes (-tc, the default)
  tab = 2,   // tab-separated (-tt)
  fixed = 3, // fixed-length columns (-tf)
};

struct RunSettings {
  unsigned warning_level = 10;                   // -w: level from which warnings are reported
  unsigned long error_limit = 1000;              // -e: stop once this many errors; 0 no limit
  unsigned long warning_cap = 1000;              // -e: most warnings written in dump mode
  InputFormat input_format = InputFormat::comma; // -t
  int raw_output = 0;                            // -r
  int database_layout = 0;                       // -h
  int verbose = 0;                               // -v
  int explain = 0;                               // -x
  int update_control_file = 0;                   // -c
  int country[7] = {};                           // -g/-l: switches 1 to 6 (index 0 unused)
  int wait_for_key = 0;                          // -b
  int structure_only = 0;                        // -z
  unsigned diagnostic_level = 0;                 // -d
  int only_selected = 0;                         // -n
  int quiet = 0;                                 // -q
  int field_dump = 0;                            // -f
  int allow_structure_errors = 0;                // -y
  unsigned long dump_number = 0;                 // -f<n>
  char dump_file_name[kSettingText] = {};        // -o
  int alloc_unit = 128;                          // -a
  int ignored_rules[kMaxIgnoredRules] = {};      // -j
  int ignored_rule_count = 0;
  char data_file_name[kSettingText] = {};
  char program_name[kSettingText] = {};
};

namespace detail {
extern RunSettings settings;
} // namespace detail

// The run's settings (one object for the whole process).
inline RunSettings &run_settings() {
  return detail::settings;
}

// What is wrong with a command line, at its first faulty word.
enum class CommandLineFault {
  none,
  too_many_input_files,   // a second data file name: internal error 2
  name_too_long,          // a data file name longer than a setting holds: internal error 4
  unknown_switch,         // an unknown switch, or a bad value of -g, -l or -t: internal error 3
  field_out_of_range,     // -i outside 1 to the record's field count: internal error 3
  too_many_ignored_rules, // a -j after kMaxIgnoredRules of them: internal error 3
  value_too_long,         // an -o or -p value longer than a setting holds: internal error 3
};

// A command line as the programs read it.  The words are read in order up
// to the end or to the first faulty word; what they set stands here.
struct CommandLine {
  RunSettings settings;                // what the switches set; program_name is the first word
  bool usage = false;                  // no word after the program's name: the usage text
  std::vector<unsigned char> skip;     // by 0-based field index: 1 for a field that -i names
  const char *reference_dir = nullptr; // the last -p value (a word of the line), or null
  CommandLineFault fault = CommandLineFault::none;
  const char *fault_word = nullptr; // the faulty word
  long long fault_number = 0;       // the number that -i read
  bool fault_shown = false;         // whether the programs write the fault's message; the
                                    // field dump mode silences most of them
};

// Reads a command line (the first word the program's name) for a record of
// field_count fields.  Touches nothing but its result.
CommandLine read_command_line(int argc, const char *const *argv, int field_count);

// The internal error that a fault ends the run with (0 for none).
int command_line_fault_code(CommandLineFault fault);

// Writes the message of the line's fault as the programs write it, when it
// is shown.
void write_command_line_fault(const CommandLine &line, FILE *out);

// Reads the command line into run_settings() and into the record's
// run-time members (the skip flags, the -g6 name of the error report, the
// reference directory).  Without arguments shows the usage text and exits
// with -1; a faulty line writes its message and ends the run through
// internal_error.
void parse_command_line(int argc, char **argv);

// Forces the settings of the field dump mode, whatever the switches said.
void apply_dump_settings();

// Copies at most size-1 characters of src into dst and terminates it.
void copy_text(char *dst, const char *src, unsigned long size);

} // namespace vora
