// line_cache_test.cpp - what the primitives remember of a line (each token's
// length, each field's date) must never outlive the line: a new line,
// another format or another record all read afresh, and a split never
// writes into the record's table.
#include <algorithm>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "line_harness.h"
#include "test_layout.h"
#include "vora/dates.h"
#include "vora/engine.h"
#include "vora/fields.h"

namespace {

using namespace primitives_test;

class LineCache : public ::testing::Test {
protected:
  void SetUp() override { bind_layout(); }
};

TEST_F(LineCache, EveryNewLineIsReadAfresh) {
  // Dates and texts of two lines in turn, in every format and in every
  // order of formats: nothing of the line before may show through.
  const char *dates[] = {"20040101", "1/2/2004", "31-12-2005", "", "99999999"};
  const char *expected[] = {"01/01/2004", "01/02/2004", "31/12/2005", "", "99/99/9999"};
  for (int round = 0; round < 2; ++round) {
    for (int format : kFormats) {
      for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(std::string(format_name(format)) + " " + dates[k]);
        load_with(DATE, dates[k], format);
        EXPECT_EQ(vora::date_text(DATE), expected[k]);
        EXPECT_EQ(vora::field_text(DATE), dates[k]);
        EXPECT_EQ(vora::is_date8(DATE), k == 0 || k == 4 ? 1 : 0);
      }
    }
  }
}

TEST_F(LineCache, ASplitWritesNothingIntoTheRecordTable) {
  // Where a field lies on a line is the line's: lines of every format, of
  // fields that move from line to line, leave the layout byte for byte as it
  // was bound, and each reads at its own places.
  const auto table = [] {
    const auto *bytes = reinterpret_cast<const unsigned char *>(layout);
    return std::string(bytes, bytes + sizeof layout);
  };
  const std::string bound = table();
  struct Case {
    const char *line;
    int format;
    std::string_view text; // TEXT as the line holds it
    std::string_view code; // CODE
  };
  static constexpr Case cases[] = {
      {"81047,1234,05,x,20040101,AB,050.0,AB1,LONG", kComma, "AB", "AB1"},
      {"\"81047\",1234,05,x,20040101,\"A,B\",050.0,C,LONG", kComma, "A,B", "C"},
      {"81047\t1\t\tx\t\tLONGER TEXT\t1\tXYZ\tL", kTab, "LONGER TEXT", "XYZ"},
      {"81047123405123456789012801/01/2004TEXT    050.0AB1LONG", kFixed, "TEXT", "AB1"},
      {"81047,1234", kComma, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    vora_test::load_line(c.line, c.format);
    EXPECT_EQ(vora::field_text(TEXT), c.text);
    EXPECT_EQ(vora::field_text(CODE), c.code);
    EXPECT_EQ(table(), bound);
  }
}

TEST_F(LineCache, ALineChangedInPlaceAndSplitAgainIsReadAgain) {
  vora_test::load_line("81047,1234,05,x,20040101,AB,050.0,AB1,LONG", kComma);
  EXPECT_EQ(vora::date_text(DATE), "01/01/2004");
  EXPECT_EQ(vora::field_long(NUM), 5);
  // The same buffer rewritten with other values of other lengths.
  vora_test::load_line("81047,1234,7,x,20051231,ABCDEFGH,100.0,A,LONG", kComma);
  EXPECT_EQ(vora::date_text(DATE), "31/12/2005");
  EXPECT_EQ(vora::field_long(NUM), 7);
  EXPECT_EQ(vora::field_text(TEXT), "ABCDEFGH");
  EXPECT_EQ(vora::field_text(CODE), "A");
}

TEST_F(LineCache, ARecordBoundAfterTheSplitReadsTheLineThroughItsOwnLayout) {
  vora_test::load_line("81047,1234,05,x,20040101,ABCDEFGH,050.0,AB1,LONG", kComma);
  EXPECT_EQ(vora::field_raw(TEXT), "ABCDEFGH");
  // Another record over the same line: the same positions, TEXT two wide.
  static vora::FLD narrow[kFieldCount];
  std::copy(std::begin(layout), std::end(layout), narrow);
  narrow[TEXT].width = 2;
  vora_test::bind_test_record({narrow, rules, &profile, &version});
  EXPECT_EQ(vora::field_raw(TEXT), "AB");
  EXPECT_EQ(vora::field_text(TEXT), "ABCDEFGH");
}

} // namespace
