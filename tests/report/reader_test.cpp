// reader_test.cpp - the columns of a report line: what the reader takes and
// what it refuses, on lines as the contract program writes them in the raw
// layout and on near misses that no run writes.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "contract.h"
#include "report_reader.h"

namespace {

struct LineCase {
  const char *name;
  std::string text;
  bool taken;
};

void PrintTo(const LineCase &c, std::ostream *os) {
  *os << c.name;
}

class RawLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RawLine, TakenOnlyAsWritten) {
  const LineCase &c = GetParam();
  vora_report::ReportFormat format;
  format.record = &contract_record();
  format.layout.raw = true;
  vora_report::ErrorLine e;
  const char *problem = vora_report::parse_error_line(c.text, format, e);
  EXPECT_EQ(problem == nullptr, c.taken) << (problem != nullptr ? problem : "taken");
  if (c.taken) {
    EXPECT_EQ(e.line, 11u);
    EXPECT_EQ(e.field, "SSOBS");
    EXPECT_EQ(e.value, "XX");
  }
}

// The raw layout's columns: line, key, record-type number (%02u), field,
// name, rule, severity, data.
const std::string kKey = "9510079909546   ";
INSTANTIATE_TEST_SUITE_P(
    Columns, RawLine,
    ::testing::Values(
        LineCase{"AsWritten", "00000011 " + kKey + " 47 015 SSOBS    025394 0099  <XX>          ",
                 true},
        // A number wider than its width never has a leading zero: %02u of 47
        // is "47", and "047" is no record-type column.
        LineCase{"RecordTypeWithLeadingZero",
                 "00000011 " + kKey + " 047 015 SSOBS    025394 0099  <XX>          ", false},
        LineCase{"LineNumberWithLeadingZero",
                 "000000011 " + kKey + " 47 015 SSOBS    025394 0099  <XX>          ", false},
        LineCase{"OtherRecordType",
                 "00000011 " + kKey + " 46 015 SSOBS    025394 0099  <XX>          ", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
