// consults_test.cpp - a record's layout lists, for each field, the other
// fields that its rules consult (consulted_fields).  In this test build the
// field primitives note every field they read; over every row of the case
// tables, each validator reads its own field and the fields it consults,
// and no other, and each field it consults is read on some row.  Compiled,
// with the record's case tables, into the record's consults program.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "line_harness.h"
#include "record_cases.h"
#include "vora/engine.h"
#include "vora/fields.h"

#ifndef VORA_TRACE_FIELD_READS
#error "the consults test needs the primitives' read trace (VORA_TRACE_FIELD_READS)"
#endif

namespace vora_test {

namespace {

// The names of the fields whose bits are set.
std::string names(uint64_t fields) {
  const vora::RecordSet &set = record_cases().record();
  std::string out;
  for (int i = 0; i < set.profile->field_count; ++i) {
    if (fields >> i & 1)
      out += (out.empty() ? "" : ", ") + std::string(set.layout[i].name);
  }
  return out;
}

// Field i and the fields it consults, one bit each.
uint64_t allowed_reads(int i) {
  uint64_t bits = uint64_t{1} << i;
  for (int no : vora::consulted_fields(record_cases().record(), i + 1))
    bits |= uint64_t{1} << (no - 1);
  return bits;
}

TEST(Consults, ValidatorsReadTheirFieldAndTheFieldsTheyConsultOnly) {
  prepare_record();
  const vora::RecordSet &set = record_cases().record();
  const int n = set.profile->field_count;
  ASSERT_LE(n, 64);
  // For each field: every field its validator read, the fields it read
  // beyond those it may, and the first row on which it did.
  std::vector<uint64_t> read_somewhere(static_cast<size_t>(n), 0);
  std::vector<uint64_t> read_beyond(static_cast<size_t>(n), 0);
  std::vector<std::string> first_beyond(static_cast<size_t>(n));
  for (const Row &row : all_rows()) {
    const Values values = edited(row.c->edits);
    for (LineForm form : forms_for(values)) {
      apply_switches(*row.c);
      load_line(make_line(values, form), format_of(form));
      for (int f = 0; f < n; ++f) {
        const size_t k = static_cast<size_t>(f);
        vora::traced_field_reads = 0;
        vora::current_field = f;
        set.layout[f].validator();
        const uint64_t reads = vora::traced_field_reads;
        read_somewhere[k] |= reads;
        if ((reads & ~allowed_reads(f)) != 0 && read_beyond[k] == 0)
          first_beyond[k] = "case \"" + row.c->name + "\", " + form_name(form);
        read_beyond[k] |= reads & ~allowed_reads(f);
      }
    }
  }
  for (int f = 0; f < n; ++f) {
    const size_t k = static_cast<size_t>(f);
    EXPECT_EQ(names(read_beyond[k]), "")
        << set.layout[f].name << " reads fields it does not consult, first on " << first_beyond[k];
    const uint64_t consulted = allowed_reads(f) & ~(uint64_t{1} << f);
    EXPECT_EQ(names(consulted & ~read_somewhere[k]), "")
        << set.layout[f].name << " consults fields that no case makes it read";
  }
}

// The trace itself: a read of one field notes that field and no other.
TEST(Consults, TheTraceNotesEachFieldRead) {
  prepare_record();
  load_line(make_line(record_cases().base, LineForm::comma), 1);
  vora::traced_field_reads = 0;
  vora::field_view(1);
  EXPECT_EQ(vora::traced_field_reads, uint64_t{1} << 1);
  vora::field_long(0);
  EXPECT_EQ(vora::traced_field_reads, uint64_t{3});
}

} // namespace

} // namespace vora_test
