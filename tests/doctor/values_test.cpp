// values_test.cpp - the doctor's readings of single values and bytes: the
// repair of each spreadsheet form of a value (and when there is none), the
// decoding of bytes outside ASCII with the table of --ascii, and the
// --columns list.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reading.h"

namespace vora_doctor {
namespace {

// The contract record's domains with the kit's own lists.
const RecordDomains &contract() {
  return record_domains(*vora_cli::find_kit_record("contract"), VORA_SOURCE_DIR "/kit", "");
}

// The domain of a field of the contract record, else of the person record.
const Domain &domain_of(const char *name) {
  for (const char *kind : {"contract", "person"}) {
    const RecordDomains &d =
        record_domains(*vora_cli::find_kit_record(kind), VORA_SOURCE_DIR "/kit", "");
    for (int i = 0; i < d.count; ++i) {
      if (std::string(d.field[i].name) == name)
        return d.field[i];
    }
  }
  ADD_FAILURE() << name;
  return contract().field[0];
}

struct ValueCase {
  const char *field;
  const char *value;
  ValueKind kind;
  const char *repaired; // nullptr: left, ambiguous
  ColumnEvidence evidence = {};
};

void PrintTo(const ValueCase &c, std::ostream *os) {
  *os << c.field << " " << c.value;
}

class Values : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Values, RepairsOnlyWhatIsCertain) {
  const ValueCase &c = GetParam();
  const Domain &d = domain_of(c.field);
  std::string out;
  bool ambiguous = false;
  EXPECT_EQ(classify_value(d, c.value, c.evidence, out, ambiguous), c.kind);
  EXPECT_EQ(ambiguous, c.repaired == nullptr);
  if (c.repaired != nullptr && c.kind != ValueKind::none) {
    EXPECT_EQ(out, c.repaired);
  }
}

constexpr ColumnEvidence kDayFirst = {31, 12, false, false};
constexpr ColumnEvidence kMonthFirst = {12, 28, false, false};
constexpr ColumnEvidence kFractions = {0, 0, false, true};

INSTANTIATE_TEST_SUITE_P(
    Forms, Values,
    ::testing::Values(
        // Values in the record's form need nothing.
        ValueCase{"SOBS", "01", ValueKind::none, ""},
        ValueCase{"CONFTE", "050.0", ValueKind::none, ""},
        ValueCase{"STARTCON", "19930531", ValueKind::none, ""},
        ValueCase{"ENDCON", "99991231", ValueKind::none, ""},
        // Leading zeros: only where padding gives a valid entry.
        ValueCase{"SOBS", "1", ValueKind::leading_zeros, "01"},
        ValueCase{"SOBS", "9", ValueKind::none, ""},
        ValueCase{"GRADE", "7", ValueKind::leading_zeros, "07"},
        // Numbers as a spreadsheet writes them.
        ValueCase{"CONFTE", "50", ValueKind::number_format, "050.0"},
        ValueCase{"CONFTE", "50.00", ValueKind::number_format, "050.0"},
        ValueCase{"CCPROP1", "7.5", ValueKind::number_format, "007.5"},
        ValueCase{"CCPROP1", "100", ValueKind::number_format, "100.0"},
        ValueCase{"CCPROP1", "0.5", ValueKind::number_format, "000.5"},
        ValueCase{"CCPROP1", "0.5", ValueKind::number_format, "050.0", kFractions},
        ValueCase{"CCPROP1", "0.416", ValueKind::number_format, "041.6", kFractions},
        ValueCase{"CCPROP1", "50.25", ValueKind::number_format, nullptr},
        // Dates: the order of day and month from the value or its column.
        ValueCase{"STARTCON", "31/05/1993", ValueKind::date_format, "19930531"},
        ValueCase{"STARTCON", "5/31/1993", ValueKind::date_format, "19930531"},
        ValueCase{"STARTCON", "03/04/2001", ValueKind::date_format, nullptr},
        ValueCase{"STARTCON", "03/04/2001", ValueKind::date_format, "20010403", kDayFirst},
        ValueCase{"STARTCON", "03/04/2001", ValueKind::date_format, "20010304", kMonthFirst},
        ValueCase{"STARTCON", "04/04/2001", ValueKind::date_format, "20010404"},
        ValueCase{"STARTCON", "31/02/2001", ValueKind::date_format, nullptr},
        ValueCase{"ENDCON", "31/12/9999", ValueKind::date_format, "99991231"},
        ValueCase{"STARTCON", "1993-05-31", ValueKind::date_format, "19930531"},
        ValueCase{"STARTCON", "1993-02-30", ValueKind::date_format, nullptr},
        // Serial numbers: day 1 is 1 January 1900, and day 60 never was.
        ValueCase{"STARTCON", "1", ValueKind::date_format, "19000101"},
        ValueCase{"STARTCON", "59", ValueKind::date_format, "19000228"},
        ValueCase{"STARTCON", "60", ValueKind::date_format, nullptr},
        ValueCase{"STARTCON", "61", ValueKind::date_format, "19000301"},
        ValueCase{"STARTCON", "34120", ValueKind::date_format, "19930531"},
        ValueCase{"ENDCON", "2958465", ValueKind::date_format, "99991231"},
        // Dotted, dashed and year-first dates; month names; a year of two
        // digits leaves the century to a guess, the fill value included.
        ValueCase{"STARTCON", "26.05.1978", ValueKind::date_format, "19780526"},
        ValueCase{"STARTCON", "26-05-1978", ValueKind::date_format, "19780526"},
        ValueCase{"STARTCON", "03.04.2001", ValueKind::date_format, "20010403", kDayFirst},
        ValueCase{"STARTCON", "03.04.2001", ValueKind::date_format, nullptr},
        ValueCase{"STARTCON", "1978/05/26", ValueKind::date_format, "19780526"},
        ValueCase{"STARTCON", "1978.05.26", ValueKind::date_format, "19780526"},
        ValueCase{"STARTCON", "26-May-1978", ValueKind::date_format, "19780526"},
        ValueCase{"STARTCON", "5-sep-2001", ValueKind::date_format, "20010905"},
        ValueCase{"STARTCON", "26 May 1978", ValueKind::date_format, "19780526"},
        ValueCase{"STARTCON", "26-March-1978", ValueKind::date_format, "19780326"},
        ValueCase{"STARTCON", "26-May-78", ValueKind::date_format, nullptr},
        ValueCase{"STARTCON", "05/31/93", ValueKind::date_format, nullptr},
        // ... unless the field's bounds leave one century: a birth date
        // from 1 August 1913 to 31 July 1988, a leaving date from 31 July
        // 2002 to 31 July 2004.
        ValueCase{"BIRTHDTE", "26-May-78", ValueKind::date_format, "19780526"},
        ValueCase{"BIRTHDTE", "26/05/78", ValueKind::date_format, "19780526"},
        ValueCase{"BIRTHDTE", "1-Jan-10", ValueKind::date_format, nullptr},
        ValueCase{"BIRTHDTE", "1-Sep-13", ValueKind::date_format, "19130901"},
        ValueCase{"DATELEFT", "31-Jul-03", ValueKind::date_format, "20030731"},
        ValueCase{"DATEFHEI", "31-Jul-03", ValueKind::date_format, nullptr},
        ValueCase{"STARTCON", "31.05.93", ValueKind::date_format, nullptr},
        ValueCase{"ENDCON", "31-Dec-99", ValueKind::date_format, nullptr},
        ValueCase{"ENDCON", "31-Dec-9999", ValueKind::date_format, "99991231"},
        ValueCase{"STARTCON", "31-Feb-2001", ValueKind::date_format, nullptr},
        ValueCase{"STARTCON", "26-Mai-1978", ValueKind::none, ""},
        // Decimal commas; numbers of fixed width that lost their zeros or
        // were grouped in thousands; a key field's lost zeros.
        ValueCase{"CONFTE", "22,3", ValueKind::number_format, "022.3"},
        ValueCase{"CONFTE", "22,30", ValueKind::number_format, "022.3"},
        ValueCase{"CONFTE", "1,000", ValueKind::none, ""},
        ValueCase{"SALREF", "4324", ValueKind::number_format, "0004324"},
        ValueCase{"SALREF", "249,331", ValueKind::number_format, "0249331"},
        ValueCase{"SALREF", "2,49,331", ValueKind::none, ""},
        ValueCase{"SALREF", "249.331", ValueKind::number_format, "0249331"},
        ValueCase{"SALREF", "1.249,331", ValueKind::none, ""},
        ValueCase{"SALREF", "24.5", ValueKind::none, ""},
        ValueCase{"SALREF", "12345678", ValueKind::none, ""},
        ValueCase{"STAFFID", "610041005158", ValueKind::leading_zeros, "0610041005158"},
        ValueCase{"STAFFID", "6100410051", ValueKind::leading_zeros, "0006100410051"},
        // Seven digits are a date that lost one, not a serial number.
        ValueCase{"STARTCON", "1993053", ValueKind::none, ""},
        // Spaces come off first; scientific notation has no repair.
        ValueCase{"SOBS", " 01", ValueKind::whitespace, "01"},
        ValueCase{"SOBS", "1 ", ValueKind::whitespace, "1"},
        ValueCase{"STAFFID", "4.61E+12", ValueKind::scientific, nullptr},
        ValueCase{"STAFFID", "4,61E12", ValueKind::scientific, nullptr}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

// Values in the record's own form, and the nearest that are not: the
// calendar's days (leap years by the century rule), a proportion's
// digits and point, a number of fixed width, its fill of X.
TEST(Values, FitTheRecordsForm) {
  const struct {
    const char *field;
    const char *value;
    bool fits;
  } cases[] = {
      {"STARTCON", "20000229", true},  {"STARTCON", "19000229", false},
      {"STARTCON", "20040229", true},  {"STARTCON", "20030229", false},
      {"STARTCON", "19930531", true},  {"STARTCON", "19930532", false},
      {"STARTCON", "19930631", false}, {"STARTCON", "19931301", false},
      {"STARTCON", "19930001", false}, {"STARTCON", "19930100", false},
      {"STARTCON", "09990101", false}, {"ENDCON", "99991231", true},
      {"STARTCON", "1993053", false},  {"STARTCON", "1993O531", false},
      {"CONFTE", "050.0", true},       {"CONFTE", "XXXXX", true},
      {"CONFTE", "50.00", false},      {"CONFTE", "050,0", false},
      {"CONFTE", "05.00", false},      {"SALREF", "0249331", true},
      {"SALREF", "XXXXXXX", true},     {"SALREF", "249331", false},
      {"SALREF", "02493a1", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(fits(domain_of(c.field), c.value), c.fits) << c.field << " " << c.value;
}

// Whether a value fits a field once repaired, asked of every field of
// both records with values of every form, is what the whole repair says:
// the test that turns most values away before any repair is tried never
// turns away one that a repair makes fit.
TEST(Values, FitOnceRepairedIsWhatTheRepairSays) {
  const char *const tried[] = {"01",
                               "1",
                               "9",
                               "7",
                               "001",
                               "050.0",
                               "50",
                               "50.00",
                               "0.5",
                               ".5",
                               ",5",
                               "22,3",
                               "7.5",
                               "100",
                               "1,000",
                               "19930531",
                               "99991231",
                               "31/05/1993",
                               "5/31/1993",
                               "1993-05-31",
                               "26.05.1978",
                               "1978/05/26",
                               "26-May-1978",
                               "26 May 1978",
                               "26-May-78",
                               "34120",
                               "2958465",
                               "60",
                               "4324",
                               "249,331",
                               "249.331",
                               "249 331",
                               "610041005158",
                               "6100410051",
                               "C0000000001",
                               "XX10026362224",
                               "XXXXX",
                               "XX",
                               "X",
                               "I55",
                               "2A",
                               " 01",
                               "1 ",
                               "   ",
                               "",
                               "4.61E+12",
                               "1e5",
                               "-1",
                               "+5",
                               "0",
                               "00",
                               "A",
                               "a1",
                               "1/1/2001",
                               "2001-1-1",
                               "1.5.2001",
                               "12345",
                               "123456",
                               "1234567",
                               "2958466",
                               "1,234,567",
                               "12.345.678",
                               "1 234",
                               "0249331",
                               "6910021890132",
                               "1993-05-31T00",
                               "050.00000000",
                               "22,30",
                               "1.249,331"};
  for (const char *kind : {"contract", "person"}) {
    const RecordDomains &r =
        record_domains(*vora_cli::find_kit_record(kind), VORA_SOURCE_DIR "/kit", "");
    for (int f = 0; f < r.count; ++f) {
      for (const char *v : tried) {
        std::string buffer;
        EXPECT_EQ(fits_repaired(r.field[f], v), !as_repaired(r.field[f], v, buffer).empty())
            << kind << " " << r.field[f].name << " \"" << v << "\"";
      }
    }
  }
}

struct ByteCase {
  const char *bytes;
  const char *shown;
  int length;
  const char *ascii; // nullptr: no entry
};

class Bytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(Bytes, AreDecodedAndMapped) {
  const ByteCase &c = GetParam();
  const Decoded d = decode_byte(c.bytes, 0);
  EXPECT_EQ(d.shown, c.shown);
  EXPECT_EQ(d.bytes, c.length);
  if (c.ascii == nullptr) {
    EXPECT_EQ(d.ascii, nullptr) << c.shown;
  } else {
    EXPECT_STREQ(d.ascii, c.ascii) << c.shown;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Bytes,
    ::testing::Values(ByteCase{"\xC3\xA9x", "\xC3\xA9 U+00E9", 2, "e"},
                      ByteCase{"\xC3\x9F", "\xC3\x9F U+00DF", 2, "ss"},
                      ByteCase{"\xE2\x80\x9C", "\xE2\x80\x9C U+201C", 3, "\""},
                      ByteCase{"\xE2\x80\x99", "\xE2\x80\x99 U+2019", 3, "'"},
                      ByteCase{"\xE2\x82\xAC", "\xE2\x82\xAC U+20AC", 3, nullptr},
                      // Controls and direction marks are named, never sent.
                      ByteCase{"\xC2\x9B", "U+009B", 2, nullptr},
                      ByteCase{"\xE2\x80\xAE", "U+202E", 3, nullptr},
                      // Not UTF-8: the Windows-1252 letter of the byte.
                      ByteCase{"\xE9x", "\xC3\xA9 (byte 0xE9 in Windows-1252)", 1, "e"},
                      ByteCase{"\x93", "\xE2\x80\x9C (byte 0x93 in Windows-1252)", 1, "\""},
                      ByteCase{"\xC3(", "\xC3\x83 (byte 0xC3 in Windows-1252)", 1, "A"},
                      ByteCase{"\x81", "0x81", 1, nullptr},
                      ByteCase{"\xED\xA0\x80", "\xC3\xAD (byte 0xED in Windows-1252)", 1, "i"},
                      ByteCase{"\t", "0x09 (tab)", 1, nullptr},
                      ByteCase{"\x1B", "0x1B", 1, nullptr}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(Columns, ListsAndRanges) {
  struct Case {
    const char *text;
    std::vector<int> columns; // empty: refused
  };
  for (const Case &c :
       {Case{"1-3,5,4", {1, 2, 3, 5, 4}}, Case{"3-1", {3, 2, 1}}, Case{"7", {7}}, Case{"", {}},
        Case{"1,,2", {}}, Case{"0-2", {}}, Case{"a-b", {}}, Case{"1-", {}}, Case{"1;2", {}}}) {
    std::vector<int> got;
    std::string problem;
    const bool ok = parse_columns(c.text, got, problem);
    EXPECT_EQ(ok, !c.columns.empty()) << c.text << ": " << problem;
    if (ok) {
      EXPECT_EQ(got, c.columns) << c.text;
    } else {
      EXPECT_NE(problem.find("--columns"), std::string::npos) << c.text;
    }
  }
}

} // namespace
} // namespace vora_doctor
