// fuzz_contract_line.cpp - fuzz target: arbitrary lines of the contract
// record (program 81047), split and validated under switches that the input
// chooses, with small fixed valid-entry lists.
#include "contract.h"
#include "line_harness.h"
#include "whole_line.h"

namespace {

// Small valid-entry lists of the coded fields.
void install_lists() {
  using vora_test::set_valid_entries;
  set_valid_entries("RECID", {"81047", "81147", "81947"});
  set_valid_entries("INSTID", {"0001", "0002"});
  set_valid_entries("TERMS", {"1", "2", "3"});
  set_valid_entries("MOEMP", {"1", "2", "3", "4", "5", "6"});
  set_valid_entries("ACEMPFUN", {"1", "2", "X"});
  set_valid_entries("TCHWLH", {"1", "2", "X"});
  set_valid_entries("GRADE", {"01", "02", "XX"});
  set_valid_entries("SMPH", {"1", "2", "X"});
  set_valid_entries("SOBS", {"01", "02", "XX"});
  set_valid_entries("SSOBS", {"01", "02", "XX"});
  set_valid_entries("NHSCON", {"1", "2", "3", "4", "X"});
  set_valid_entries("NHSCONGR", {"01", "02", "XX"});
  set_valid_entries("HSPEC", {"01", "13", "14", "21", "XX"});
  set_valid_entries("HEIJOINT", {"H001", "XXXX"});
  for (const char *act : {"ACT1", "ACT2", "ACT3"})
    set_valid_entries(
        act, {"1", "2A", "2B", "3A", "3B", "3C", "4A", "4B", "5", "6", "7", "8", "9", "XX"});
  for (const char *centre : {"CCENTRE1", "CCENTRE2", "CCENTRE3"})
    set_valid_entries(centre, {"01", "05", "09", "10", "15", "22", "29", "XX"});
}

} // namespace

// Binds the contract record with its lists.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vora_fuzz::start_whole_line(contract_record(), install_lists);
  return 0;
}

// Validates one line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vora_fuzz::whole_line(data, size);
  return 0;
}
