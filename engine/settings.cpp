// settings.cpp - the run settings and the command-line parser.
//
// Every word after the program's name is either the data file's name or a
// switch: "-" and a letter (either case), with its value straight after the
// letter.  A bad word ends the run through internal_error.
#include "vora/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "vora/decimal.h"
#include "vora/engine.h"
#include "vora/errors.h"
#include "vora/layout.h"

namespace vora {

namespace {

RunSettings settings;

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

// The parser's messages go to standard error only while the field dump mode
// is off.
void parser_message(const char *format, const char *word) {
  if (!settings.field_dump)
    std::fprintf(stderr, format, word);
}

[[noreturn]] void unknown_switch(const char *word) {
  parser_message("Unknown command line switch: %s\n", word);
  internal_error(IERR_SWITCH);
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

void set_country(const char *word, char digit) {
  if (digit < '1' || digit > '6')
    unknown_switch(word);
  const int k = digit - '0';
  settings.country[k] = 1;
  if (k == 6)
    record().profile->error_file[2] = '1';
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

void skip_field(const char *value) {
  const long long n = read_number(value);
  const int count = record().profile->field_count;
  if (n <= 0 || n > count) {
    if (!settings.field_dump)
      std::fprintf(stderr, "Field number out of range %u\n", static_cast<unsigned>(n));
    internal_error(IERR_SWITCH);
  }
  record().layout[n - 1].skip = 1;
}

void ignore_rule(const char *value) {
  if (settings.ignored_rule_count >= kMaxIgnoredRules) {
    if (!settings.field_dump)
      std::fprintf(stderr, "Too many rules to ignore.");
    internal_error(IERR_SWITCH);
  }
  settings.ignored_rules[settings.ignored_rule_count++] = static_cast<int>(read_number(value));
}

void set_input_format(const char *word, char letter) {
  switch (fold(letter)) {
  case 'c':
    settings.input_format = InputFormat::comma;
    return;
  case 't':
    settings.input_format = InputFormat::tab;
    return;
  case 'f':
    settings.input_format = InputFormat::fixed;
    return;
  default:
    unknown_switch(word);
  }
}

// Copies the value of -o or -p into its setting.  A value that the setting
// cannot hold whole is refused: cut, it would name another file.
void copy_name(char *setting, size_t size, const char *word, const char *value) {
  if (std::strlen(value) >= size) {
    std::fprintf(stderr, "Switch -%c: the name is longer than %zu characters.\n", word[1],
                 size - 1);
    internal_error(IERR_SWITCH);
  }
  copy_text(setting, value, size);
}

void parse_switch(const char *word) {
  const char letter = fold(word[1]);
  const char *value = letter == '\0' ? word + 1 : word + 2;
  for (const FlagSwitch &f : flag_switches) {
    if (f.letter == letter) {
      settings.*f.flag = 1;
      return;
    }
  }
  switch (letter) {
  case 'a':
    settings.alloc_unit = static_cast<int>(read_number(value));
    return;
  case 'd':
    settings.diagnostic_level = static_cast<unsigned>(read_number(value));
    return;
  case 'e':
    settings.error_limit = static_cast<unsigned long>(read_number(value));
    settings.warning_cap = settings.error_limit;
    return;
  case 'f':
    settings.field_dump = 1;
    settings.dump_number = static_cast<unsigned long>(read_number(value)) & 0xffffffffUL;
    return;
  case 'g':
  case 'l':
    set_country(word, value[0]);
    return;
  case 'i':
    skip_field(value);
    return;
  case 'j':
    ignore_rule(value);
    return;
  case 'o':
    copy_name(settings.dump_file_name, sizeof settings.dump_file_name, word, value);
    return;
  case 'p':
    copy_name(record().profile->reference_dir, sizeof record().profile->reference_dir, word, value);
    return;
  case 's':
    (void)read_number(value); // accepted; the number has no effect
    return;
  case 't':
    set_input_format(word, value[0]);
    return;
  case 'w':
    settings.warning_level = static_cast<unsigned>(read_number(value));
    return;
  default:
    unknown_switch(word);
  }
}

} // namespace

RunSettings &run_settings() {
  return settings;
}

void copy_text(char *dst, const char *src, unsigned long size) {
  if (size == 0)
    return;
  unsigned long n = 0;
  for (; n + 1 < size && src[n] != '\0'; ++n)
    dst[n] = src[n];
  dst[n] = '\0';
}

void parse_command_line(int argc, char **argv) {
  if (argc <= 1) {
    print_usage();
    std::exit(-1);
  }
  bool have_data_file = false;
  for (int k = 1; k < argc; ++k) {
    const char *word = argv[k];
    if (word[0] != '-') {
      if (have_data_file) {
        parser_message("Too many input files: %s\n", word);
        internal_error(IERR_MINPUT);
      }
      // A name that the setting cannot hold whole is refused: cut, it would
      // name another file.
      if (std::strlen(word) >= sizeof settings.data_file_name) {
        std::fprintf(stderr, "Can't open: %s\n", word);
        internal_error(IERR_FINPUT);
      }
      copy_text(settings.data_file_name, word, sizeof settings.data_file_name);
      have_data_file = true;
      continue;
    }
    parse_switch(word);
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
