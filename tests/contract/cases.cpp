// cases.cpp - the contract record under test: the base record, the fixture
// lists, the edit groups, and the record's case tables for the shared tests.
#include "contract_cases.h"
#include "fixture_lists.h"

namespace contract_test {

using namespace contract;

namespace {

// A contract on TERMS 1, activity 2A in cost centre 10 at 100 per cent, the
// second and third triples empty, salary point I05 without a salary
// reference, dates 1 January 2003 to 30 June 2004.  It breaks no rule with
// the lists below and no country switch on.
const Values &base_record() {
  static const Values base = {
      "81047",         // RECID
      "0001",          // INSTID
      "A",             // CAMPID
      "0310010000012", // STAFFID
      "C0001",         // CONTID
      "1",             // TERMS
      "1",             // MOEMP
      "1",             // ACEMPFUN
      "100.0",         // CONFTE
      "1",             // TCHWLH
      "01",            // GRADE
      "1",             // SMPH
      "01",            // SOBS
      "100.0",         // PSCAG
      "01",            // SSOBS
      "I05",           // SPOINT
      "XXXXXXX",       // SALREF
      "X",             // NHSCON
      "XX",            // NHSCONGR
      "XX",            // HSPEC
      "XXXX",          // HEIJOINT
      "20030101",      // STARTCON
      "20040630",      // ENDCON
      "2A",            // ACT1
      "10",            // CCENTRE1
      "100.0",         // CCPROP1
      "XX",            // ACT2
      "XX",            // CCENTRE2
      "XXXXX",         // CCPROP2
      "XX",            // ACT3
      "XX",            // CCENTRE3
      "XXXXX",         // CCPROP3
  };
  return base;
}

} // namespace

std::vector<Edit> terms_3_line() {
  return {{RECID, "81147"}, {TERMS, "3"}, {MOEMP, "3"}, {SMPH, "X"}};
}

std::vector<Edit> variant_81947_line() {
  return {
      {RECID, "81947"}, {CONTID, "1"}, {STARTCON, "99991231"}, {ENDCON, "99991231"}, {TCHWLH, "X"}};
}

std::vector<Edit> other_activities_line() {
  return {{ACT1, "1"}, {ACEMPFUN, "X"}, {TCHWLH, "X"}, {GRADE, "XX"}};
}

std::vector<Edit> second_triple_line() {
  return {{ACT2, "1"}, {CCENTRE2, "10"}, {CCPROP2, "050.0"}, {CCPROP1, "050.0"}};
}

std::vector<Edit> third_triple_line() {
  return {{ACT3, "1"}, {CCENTRE3, "10"}, {CCPROP3, "050.0"}, {CCPROP1, "050.0"}};
}

} // namespace contract_test

const vora_test::RecordCases &vora_test::record_cases() {
  static const RecordCases cases = [] {
    RecordCases c{
        contract_record, contract_test::base_record(), vora_test::install_contract_lists, {}};
    for (const auto *tables :
         {&contract_test::cases_fields_1_16(), &contract_test::cases_fields_17_32()})
      c.tables.insert(c.tables.end(), tables->begin(), tables->end());
    return c;
  }();
  return cases;
}
