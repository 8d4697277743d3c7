// fuzz_contract_line.cpp - fuzz target: arbitrary lines of the contract
// record (program 81047), split and validated under switches that the input
// chooses, with the small valid-entry lists of the record tests.
#include "contract.h"
#include "fixture_lists.h"
#include "whole_line.h"

// Binds the contract record with its lists.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vora_fuzz::start_whole_line(contract_record(), vora_test::install_contract_lists);
  return 0;
}

// Validates one line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vora_fuzz::whole_line(data, size);
  return 0;
}
