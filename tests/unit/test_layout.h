// test_layout.h - a small record of nine fields for the tests of the field
// and date primitives, and helpers that write one line of it in any of the
// three input formats and load it.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "line_harness.h"
#include "vora/layout.h"

namespace primitives_test {

// The record's fields by their index in the layout.
enum Field { RECID, INSTID, NUM, STAFFID, DATE, TEXT, DEC, CODE, LONGTXT, kFieldCount };

// Input formats as the run setting numbers them.
constexpr int kComma = 1;
constexpr int kTab = 2;
constexpr int kFixed = 3;
constexpr int kFormats[] = {kComma, kTab, kFixed};

inline const char *format_name(int format) {
  return format == kComma ? "comma" : format == kTab ? "tab" : "fixed";
}

inline int no_rule() {
  return 0;
}

struct Column {
  const char *name;
  int width;
};

// Names and widths; the fixed-length columns follow one another.
constexpr Column kColumns[kFieldCount] = {
    {"RECID", 5}, {"INSTID", 4}, {"NUM", 2},  {"STAFFID", 13}, {"DATE", 10},
    {"TEXT", 8},  {"DEC", 5},    {"CODE", 3}, {"LONGTXT", 50},
};

// A value for every field that each field's tests leave alone.
constexpr std::array<std::string_view, kFieldCount> kDefaults = {
    "81047", "1234", "05", "1234567890128", "01/02/2004", "TEXT", "050.0", "AB1", "LONG"};

inline vora::FLD layout[kFieldCount];
inline vora::RuleDef rules[1] = {{1, 1, 99, 0}};
inline vora::RecordProfile profile{};
inline const vora::RulesVersion version{1, 1, "1.0", "2024-01-01 00:00:00"};

// Rebuilds the layout (fixed-length positions, empty lists, every field
// applying) and binds it with default settings.
inline void bind_layout() {
  int position = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    vora::FLD &f = layout[i];
    f = vora::FLD{};
    f.field_no = i + 1;
    std::strncpy(f.name, kColumns[i].name, sizeof f.name - 1);
    f.width = kColumns[i].width;
    f.column = position;
    f.dump_flag = 1;
    f.validator = no_rule;
    position += f.width;
  }
  profile = vora::RecordProfile{};
  std::strncpy(profile.code, "99999", sizeof profile.code - 1);
  profile.record_length = position;
  profile.field_count = kFieldCount;
  profile.rule_count = 1;
  vora_test::bind_test_record({layout, rules, &profile, &version});
}

// The line of the given values in a format: separated by commas or tabs, or
// each padded with blanks to its width (a value is never wider than its
// field in the fixed-length format).
inline std::string make_line(const std::array<std::string_view, kFieldCount> &values, int format) {
  std::string line;
  for (int i = 0; i < kFieldCount; ++i) {
    if (format == kFixed) {
      line += values[i];
      if (values[i].size() < static_cast<size_t>(kColumns[i].width))
        line.append(kColumns[i].width - values[i].size(), ' ');
      continue;
    }
    if (i > 0)
      line += format == kTab ? '\t' : ',';
    line += values[i];
  }
  return line;
}

// Loads the default line with value in field i.
inline void load_with(int i, std::string_view value, int format) {
  std::array<std::string_view, kFieldCount> values = kDefaults;
  values[i] = value;
  vora_test::load_line(make_line(values, format), format);
}

} // namespace primitives_test
