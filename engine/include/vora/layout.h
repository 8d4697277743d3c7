// layout.h - the shared record types of the validation engine.
//
// A rule set hands the engine four objects: the record layout table (one FLD
// per field), the rule catalogue (one RuleDef per rule), the record profile
// and the rules version block.  The engine changes only their run-time
// members, and the layout's only at start-up: valid-entry lists and skip
// flags before the first line, hit counters and stored severities as lines
// are committed.  Where a field lies on the current line is the validating
// thread's own (its scanner, vora/line_scanner.h), never the layout's.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

namespace vora {

// A list of valid codes, filled from a reference file before the first line.
struct ValidEntryList {
  uint32_t count = 0;           // number of codes stored
  uint32_t capacity = 0;        // room of the item array while loading
  const char **items = nullptr; // the codes, each pointing into the string pool
  const void *index = nullptr;  // lookup structure built after loading (reference.cpp)
};

// A validator returns 0 or the number of the first rule its field breaks,
// leaving that rule's level in current_severity.
using Validator = int (*)();

// The other fields of its record that a field's rules read, by field number
// (1-based, in the order written).  Written in the layout table from the
// fields' 0-based indexes: {TERMS, ACT1}.
struct ConsultedFields {
  static constexpr int kMax = 8;
  int count = 0;           // numbers held
  int field_no[kMax] = {}; // the numbers

  constexpr ConsultedFields() = default;
  consteval ConsultedFields(std::initializer_list<int> indexes) {
    for (int i : indexes) {
      if (count == kMax || i < 0)
        throw "a field consults at most eight other fields, by index";
      field_no[count++] = i + 1;
    }
  }
};

// One entry of the record layout table.
struct FLD {
  int field_no;                 // 1-based field number; entry n-1 holds field n
  char name[16];                // abbreviation, shown in reports, found by field_index
  int type_code;                // 0/1 plain text, 2 reference-file column, 3 date
  int width;                    // characters of the field (fixed-length column width)
  int column;                   // 0-based start of the fixed-length column
  int dump_flag;                // 0 shows the field as not applicable under -g5 (dump mode)
  Validator validator;          // the field's rule check
  ValidEntryList valid_entries; // the field's list of valid codes (run-time)
  int skip;                     // set by -i (run-time)
  ConsultedFields consults{};   // other fields that the validator reads (none for the engine)
};

// One entry of the rule catalogue; a field's rules stand together.
struct RuleDef {
  int field_no;       // 1-based number of the field that reports the rule
  int rule_no;        // rule number, unique within the catalogue
  int severity;       // the rule's level; overwritten by every hit (run-time)
  unsigned hit_count; // lines on which the rule was reported (run-time)
};

// The per-program constants.
struct RecordProfile {
  int record_type_no;          // printed in raw lines and in the control-file name
  char code[8];                // record-type code, e.g. "81047"
  int record_length;           // sum of the widths
  int field_count;             // entries of the layout table
  int rule_count;              // entries of the rule catalogue
  char valid_entries_file[12]; // code + "va.csv"
  char error_file[12];         // code + ".err"; -g6 sets its third character to '1'
  char catalogue_file[12];     // code + ".bin"
  char errors_suffix[8];       // ".ERRORS"
  char warnings_suffix[12];    // ".WARNINGS"
  char summary_suffix[12];     // ".SUMMARY"
  char inf_suffix[8];          // ".INF"
  char rule_list_file[12];     // code + "rl.csv"
  int key_field;               // 0-based index of the report key field
  int secondary_key_fields[2]; // 0-based indexes of the secondary key columns
  char reference_dir[256];     // where veldcode.csv and postcode.csv are looked for; -p
};

// The rules version block.
struct RulesVersion {
  int load_postcodes;     // nonzero: load postcode.csv
  int load_subject_codes; // nonzero: load veldcode.csv
  char rules_version[4];  // e.g. "1.7"
  char date_written[20];  // yyyy-mm-dd hh:mm:ss
};

// An entry of a built-in code table: up to 5 characters, NUL-padded.  A table
// ends with an entry whose first byte is NUL.
struct CodeEntry {
  char text[6];
};

// The most fields a record may have: the token table of a line holds them all.
constexpr int kMaxRecordFields = 64;

// Every field's validator of the current line in layout order, each outcome
// reported as validate_field reports it (vora/rules.h: validate_fields).
using LineValidator = void (*)(RuleDef *rules);

// The four objects of one rule set, and its validators as one call.
struct RecordSet {
  FLD *layout;
  RuleDef *rules;
  RecordProfile *profile;
  const RulesVersion *version;
  // The layout's validators in one call, for a run that validates every
  // field and writes only broken rules; null: one by one through the layout.
  LineValidator validate_fields = nullptr;
};

// The numbers of the other fields that the rules of field number field_no
// consult, as the record's layout table lists them; empty for a number that
// is not one of the record's fields.
inline std::span<const int> consulted_fields(const RecordSet &set, int field_no) {
  if (field_no < 1 || field_no > set.profile->field_count)
    return {};
  const ConsultedFields &c = set.layout[field_no - 1].consults;
  return {c.field_no, static_cast<size_t>(c.count)};
}

} // namespace vora
