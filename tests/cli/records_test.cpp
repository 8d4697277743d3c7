// records_test.cpp - what the kit's records know of themselves: every field
// they name is a field of their layout, the fixed key widths are the
// layouts', a RECID finds its record, and lookups by name give the layout's
// places and the record's forms.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records.h"

namespace {

using vora_cli::FieldForm;
using vora_cli::KitKind;
using vora_cli::KitRecord;

// Every field that a record's knowledge names must stand in its layout, or
// the tools would look for a column that the program never reads.
TEST(KitRecordKnowledge, EveryNamedFieldIsInTheLayout) {
  // The loop runs over the whole table, so a record added to it is checked without a change here.
  for (const KitRecord &r : vora_cli::kKitRecords) {
    // The messages below give only a field name; the trace adds which record it belongs to.
    SCOPED_TRACE(std::string(r.kind));
    EXPECT_TRUE(vora_cli::field_place(r, r.institution_field));
    EXPECT_FALSE(r.key_fields.empty());
    for (std::string_view k : r.key_fields)
      EXPECT_TRUE(vora_cli::field_place(r, k)) << k;
    for (const vora_cli::FormOfField &f : r.forms) {
      EXPECT_TRUE(vora_cli::field_place(r, f.name)) << f.name;
      // An empty not_before means that the field has no partner. Otherwise both fields must be
      // dates, as with ENDCON, which names STARTCON, or the pair could not be put in order.
      if (!f.not_before.empty()) {
        EXPECT_TRUE(vora_cli::field_place(r, f.not_before)) << f.not_before;
        EXPECT_EQ(f.form, FieldForm::date) << f.name;
        EXPECT_EQ(vora_cli::field_form(r, f.not_before), FieldForm::date) << f.not_before;
      }
    }
    for (std::string_view s : r.subject_fields)
      EXPECT_TRUE(vora_cli::field_place(r, s)) << s;
    // The record's own code is its first RECID code.
    ASSERT_FALSE(r.recid_codes.empty());
    // The assertion before this matters, since front() of an empty list is undefined.
    EXPECT_EQ(r.recid_codes.front(), r.code);
  }
}

TEST(KitRecordKnowledge, FixedKeyWidthsAreTheLayouts) {
  const KitRecord &contract = vora_cli::kit_record(KitKind::contract);
  const KitRecord &person = vora_cli::kit_record(KitKind::person);
  // One constant serves both records for each of these two widths, so both layouts must agree with
  // it. By the field table below, STAFFID is 13 wide in the contract layout.
  for (const KitRecord *r : {&contract, &person}) {
    EXPECT_EQ(static_cast<size_t>(vora_cli::field_place(*r, "STAFFID").width),
              vora_cli::kStaffIdWidth);
    EXPECT_EQ(static_cast<size_t>(vora_cli::field_place(*r, r->institution_field).width),
              vora_cli::kInstitutionWidth);
  }
  // CONTID is checked for the contract record alone, because the person layout has no such field.
  EXPECT_EQ(static_cast<size_t>(vora_cli::field_place(contract, "CONTID").width),
            vora_cli::kContractIdWidth);
}

TEST(KitRecordKnowledge, KindsNameTheirRecords) {
  EXPECT_EQ(vora_cli::kit_record(KitKind::contract).code, "81047");
  EXPECT_EQ(vora_cli::kit_record(KitKind::person).code, "81046");
  // Addresses are compared, so both lookups must lead to the same table entry and not to an equal
  // copy. The find call takes either the kind's word or the record's code.
  EXPECT_EQ(&vora_cli::kit_record(KitKind::contract), vora_cli::find_kit_record("contract"));
  EXPECT_EQ(&vora_cli::kit_record(KitKind::person), vora_cli::find_kit_record("81046"));
}

struct RecidCase {
  const char *recid;
  const char *kind; // nullptr: no record
};

// The variants differ in the third digit, but not every digit is accepted: 81147 is a contract
// code while 81247 is none, and 81146 is no person code. The other refused values are one
// character short, one too long, empty, or spelt with the letter O for the zero.
const RecidCase kRecidCases[] = {
    {"81047", "contract"}, {"81147", "contract"}, {"81947", "contract"}, {"81046", "person"},
    {"81247", nullptr},    {"81146", nullptr},    {"8104", nullptr},     {"810470", nullptr},
    {"", nullptr},         {"81O47", nullptr},
};

class RecidOfRecord : public testing::TestWithParam<RecidCase> {};

TEST_P(RecidOfRecord, FindsTheRecordOfItsCodeAndVariants) {
  const RecidCase &c = GetParam();
  const KitRecord *r = vora_cli::record_of_recid(c.recid);
  if (c.kind == nullptr) {
    EXPECT_EQ(r, nullptr) << c.recid;
  } else {
    ASSERT_NE(r, nullptr) << c.recid;
    EXPECT_EQ(r->kind, c.kind) << c.recid;
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, RecidOfRecord, testing::ValuesIn(kRecidCases));

// Index and column count from 0, and the column leaves out separators: in the person record INSTID
// has index 1 and starts at 5, right after five places for the first field. A column of -1 on a
// known field means that the row does not check it.
struct FieldCase {
  KitKind kind;
  const char *name;
  int index; // -1: not a field of the record
  int width;
  int column;
  FieldForm form;
  const char *before; // not_before
  bool subject;
};

// BIRTHDTE and CONTID are each asked of the record that lacks them, so a lookup that ignored its
// record argument would fail. The empty name must not match any field either.
const FieldCase kFieldCases[] = {
    {KitKind::contract, "RECID", 0, 5, 0, FieldForm::free, "", false},
    {KitKind::contract, "CONTID", 4, 20, 23, FieldForm::free, "", false},
    {KitKind::contract, "ENDCON", 22, 8, 91, FieldForm::date, "STARTCON", false},
    {KitKind::contract, "CCPROP3", 31, 5, -1, FieldForm::proportion, "", false},
    {KitKind::contract, "STAFFID", 3, 13, -1, FieldForm::digits, "", false},
    {KitKind::contract, "BIRTHDTE", -1, 0, 0, FieldForm::free, "", false},
    {KitKind::person, "INSTID", 1, 4, 5, FieldForm::free, "", false},
    {KitKind::person, "DATELEFT", 18, 8, 67, FieldForm::date, "DATEFHEI", false},
    {KitKind::person, "TOTSAL", 22, 7, 81, FieldForm::digits, "", false},
    {KitKind::person, "ACCDIS2", 15, 4, 60, FieldForm::free, "", true},
    {KitKind::person, "CONTID", -1, 0, 0, FieldForm::free, "", false},
    {KitKind::person, "", -1, 0, 0, FieldForm::free, "", false},
};

class FieldOfRecord : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldOfRecord, LooksUpByName) {
  const FieldCase &c = GetParam();
  const KitRecord &r = vora_cli::kit_record(c.kind);
  const vora_cli::FieldPlace p = vora_cli::field_place(r, c.name);
  EXPECT_EQ(p.index, c.index);
  EXPECT_EQ(vora_cli::field_index(r, c.name), c.index);
  // For an unknown name only the index of -1 is required; the zeros for width and column in such
  // rows are never compared.
  if (c.index >= 0) {
    EXPECT_EQ(p.width, c.width);
    if (c.column >= 0) {
      EXPECT_EQ(p.column, c.column);
    }
  }
  // These three lookups are checked for unknown names too, which must give the free form, an empty
  // partner and false.
  EXPECT_EQ(vora_cli::field_form(r, c.name), c.form);
  EXPECT_EQ(vora_cli::not_before(r, c.name), c.before);
  EXPECT_EQ(vora_cli::is_subject_field(r, c.name), c.subject);
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldOfRecord, testing::ValuesIn(kFieldCases));

} // namespace
