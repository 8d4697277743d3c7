// whole_line.h - the body of the whole-line fuzz targets: one arbitrary line
// of a program's record, split and validated field by field as the driver
// does it, under switches that the input chooses.
//
// For every field the validator's answer must be 0 with severity 0, or a
// rule of the catalogue that belongs to that field, reported with the
// severity that the catalogue gives it, and never a rule named by -j;
// validate_field must then write its report line (to /dev/null) and return
// the rule exactly when its severity is of error level.  In the field dump
// mode every field's cell is written as well, padded to the field's width.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dump.h"
#include "fuzz_support.h"
#include "line_harness.h"
#include "report.h"
#include "vora/engine.h"
#include "vora/layout.h"
#include "vora/settings.h"

namespace vora_fuzz {

// The catalogue's severities as the rule set defines them (validate_field
// overwrites the catalogue's members with every hit).
inline std::vector<vora::RuleDef> &catalogue_copy() {
  static std::vector<vora::RuleDef> rules;
  return rules;
}

// Binds the record and opens the report; install_lists fills the record's
// valid-entry lists and the subject codes.
inline void start_whole_line(const vora::RecordSet &set, void (*install_lists)()) {
  vora_test::bind_test_record(set);
  install_lists();
  catalogue_copy().assign(set.rules, set.rules + set.profile->rule_count);
  vora::output_files().report = std::fopen("/dev/null", "w");
  vora::output_files().dump = std::fopen("/dev/null", "w");
}

// The catalogue entry of rule as the rule set defines it, or null.
inline const vora::RuleDef *find_rule(int rule) {
  for (const vora::RuleDef &r : catalogue_copy())
    if (r.rule_no == rule)
      return &r;
  return nullptr;
}

// Splits and validates the line of one input under the switches it chooses.
inline void whole_line(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  vora_test::reset_settings();
  vora::RunSettings &s = vora::run_settings();
  const int format = in.ConsumeIntegralInRange<int>(1, 3);
  s.verbose = in.ConsumeBool();
  s.raw_output = in.ConsumeBool();
  s.database_layout = in.ConsumeBool();
  s.explain = in.ConsumeBool();
  s.warning_level = in.ConsumeIntegralInRange<unsigned>(0, 100);
  const uint8_t countries = in.ConsumeIntegral<uint8_t>();
  for (int k = 1; k <= 6; ++k)
    s.country[k] = (countries >> (k - 1)) & 1;
  const vora::RecordSet &set = vora::record();
  const int rule_count = set.profile->rule_count;
  s.ignored_rule_count = in.ConsumeIntegralInRange<int>(0, 3);
  for (int k = 0; k < s.ignored_rule_count; ++k)
    s.ignored_rules[k] = set.rules[in.ConsumeIntegralInRange<int>(0, rule_count - 1)].rule_no;
  s.field_dump = in.ConsumeBool();
  s.dump_number = s.field_dump ? in.ConsumeIntegral<uint8_t>() : 0;
  const std::string line = in.ConsumeRemainingBytesAsString();

  vora_test::load_line(line, format);
  vora::run_counters().line_no = 1;
  if (s.field_dump)
    vora::begin_dump_line();
  for (int i = 0; i < set.profile->field_count; ++i) {
    vora::current_field = i;
    vora::current_severity = 12345;
    const int r = set.layout[i].validator();
    const unsigned severity = vora::current_severity;
    if (r == 0) {
      FUZZ_CHECK(severity == 0, "field %d passes with severity %u", i + 1, severity);
    } else {
      const vora::RuleDef *rule = find_rule(r);
      FUZZ_CHECK(rule != nullptr, "field %d returns rule %d, which is not in the catalogue", i + 1,
                 r);
      FUZZ_CHECK(rule->field_no == i + 1, "field %d returns rule %d of field %d", i + 1, r,
                 rule->field_no);
      FUZZ_CHECK(severity == static_cast<unsigned>(rule->severity),
                 "rule %d is reported with severity %u, the catalogue gives %d", r, severity,
                 rule->severity);
      for (int k = 0; k < s.ignored_rule_count; ++k)
        FUZZ_CHECK(s.ignored_rules[k] != r, "rule %d is reported although ignored", r);
    }
    const int reported = vora::validate_field(i, set.rules);
    FUZZ_CHECK(reported == (severity >= 10 ? r : 0),
               "validate_field of field %d returns %d for rule %d of severity %u", i + 1, reported,
               r, severity);
    if (s.field_dump) {
      vora::dump_field(reported, i, vora::output_files().dump);
      FUZZ_CHECK(vora::field_padded(i).size() == static_cast<size_t>(set.layout[i].width),
                 "the dump cell of field %d is not as wide as the field", i + 1);
    }
  }
  if (s.field_dump)
    vora::end_dump_line();
}

} // namespace vora_fuzz
