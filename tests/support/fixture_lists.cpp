// fixture_lists.cpp - the valid-entry lists of the record tests' fixtures.
#include "fixture_lists.h"

#include "line_harness.h"

namespace vora_test {

void install_contract_lists() {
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
  // Without "XXXX": the fill value passes HEIJOINT on its own.
  set_valid_entries("HEIJOINT", {"H001"});
  // The activity lists hold the thirteen other activities, "2A", a code that
  // is neither ("ZZ") and one that starts with a space.
  for (const char *act : {"ACT1", "ACT2", "ACT3"})
    set_valid_entries(act, {"1", "2A", "2B", "3A", "3B", "3C", "4A", "4B", "5", "6", "7", "8", "9",
                            "XX", "ZZ", " 1"});
  for (const char *centre : {"CCENTRE1", "CCENTRE2", "CCENTRE3"})
    set_valid_entries(centre, {"01", "05", "09", "10", "15", "22", "29", "XX"});
}

void install_person_lists() {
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
  set_subject_codes({"C100", "F300"});
}

} // namespace vora_test
