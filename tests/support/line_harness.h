// line_harness.h - feeding single lines through a record's validators, in
// process, for the rule tables of the two records.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "vora/layout.h"

namespace vora_test {

// Binds a record for the tests and resets the run settings.
void bind_test_record(const vora::RecordSet &set);

// Resets every run setting to its default (country switches, -j, format...).
void reset_settings();

// Replaces the valid-entry list of the record field named field with codes.
void set_valid_entries(const char *field, std::initializer_list<const char *> codes);
// Replaces the subject-code list with codes.
void set_subject_codes(std::initializer_list<const char *> codes);

// Puts line into the line buffer and splits it in the given input format
// (1 comma, 2 tab, 3 fixed-length); returns the splitter's result.
int load_line(const std::string &line, int format = 1);

// Loads line and calls every field's validator in layout order; returns the
// rule numbers that the validators returned (nonzero results only), in field
// order.
std::vector<int> rules_reported(const std::string &line, int format = 1);

// Loads line and returns the result of one field's validator (0-based index).
int field_result(const std::string &line, int field, int format = 1);

} // namespace vora_test
