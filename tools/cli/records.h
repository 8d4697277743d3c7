// records.h - the two record types of the kit as the subcommands of `vora`
// name them: by program code (81047, 81046) or by kind (contract, person),
// with the rule set that the program itself validates with, and what each
// record knows of itself beyond its layout: the codes its RECID may carry,
// its key fields, its institution field and the form of each field whose
// values are not a list of codes.  A field's width and column are its
// layout's; a tool finds a field by its name or its role, never by its
// place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vora/layout.h"

namespace vora_cli {

// What a field's values look like.
enum class FieldForm : uint8_t {
  free,       // any text of the field's width
  code,       // one of the field's valid entries
  date,       // yyyymmdd
  proportion, // 050.0, or XXXXX
  digits,     // the field's width of digits (X for not known)
};

// A field whose form is not a list of codes.
struct FormOfField {
  std::string_view name;       // the field
  FieldForm form;              // its form
  std::string_view not_before; // a date field this one is never before; empty if none
  // The dates the record's rules accept in a date field besides the open
  // date 99991231, yyyymmdd (0: no bound on that side).
  unsigned first_date = 0;
  unsigned last_date = 0;
};

struct KitRecord {
  std::string_view code; // "81047"
  std::string_view kind; // "contract", also the name of its working directory
  const vora::RecordSet &(*rule_set)();
  // The codes a line's RECID may carry: the record's own code, then its
  // variants.
  std::span<const std::string_view> recid_codes;
  // The fields that name a line of the return across runs and returns:
  // STAFFID, and CONTID for a contract.
  std::span<const std::string_view> key_fields;
  std::string_view institution_field; // INSTID
  std::span<const FormOfField> forms; // the fields whose form is not a list of codes
  // The fields whose codes are the subject codes (veldcode.csv).
  std::span<const std::string_view> subject_fields;
};

// The kit's two records.
enum class KitKind { contract, person };

// The contract record first, then the person record.
extern const KitRecord kKitRecords[2];

// The record of a kind.
const KitRecord &kit_record(KitKind kind);

// The record named by its code or its kind, or nullptr.
const KitRecord *find_kit_record(std::string_view name);
// The record whose program code is code (not its kind), or nullptr.
const KitRecord *find_kit_code(std::string_view code);
// The record whose RECID codes hold recid (its own code or a variant), or
// nullptr.
const KitRecord *record_of_recid(std::string_view recid);

// Where a field of a record lies, from its layout.
struct FieldPlace {
  int index = -1; // 0-based place in the layout; -1 when the record has no such field
  int width = 0;  // characters (the fixed-length column's width)
  int column = 0; // 0-based start of the fixed-length column
  explicit operator bool() const { return index >= 0; }
};

// The field of the record named name, or an empty place.
FieldPlace field_place(const KitRecord &record, std::string_view name);
// The index of the field named name in the record's layout, or -1.
int field_index(const KitRecord &record, std::string_view name);
// The form of field name of the record as the record knows it; free for a
// field of neither a form nor a list of codes (or no field).
FieldForm field_form(const KitRecord &record, std::string_view name);
// The field that a date field is never before, or an empty view.
std::string_view not_before(const KitRecord &record, std::string_view name);
// The dates the rules accept in date field name (FormOfField::first_date
// and last_date); both 0 for a field without bounds or no date field.
void date_bounds(const KitRecord &record, std::string_view name, unsigned &first, unsigned &last);
// Whether the field named name is one of the record's subject-code fields.
bool is_subject_field(const KitRecord &record, std::string_view name);

// The widths of the key and institution fields of the kit's records, for
// tools that keep keys in fixed room: the same as the layouts give (a test
// holds them to it).
constexpr size_t kStaffIdWidth = 13;    // STAFFID, both records
constexpr size_t kContractIdWidth = 20; // CONTID
constexpr size_t kInstitutionWidth = 4; // INSTID, both records

} // namespace vora_cli
