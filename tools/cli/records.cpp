// records.cpp - the kit's two record types, their rule sets and what each
// record knows of itself.
#include "records.h"

#include <algorithm>
#include <cstring>

#include "contract.h"
#include "person.h"

namespace vora_cli {

namespace {

// Holds constant tables for two kinds of record and answers lookups on them. A caller first gets a
// KitRecord by kind, name or code, then passes it to the field functions. Those draw on two
// sources: field_place() searches the layout of the record's rule set, while field_form(),
// date_bounds() and not_before() search its table of forms through form_entry(). Nothing here
// changes after it is set up, so calls may come in any order.
constexpr std::string_view kContractCodes[] = {"81047", "81147", "81947"};
constexpr std::string_view kPersonCodes[] = {"81046"};
constexpr std::string_view kContractKeys[] = {"STAFFID", "CONTID"};
constexpr std::string_view kPersonKeys[] = {"STAFFID"};

constexpr FormOfField kContractForms[] = {
    {"STARTCON", FieldForm::date, "", 0, 20040731},
    {"ENDCON", FieldForm::date, "STARTCON", 0, 20040731},
    {"CONFTE", FieldForm::proportion, ""},
    {"PSCAG", FieldForm::proportion, ""},
    {"CCPROP1", FieldForm::proportion, ""},
    {"CCPROP2", FieldForm::proportion, ""},
    {"CCPROP3", FieldForm::proportion, ""},
    {"STAFFID", FieldForm::digits, ""},
    {"SALREF", FieldForm::digits, ""},
};
constexpr FormOfField kPersonForms[] = {
    {"BIRTHDTE", FieldForm::date, "", 19130801, 19880731},
    {"DATEFHEI", FieldForm::date, "BIRTHDTE", 0, 20040731},
    {"DATELEFT", FieldForm::date, "DATEFHEI", 20020731, 20040731},
    {"STAFFID", FieldForm::digits, ""},
    {"TOTSAL", FieldForm::digits, ""},
};
constexpr std::string_view kPersonSubjectFields[] = {"ACCDIS1", "ACCDIS2"};

// Null means the field has no entry in the table; each caller turns that into its own default: the
// free form, zero dates or an empty name.
const FormOfField *form_entry(const KitRecord &record, std::string_view name) {
  const auto at = std::ranges::find(record.forms, name, &FormOfField::name);
  return at != record.forms.end() ? &*at : nullptr;
}

} // namespace

// kit_record() picks by position, so the contract entry must stay first and the person entry
// second.
const KitRecord kKitRecords[2] = {
    {"81047",
     "contract",
     contract_record,
     kContractCodes,
     kContractKeys,
     "INSTID",
     kContractForms,
     {}},
    {"81046", "person", person_record, kPersonCodes, kPersonKeys, "INSTID", kPersonForms,
     kPersonSubjectFields},
};

const KitRecord &kit_record(KitKind kind) {
  return kKitRecords[kind == KitKind::contract ? 0 : 1];
}

const KitRecord *find_kit_record(std::string_view name) {
  for (const KitRecord &r : kKitRecords) {
    if (name == r.code || name == r.kind)
      return &r;
  }
  return nullptr;
}

// Stricter than find_kit_record(): "person" is found there but gives null here, where only the
// code counts.
const KitRecord *find_kit_code(std::string_view code) {
  for (const KitRecord &r : kKitRecords) {
    if (code == r.code)
      return &r;
  }
  return nullptr;
}

// Searches each record's whole list of codes, so "81147" gives the contract record although
// find_kit_code() knows that record only as "81047".
const KitRecord *record_of_recid(std::string_view recid) {
  for (const KitRecord &r : kKitRecords) {
    if (std::ranges::find(r.recid_codes, recid) != r.recid_codes.end())
      return &r;
  }
  return nullptr;
}

FieldPlace field_place(const KitRecord &record, std::string_view name) {
  const vora::RecordSet &set = record.rule_set();
  for (int i = 0; i < set.profile->field_count; ++i) {
    const vora::FLD &f = set.layout[i];
    // strnlen stops at the end of the array, so a name that fills it with no terminating NUL is
    // still compared correctly.
    if (name == std::string_view(f.name, strnlen(f.name, sizeof f.name)))
      return {i, f.width, f.column};
  }
  return {};
}

int field_index(const KitRecord &record, std::string_view name) {
  return field_place(record, name).index;
}

FieldForm field_form(const KitRecord &record, std::string_view name) {
  const FormOfField *e = form_entry(record, name);
  return e != nullptr ? e->form : FieldForm::free;
}

// Both outputs are written on every call: STARTCON of the contract gives 0 and 20040731, and a
// field without an entry gives 0 and 0.
void date_bounds(const KitRecord &record, std::string_view name, unsigned &first, unsigned &last) {
  const FormOfField *e = form_entry(record, name);
  first = e != nullptr ? e->first_date : 0;
  last = e != nullptr ? e->last_date : 0;
}

std::string_view not_before(const KitRecord &record, std::string_view name) {
  const FormOfField *e = form_entry(record, name);
  return e != nullptr ? e->not_before : std::string_view();
}

// False for every field of the contract record, whose list of subject fields is empty.
bool is_subject_field(const KitRecord &record, std::string_view name) {
  return std::ranges::find(record.subject_fields, name) != record.subject_fields.end();
}

} // namespace vora_cli
