// settings.cpp - the run settings and the command-line parser.
//
// Every word after the program's name is either the data file's name or a
// switch: "-" and a letter (either case), with its value straight after the
// letter.  A bad word ends the run through internal_error.
#include "vora/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vora/engine.h"
#include "vora/errors.h"
#include "vora/layout.h"

namespace vora {

namespace {

RunSettings settings;

// Reads a decimal number from the start of text as the switches do: leading
// white space, an optional sign, the digits up to the first other
// character; no digits give 0.  Saturates instead of overflowing.
long long read_number(const char *text) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value < 1000000000000LL)
      value = value * 10 + (*p - '0');
  }
  return negative ? -value : value;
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

void parse_switch(const char *word) {
  const char letter = word[1];
  const char *value = letter == '\0' ? word + 1 : word + 2;
  switch (letter) {
  case 'a':
  case 'A':
    settings.alloc_unit = static_cast<int>(read_number(value));
    break;
  case 'b':
  case 'B':
    settings.wait_for_key = 1;
    break;
  case 'c':
  case 'C':
    settings.update_control_file = 1;
    break;
  case 'd':
  case 'D':
    settings.diagnostic_level = static_cast<unsigned>(read_number(value));
    break;
  case 'e':
  case 'E':
    settings.error_limit = static_cast<unsigned long>(read_number(value));
    settings.warning_cap = settings.error_limit;
    break;
  case 'f':
  case 'F':
    settings.field_dump = 1;
    settings.dump_number = static_cast<unsigned long>(read_number(value)) & 0xffffffffUL;
    break;
  case 'g':
  case 'G':
  case 'l':
  case 'L':
    set_country(word, value[0]);
    break;
  case 'h':
  case 'H':
    settings.database_layout = 1;
    break;
  case 'i':
  case 'I': {
    const long long n = read_number(value);
    const int count = record().profile->field_count;
    if (n <= 0 || n > count) {
      if (!settings.field_dump)
        std::fprintf(stderr, "Field number out of range %u\n", static_cast<unsigned>(n));
      internal_error(IERR_SWITCH);
    }
    record().layout[n - 1].skip = 1;
    break;
  }
  case 'j':
  case 'J':
    if (settings.ignored_rule_count >= kMaxIgnoredRules) {
      if (!settings.field_dump)
        std::fprintf(stderr, "Too many rules to ignore.");
      internal_error(IERR_SWITCH);
    }
    settings.ignored_rules[settings.ignored_rule_count++] = static_cast<int>(read_number(value));
    break;
  case 'n':
  case 'N':
    settings.only_selected = 1;
    break;
  case 'o':
  case 'O':
    copy_text(settings.dump_file_name, value, sizeof settings.dump_file_name);
    break;
  case 'p':
  case 'P':
    copy_text(record().profile->reference_dir, value, sizeof record().profile->reference_dir);
    break;
  case 'q':
  case 'Q':
    settings.quiet = 1;
    break;
  case 'r':
  case 'R':
    settings.raw_output = 1;
    break;
  case 's':
  case 'S':
    (void)read_number(value); // accepted; the number has no effect
    break;
  case 't':
  case 'T':
    switch (value[0]) {
    case 'c':
    case 'C':
      settings.input_format = 1;
      break;
    case 't':
    case 'T':
      settings.input_format = 2;
      break;
    case 'f':
    case 'F':
      settings.input_format = 3;
      break;
    default:
      unknown_switch(word);
    }
    break;
  case 'v':
  case 'V':
    settings.verbose = 1;
    break;
  case 'w':
  case 'W':
    settings.warning_level = static_cast<unsigned>(read_number(value));
    break;
  case 'x':
  case 'X':
    settings.explain = 1;
    break;
  case 'y':
  case 'Y':
    settings.allow_structure_errors = 1;
    break;
  case 'z':
  case 'Z':
    settings.structure_only = 1;
    break;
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
