// fuzz_person_line.cpp - fuzz target: arbitrary lines of the person record
// (program 81046), split and validated under switches that the input
// chooses, with small fixed valid-entry lists and subject codes.
#include "line_harness.h"
#include "person.h"
#include "whole_line.h"

namespace {

// Small valid-entry lists of the coded fields, and subject codes.
void install_lists() {
  using vora_test::set_valid_entries;
  set_valid_entries("RECID", {"81046"});
  set_valid_entries("INSTID", {"0154", "0002"});
  set_valid_entries("GENDER", {"1", "2"});
  set_valid_entries("NATION", {"2826", "1250", "5826", "6826", "7826", "8826"});
  set_valid_entries("ETHNIC", {"10", "11", "13", "14", "90"});
  set_valid_entries("NATID1", {"B", "E", "I", "O", "S", "W", "R", "U", "X"});
  set_valid_entries("NATID2", {"B", "E", "I", "O", "S", "W", "R", "U", "X"});
  set_valid_entries("DISABLED", {"1", "2", "9"});
  set_valid_entries("PREVEMP", {"01", "02", "15", "16", "21", "99", "XX"});
  set_valid_entries("PREVHEI", {"1150", "1001"});
  set_valid_entries("HQHELD", {"11", "21", "31", "99", "XX"});
  set_valid_entries("REGBODY", {"01", "02"});
  set_valid_entries("ABLWELSH", {"X", "1", "2"});
  set_valid_entries("LEDEST", {"XX", "05", "16", "22", "23", "31", "99"});
  set_valid_entries("RESACT", {"1", "2", "3"});
  set_valid_entries("UOA", {"11A", "12", "XXX"});
  vora_test::set_subject_codes({"C100", "F300", "X"});
}

} // namespace

// Binds the person record with its lists.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vora_fuzz::start_whole_line(person_record(), install_lists);
  return 0;
}

// Validates one line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vora_fuzz::whole_line(data, size);
  return 0;
}
