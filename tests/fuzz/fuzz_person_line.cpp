// fuzz_person_line.cpp - fuzz target: arbitrary lines of the person record
// (program 81046), split and validated under switches that the input
// chooses, with the small valid-entry lists and subject codes of the record
// tests.
#include "fixture_lists.h"
#include "line_harness.h"
#include "person.h"
#include "whole_line.h"

// Binds the person record with its lists.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vora_fuzz::start_whole_line(person_record(), vora_test::install_person_lists);
  return 0;
}

// Validates one line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vora_fuzz::whole_line(data, size);
  return 0;
}
