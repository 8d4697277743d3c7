// settings.cpp - the run settings and the command-line parser.
//
// Every word after the program's name is either the data file's name or a
// switch: "-" and a letter (either case), with its value straight after the
// letter.  read_command_line reads the words into a CommandLine and touches
// nothing else, so that a tool reads a recorded command line as the
// programs do; parse_command_line gives its result to the run, and a bad
// word ends the run through internal_error.
#include "vora/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "errors.h"
#include "vora/decimal.h"
#include "vora/engine.h"
#include "vora/layout.h"

namespace vora {

constinit RunSettings detail::settings;

namespace {

using detail::settings;

// Reads a decimal number from the start of text as the switches do: leading
// white space, an optional sign, the digits up to the first other
// character; no digits give 0.  The switches saturate early: digits after
// the thirteenth significant one (the first value of at least 10^12) are
// passed over.
long long read_number(const char *text) {
  const std::string_view t(text);
  const size_t first = t.find_first_not_of(" \t\n\v\f\r+-0");
  constexpr size_t kSignificant = 13;
  const size_t cut = first == std::string_view::npos ? t.size() : first + kSignificant;
  return read_decimal_prefix(t.substr(0, cut)).value;
}

void print_usage() {
  const RulesVersion &v = *record().version;
  std::fprintf(stderr, "VORA Record Validation Program. \n");
  std::fprintf(stderr, "Validation Rules Version %s\n", v.rules_version);
  std::fprintf(stderr, "Date written: %s\n", v.date_written);
  std::fprintf(stderr, "(c) 2004 The VORA validation kit developers. All rights reserved.\n");
  std::fprintf(stderr, "Usage: %s <filename> [switches]\n\n", settings.program_name);
  std::fprintf(stderr, "Switches are:\n");
  static const char *const lines[] = {
      "\t-b\tWait for keypress before exiting\n",
      "\t-e<n>\tMaximum number of errors (Default 1000)\n",
      "\t-g<n>\tCountry of Institution : England(g1), Scotland(g2),\n\t\t Wales(g3), "
      "N.Ireland(g4)\n",
      "\t-i<nnn>\tDon't validate field <nnn>\n",
      "\t-j<nnn>\tIgnore rule <nnn>\n",
      "\t-n\tIgnore all fields EXCEPT those given by -i\n",
      "\t-p<dir>\tlook for veldcode,postcode in <dir>\n",
      "\t-q\tQuiet mode\n",
      "\t-h\tError report in database input format\n",
      "\t-r\tRaw Output\n",
      "\t-tc\tInput is comma separated\n",
      "\t-tf\tInput is fixed length\n",
      "\t-v\tVerbose Output\n",
      "\t-w<nn>\tSet warning level (-w0) to include warnings in error file\n",
      "\t-x\tExplain Errors (Wide Output)\n",
      "\t-y\tAllows Data Structure Errors in data\n",
  };
  for (const char *line : lines)
    std::fputs(line, stderr);
}

// The letter of a switch or of a -t value, folded to lower case (ASCII only).
char fold(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// A switch without a value: its letter sets its flag to 1.
struct FlagSwitch {
  char letter;
  int RunSettings::*flag;
};

constexpr FlagSwitch flag_switches[] = {
    {'b', &RunSettings::wait_for_key},
    {'c', &RunSettings::update_control_file},
    {'h', &RunSettings::database_layout},
    {'n', &RunSettings::only_selected},
    {'q', &RunSettings::quiet},
    {'r', &RunSettings::raw_output},
    {'v', &RunSettings::verbose},
    {'x', &RunSettings::explain},
    {'y', &RunSettings::allow_structure_errors},
    {'z', &RunSettings::structure_only},
};

// Reads one command line into a CommandLine; each step returns false at
// the word that ends the reading.
class LineReader {
public:
  LineReader(CommandLine &line, int field_count) : line_(line), field_count_(field_count) {}

  bool data_file(const char *word);
  bool switch_word(const char *word);

private:
  RunSettings &settings() { return line_.settings; }

  // Records the fault of word; false.  The parser's messages are written
  // only while the field dump mode is off, but for those of names that a
  // setting cannot hold, which are always written.
  bool fault(CommandLineFault kind, const char *word, long long number = 0) {
    line_.fault = kind;
    line_.fault_word = word;
    line_.fault_number = number;
    line_.fault_shown = kind == CommandLineFault::name_too_long ||
                        kind == CommandLineFault::value_too_long || !settings().field_dump;
    return false;
  }

  bool set_country(const char *word, char digit);
  bool skip_field(const char *word, const char *value);
  bool ignore_rule(const char *word, const char *value);
  bool set_input_format(const char *word, char letter);

  CommandLine &line_;
  int field_count_;
  bool have_data_file_ = false;
};

bool LineReader::set_country(const char *word, char digit) {
  if (digit < '1' || digit > '6')
    return fault(CommandLineFault::unknown_switch, word);
  settings().country[digit - '0'] = 1;
  return true;
}

bool LineReader::skip_field(const char *word, const char *value) {
  const long long n = read_number(value);
  if (n <= 0 || n > field_count_)
    return fault(CommandLineFault::field_out_of_range, word, n);
  line_.skip[static_cast<size_t>(n - 1)] = 1;
  return true;
}

bool LineReader::ignore_rule(const char *word, const char *value) {
  RunSettings &s = settings();
  if (s.ignored_rule_count >= kMaxIgnoredRules)
    return fault(CommandLineFault::too_many_ignored_rules, word);
  s.ignored_rules[s.ignored_rule_count++] = static_cast<int>(read_number(value));
  return true;
}

bool LineReader::set_input_format(const char *word, char letter) {
  switch (fold(letter)) {
  case 'c':
    settings().input_format = InputFormat::comma;
    return true;
  case 't':
    settings().input_format = InputFormat::tab;
    return true;
  case 'f':
    settings().input_format = InputFormat::fixed;
    return true;
  default:
    return fault(CommandLineFault::unknown_switch, word);
  }
}

bool LineReader::data_file(const char *word) {
  if (have_data_file_)
    return fault(CommandLineFault::too_many_input_files, word);
  // A name that the setting cannot hold whole is refused: cut, it would
  // name another file.
  if (std::strlen(word) >= sizeof settings().data_file_name)
    return fault(CommandLineFault::name_too_long, word);
  copy_text(settings().data_file_name, word, sizeof settings().data_file_name);
  have_data_file_ = true;
  return true;
}

bool LineReader::switch_word(const char *word) {
  RunSettings &s = settings();
  const char letter = fold(word[1]);
  const char *value = letter == '\0' ? word + 1 : word + 2;
  for (const FlagSwitch &f : flag_switches) {
    if (f.letter == letter) {
      s.*f.flag = 1;
      return true;
    }
  }
  switch (letter) {
  case 'a':
    s.alloc_unit = static_cast<int>(read_number(value));
    return true;
  case 'd':
    s.diagnostic_level = static_cast<unsigned>(read_number(value));
    return true;
  case 'e':
    s.error_limit = static_cast<unsigned long>(read_number(value));
    s.warning_cap = s.error_limit;
    return true;
  case 'f':
    s.field_dump = 1;
    s.dump_number = static_cast<unsigned long>(read_number(value)) & 0xffffffffUL;
    return true;
  case 'g':
  case 'l':
    return set_country(word, value[0]);
  case 'i':
    return skip_field(word, value);
  case 'j':
    return ignore_rule(word, value);
  case 'o':
    // A name that the setting cannot hold whole is refused: cut, it would
    // name another file.
    if (std::strlen(value) >= sizeof s.dump_file_name)
      return fault(CommandLineFault::value_too_long, word);
    copy_text(s.dump_file_name, value, sizeof s.dump_file_name);
    return true;
  case 'p':
    if (std::strlen(value) >= kSettingText)
      return fault(CommandLineFault::value_too_long, word);
    line_.reference_dir = value;
    return true;
  case 's':
    (void)read_number(value); // accepted; the number has no effect
    return true;
  case 't':
    return set_input_format(word, value[0]);
  case 'w':
    s.warning_level = static_cast<unsigned>(read_number(value));
    return true;
  default:
    return fault(CommandLineFault::unknown_switch, word);
  }
}

} // namespace

void copy_text(char *dst, const char *src, unsigned long size) {
  if (size == 0)
    return;
  unsigned long n = 0;
  for (; n + 1 < size && src[n] != '\0'; ++n)
    dst[n] = src[n];
  dst[n] = '\0';
}

CommandLine read_command_line(int argc, const char *const *argv, int field_count) {
  CommandLine line;
  line.skip.assign(static_cast<size_t>(field_count > 0 ? field_count : 0), 0);
  copy_text(line.settings.program_name, argc > 0 ? argv[0] : "", sizeof line.settings.program_name);
  if (argc <= 1) {
    line.usage = true;
    return line;
  }
  LineReader reader(line, field_count);
  for (int k = 1; k < argc; ++k) {
    const char *word = argv[k];
    if (!(word[0] != '-' ? reader.data_file(word) : reader.switch_word(word)))
      break;
  }
  return line;
}

int command_line_fault_code(CommandLineFault fault) {
  switch (fault) {
  case CommandLineFault::none:
    return 0;
  case CommandLineFault::too_many_input_files:
    return IERR_MINPUT;
  case CommandLineFault::name_too_long:
    return IERR_FINPUT;
  case CommandLineFault::unknown_switch:
  case CommandLineFault::field_out_of_range:
  case CommandLineFault::too_many_ignored_rules:
  case CommandLineFault::value_too_long:
    return IERR_SWITCH;
  }
  return IERR_SWITCH;
}

void write_command_line_fault(const CommandLine &line, FILE *out) {
  if (line.fault == CommandLineFault::none || !line.fault_shown)
    return;
  const char *word = line.fault_word;
  switch (line.fault) {
  case CommandLineFault::none:
    return;
  case CommandLineFault::too_many_input_files:
    std::fprintf(out, "Too many input files: %s\n", word);
    return;
  case CommandLineFault::name_too_long:
    std::fprintf(out, "Can't open: %s\n", word);
    return;
  case CommandLineFault::unknown_switch:
    std::fprintf(out, "Unknown command line switch: %s\n", word);
    return;
  case CommandLineFault::field_out_of_range:
    std::fprintf(out, "Field number out of range %u\n", static_cast<unsigned>(line.fault_number));
    return;
  case CommandLineFault::too_many_ignored_rules:
    std::fprintf(out, "Too many rules to ignore.");
    return;
  case CommandLineFault::value_too_long:
    std::fprintf(out, "Switch -%c: the name is longer than %zu characters.\n", word[1],
                 static_cast<size_t>(kSettingText - 1));
    return;
  }
}

void parse_command_line(int argc, char **argv) {
  RecordProfile &profile = *record().profile;
  const CommandLine line = read_command_line(argc, argv, profile.field_count);
  settings = line.settings;
  if (line.usage) {
    print_usage();
    std::exit(-1);
  }
  for (size_t k = 0; k < line.skip.size(); ++k) {
    if (line.skip[k])
      record().layout[k].skip = 1;
  }
  if (settings.country[6])
    profile.error_file[2] = '1';
  if (line.reference_dir != nullptr)
    copy_text(profile.reference_dir, line.reference_dir, sizeof profile.reference_dir);
  if (line.fault != CommandLineFault::none) {
    write_command_line_fault(line, stderr);
    internal_error(command_line_fault_code(line.fault));
  }
}

void apply_dump_settings() {
  settings.verbose = 0;
  settings.raw_output = 1;
  settings.explain = 1;
  settings.update_control_file = 0;
  settings.wait_for_key = 0;
  settings.structure_only = 0;
  settings.diagnostic_level = 0;
  settings.quiet = 1;
  settings.allow_structure_errors = 0;
}

} // namespace vora
