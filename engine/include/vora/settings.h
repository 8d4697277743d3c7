// settings.h - the run settings that the command line controls.
#pragma once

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

// The run's settings (one object for the whole process).
RunSettings &run_settings();

// Parses the command line into run_settings(); the first word is the
// program's name.  Without arguments shows the usage text and exits with -1;
// a bad command line ends the run through internal_error.
void parse_command_line(int argc, char **argv);

// Forces the settings of the field dump mode, whatever the switches said.
void apply_dump_settings();

// Copies at most size-1 characters of src into dst and terminates it.
void copy_text(char *dst, const char *src, unsigned long size);

} // namespace vora
