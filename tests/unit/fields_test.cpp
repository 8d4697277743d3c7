// fields_test.cpp - the field access and check primitives, read from a small
// record that is loaded in the comma, tab and fixed-length formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "line_harness.h"
#include "line_tokens.h"
#include "test_layout.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/reference.h"
#include "vora/settings.h"

namespace {

using namespace primitives_test;

// Checks that a text result ends with a NUL at its size.
::testing::AssertionResult nul_terminated(std::string_view v) {
  // The test reads the character at size(), one past the view, so it may be used only on a view
  // whose storage goes at least that far. The null check comes first, which makes a
  // default-constructed view fail instead of being dereferenced. An empty view with storage passes
  // when its first character is NUL.
  if (v.data() != nullptr && v.data()[v.size()] == '\0')
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << v << "\" is not NUL-terminated at its size";
}

// Every test of this suite runs once per input format.
class FieldsInFormat : public ::testing::TestWithParam<int> {
protected:
  // Google Test calls this before the body of each test, so the layout is bound before the first
  // load, and a test that loads a record need not bind it itself.
  void SetUp() override { bind_layout(); }
  int format() const { return GetParam(); }
  void load(int field, std::string_view value) { load_with(field, value, format()); }
};

// The name generator makes the format part of the test's name, so a failure shows which format it
// belongs to. Google Test wants these names unique within the suite and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Formats, FieldsInFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(format_name(info.param));
                         });

TEST_P(FieldsInFormat, EveryFieldReadsItsValue) {
  vora_test::load_line(make_line(kDefaults, format()), format());
  for (int i = 0; i < kFieldCount; ++i) {
    SCOPED_TRACE(kColumns[i].name);
    // The three readers must agree here because each default value fits its column. They differ
    // once a token is longer than the width. Only field_raw and field_text are checked for a
    // closing NUL; field_view is compared by its text alone.
    EXPECT_EQ(vora::field_raw(i), kDefaults[i]);
    EXPECT_TRUE(nul_terminated(vora::field_raw(i)));
    EXPECT_EQ(vora::field_text(i), kDefaults[i]);
    EXPECT_TRUE(nul_terminated(vora::field_text(i)));
    EXPECT_EQ(vora::field_view(i), kDefaults[i]);
  }
}

// STAFFID fills its column, so in the fixed-length format the date follows
// it without a NUL in the line buffer.
TEST_P(FieldsInFormat, RawTextAndSliceMayBeHeldTogether) {
  vora_test::load_line(make_line(kDefaults, format()), format());
  // The three results are taken first and compared afterwards. If two of these calls shared one
  // scratch buffer, the later call would overwrite the earlier result and a comparison below would
  // fail. RECID holds 81047, so three characters from offset 1 give "104".
  const std::string_view raw = vora::field_raw(STAFFID);
  const std::string_view text = vora::field_text(NUM);
  const std::string_view slice = vora::field_slice(RECID, 1, 3);
  EXPECT_EQ(raw, "1234567890128");
  EXPECT_EQ(text, "05");
  EXPECT_EQ(slice, "104");
  EXPECT_TRUE(nul_terminated(raw));
  EXPECT_TRUE(nul_terminated(text));
  EXPECT_TRUE(nul_terminated(slice));
}

TEST_P(FieldsInFormat, SliceEndsAtTheToken) {
  struct Case {
    Field field;
    std::string_view value;
    int off, len;
    std::string_view expected;
  };
  // Offsets count from 0 and the length is cut at the end of the value: offset 11 of thirteen
  // characters leaves two, so a length of 5 gives "28". An offset at the end (13) or beyond it (3
  // in "AB") gives an empty text, as does a length of 0.
  static constexpr Case cases[] = {
      {STAFFID, "1234567890128", 0, 2, "12"},
      {STAFFID, "1234567890128", 2, 4, "3456"},
      {STAFFID, "1234567890128", 11, 5, "28"},
      {STAFFID, "1234567890128", 12, 1, "8"},
      {STAFFID, "1234567890128", 13, 1, ""},
      {STAFFID, "1234567890128", 3, 0, ""},
      {TEXT, "AB", 1, 5, "B"},
      {TEXT, "AB", 2, 1, ""},
      {TEXT, "AB", 3, 2, ""},
      {TEXT, "", 0, 2, ""},
      {INSTID, "1234", 0, 4, "1234"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.value) + " from " + std::to_string(c.off) + " for " +
                 std::to_string(c.len));
    load(c.field, c.value);
    const std::string_view s = vora::field_slice(c.field, c.off, c.len);
    EXPECT_EQ(s, c.expected);
    // A slice from the middle needs its own NUL: "12" is followed by "3" in the record, and that
    // digit must not be what stands behind the result.
    EXPECT_TRUE(nul_terminated(s));
  }
}

TEST_P(FieldsInFormat, FieldLongReadsTheLeadingInteger) {
  struct Case {
    std::string_view value;
    int32_t expected;
  };
  // Leading blanks and one sign are taken, then digits up to the first other character, so " -5x"
  // gives -5 and "+-3" gives 0. The odd characters sit at the edges of a digit test: "/" and ":"
  // are the neighbours of "0" and "9", \xb1 is "1" with its top bit set, and "p" differs from "0"
  // in one bit.
  static constexpr Case cases[] = {
      {"XXXXXXXX", 0},
      {"  12ab", 12},
      {"-42", -42},
      {"+7", 7},
      {"", 0},
      {"20030731", 20030731},
      {"12 34", 12},
      {"-", 0},
      {" -5x", -5},
      {"99999999", 99999999},
      {"00000012", 12},
      {"+-3", 0},
      // Eight digits and short all-digit texts take a quicker way; the
      // texts beside them take the general one.
      {"12345678", 12345678},
      {"00000000", 0},
      {"1234567:", 1234567},
      {"/2345678", 0},
      {"1234567/", 1234567},
      {"\xb1"
       "234567",
       0},
      {"123p5678", 123},
      {"9999", 9999},
      {"0", 0},
      {"12a4", 12},
      {"1:", 1},
      {"12345", 12345},
      {"1234 ", 1234},
      {"7", 7},
      {"0012", 12},
      {"1234567", 1234567},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.value) + "\"");
    load(TEXT, c.value);
    EXPECT_EQ(vora::field_long(TEXT), c.expected);
  }
}

TEST_P(FieldsInFormat, FieldRealReadsTheLeadingNumber) {
  struct Case {
    std::string_view value;
    double expected;
  };
  // Reading stops where the number stops being well formed. "1e" and "2e+x" have no exponent
  // digits and keep 1 and 2, while "1e1.5" takes the exponent 1 and gives 10. Hexadecimal, INF and
  // nan give 0, unlike strtod, which would accept them: "0x32" ends after its first zero.
  static constexpr Case cases[] = {
      {"050.0", 50.0},
      {"XXXXX", 0.0},
      {" 12.5", 12.5},
      {"1e2", 100.0},
      {"-0.5", -0.5},
      {"", 0.0},
      {"3.x", 3.0},
      {"033.3", 33.3},
      {"0x32", 0.0},
      {"INF", 0.0},
      {"nan", 0.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e", 1.0},
      {"2e+x", 2.0},
      {".", 0.0},
      // Three digits, a point and a digit are read as tenths; a letter
      // first is no number; what lies beside either is read in full.
      {"100.0", 100.0},
      {"000.1", 0.1},
      {"099.9", 99.9},
      {"05.00", 5.0},
      {"050:0", 50.0},
      {"050/0", 50.0},
      {"/50.0", 0.0},
      {"05:.0", 5.0},
      {"e1.5", 0.0},
      {"x", 0.0},
      {"Z", 0.0},
      {"1e1.5", 10.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.value) + "\"");
    load(DEC, c.value);
    // This comparison allows a difference of a few units in the last place, so a value such as
    // 33.3 may be reached by dividing 333 by 10 or by a full conversion.
    EXPECT_DOUBLE_EQ(vora::field_real(DEC), c.expected);
  }
}

TEST_P(FieldsInFormat, IsIntInRangeWantsTheFullWidthInDigits) {
  struct Case {
    std::string_view value;
    // Both limits belong to the range.
    uint32_t lo, hi;
    int expected;
  };
  // NUM is two characters wide, so "5" fails although 5 lies in 1 to 9, and "05" passes. In "0:" a
  // plain subtraction of '0' would give 10, which lies within 0 to 99, so the digit test itself
  // has to refuse it. Blanks and signs are refused for the same reason: they are no digits.
  static constexpr Case cases[] = {
      {"5", 1, 9, 0},   {"05", 1, 9, 1},  {"00", 1, 9, 0},  {"10", 1, 9, 0},
      {"09", 1, 9, 1},  {"01", 1, 9, 1},  {"1a", 0, 99, 0}, {"", 0, 99, 0},
      {" 5", 0, 99, 0}, {"99", 0, 99, 1}, {"-1", 0, 99, 0}, {"+1", 0, 99, 0},
      {"/0", 0, 99, 0}, {":0", 0, 99, 0}, {"0:", 0, 99, 0}, {"0/", 0, 99, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.value) + "\" in " + std::to_string(c.lo) + ".." +
                 std::to_string(c.hi));
    load(NUM, c.value);
    EXPECT_EQ(vora::is_int_in_range(NUM, c.lo, c.hi), c.expected);
  }
}

TEST_P(FieldsInFormat, IsTextLenCountsPrintableCharacters) {
  struct Case {
    std::string_view value;
    uint32_t min, max;
    int expected;
  };
  // Characters from 32 to 127 count as printable, both ends included, so \x7f passes while \x1f
  // and \x80 fail. The length limits are inclusive as well, and an empty text passes only when the
  // minimum is 0.
  static constexpr Case cases[] = {
      {"", 1, 1, 0},
      {"", 0, 1, 1},
      {"\x7f", 1, 1, 1},
      {"A\x80", 0, 8, 0},
      {"A\x1f", 0, 8, 0},
      {"ABC", 1, 2, 0},
      {"ABC", 3, 3, 1},
      {"ABC", 4, 8, 0},
      {"A B", 3, 3, 1},
      {" ~", 2, 2, 1},
      // Eight characters and more are tested eight at a time.
      {"ABCDEFGH", 8, 8, 1},
      {"ABCDEFG\x7f", 1, 8, 1},
      {"ABCDEFG\x1f", 1, 8, 0},
      {"\x80"
       "BCDEFGH",
       1, 8, 0},
      {"\x1f BCDEFG", 1, 8, 0},
      {"ABC\xff"
       "EFGH",
       1, 8, 0},
      {"        ~", 1, 8, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.value) + "\" in " + std::to_string(c.min) +
                 ".." + std::to_string(c.max));
    load(TEXT, c.value);
    EXPECT_EQ(vora::is_text_len(TEXT, c.min, c.max), c.expected);
  }
}

TEST_P(FieldsInFormat, IsTextLenTestsLongTextsInEveryPlace) {
  // One character below 32 or above 127 in any place of texts of 8 to 24
  // characters, the last eight of which overlap the eight before.
  for (size_t length = 8; length <= 24; ++length) {
    const std::string clean(length, 'a');
    load(LONGTXT, clean);
    // The unchanged text must pass first, so that a 0 further down can come only from the one
    // character that was replaced.
    EXPECT_EQ(vora::is_text_len(LONGTXT, 1, 50), 1) << length;
    for (size_t at = 0; at < length; ++at) {
      // These are the values just outside the allowed range and ones far outside it. Where char is
      // signed, \x80 and \xff are negative, so both signed and unsigned handling of the bytes is
      // put to the test. For a length of 13, the last eight characters are places 5 to 12 and
      // overlap places 0 to 7.
      for (char bad : {'\x1f', '\x80', '\x01', '\xff'}) {
        std::string text = clean;
        text[at] = bad;
        load(LONGTXT, text);
        EXPECT_EQ(vora::is_text_len(LONGTXT, 1, 50), 0) << length << " at " << at;
      }
      // Blank and \x7f are the two ends of the allowed range, so a limit that is off by one shows
      // here.
      for (char good : {' ', '\x7f', '~'}) {
        std::string text = clean;
        text[at] = good;
        // Without this skip the check would still give 1, but for a text that is one character
        // shorter and has no blank in it.
        if (format() == kFixed && good == ' ' && at == length - 1)
          continue; // a trailing blank is cut from a fixed-length field
        load(LONGTXT, text);
        EXPECT_EQ(vora::is_text_len(LONGTXT, 1, 50), 1) << length << " at " << at;
      }
    }
  }
}

TEST_P(FieldsInFormat, IsDecimalInRangeWantsThreeDigitsPointDigit) {
  struct Case {
    std::string_view value;
    // The limits are in tenths: 1000 stands for 100.0.
    uint32_t lo, hi;
    int expected;
  };
  // The point is dropped and the four digits are compared as one number: "100.1" is 1001 and fails
  // against 1000, while "123.4" passes 1234 to 1234 exactly. "12345" lies within 0 to 99999 but
  // has no point. Some of the odd characters differ from the right one in a single bit, such as
  // ">" from "." and \x10 from "0", which a careless test of four characters at once could let
  // through.
  static constexpr Case cases[] = {
      {"000.0", 0, 1000, 1},
      {"100.0", 0, 1000, 1},
      {"100.1", 0, 1000, 0},
      {"99.9", 0, 1000, 0},
      {"1000", 0, 1000, 0},
      {"10.00", 0, 1000, 0},
      {"050.5", 0, 1000, 1},
      {"000.0", 1, 1000, 0},
      {"0a0.0", 0, 1000, 0},
      {"050.x", 0, 1000, 0},
      {"12345", 0, 99999, 0},
      {"", 0, 1000, 0},
      // The first four characters are tested at once: the characters beside
      // the digits and the point in each place.
      {"0:0.0", 0, 1000, 0},
      {"0/0.0", 0, 1000, 0},
      {"00:.0", 0, 1000, 0},
      {"000-0", 0, 1000, 0},
      {"000/0", 0, 1000, 0},
      {"000.:", 0, 1000, 0},
      {"000./", 0, 1000, 0},
      {":00.0", 0, 1000, 0},
      {"p00.0", 0, 1000, 0},
      {"00\xb0.0", 0, 1000, 0},
      {"999.9", 0, 9999, 1},
      {"123.4", 1234, 1234, 1},
      {"123.4", 0, 1233, 0},
      {"000.1", 1, 1, 1},
      {"000>0", 0, 1000, 0},
      {"0\x10"
       "0.0",
       0, 1000, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.value) + "\" in " + std::to_string(c.lo) + ".." +
                 std::to_string(c.hi));
    load(DEC, c.value);
    EXPECT_EQ(vora::is_decimal_in_range(DEC, c.lo, c.hi), c.expected);
  }
}

TEST_P(FieldsInFormat, FieldMatchesMaskTestsTheFieldText) {
  // In a mask, "n" stands for one digit and "?" makes the character after it literal, not
  // optional. So "n?/n?/nnnn" wants exactly one digit before each slash and fits 1/2/2004 but not
  // 01/2/2004. A day of two digits needs "nn?/".
  load(DATE, "1/2/2004");
  EXPECT_EQ(vora::field_matches_mask(DATE, "n?/n?/nnnn"), 1);
  EXPECT_EQ(vora::field_matches_mask(DATE, "nn?/nn?/nnnn"), 0);
  load(DATE, "01/2/2004");
  EXPECT_EQ(vora::field_matches_mask(DATE, "n?/n?/nnnn"), 0);
  EXPECT_EQ(vora::field_matches_mask(DATE, "nn?/n?/nnnn"), 1);
}

TEST_P(FieldsInFormat, CharsInClass) {
  // The List kinds draw on the characters of these entries, not on whole entries: "1-" passes
  // below although it is not in the list itself.
  vora_test::set_valid_entries("CODE", {"12", "X-"});
  struct Case {
    Field field;
    std::string_view value;
    int pos, len;
    std::string_view kind;
    int expected;
  };
  // A range with nothing in it passes, whether it starts at the end of the text or has length 0,
  // and a length beyond the end is cut: 99 from place 1 of "AB12" tests B, 1 and 2. Letters pass
  // the List kinds without being listed. Kind names are compared with case: "alpha" lets "9"
  // through as "Other" does, so it is not taken for "Alpha".
  static constexpr Case cases[] = {
      {TEXT, "01", 2, 1, "Alpha", 1},
      {TEXT, "01A", 2, 1, "Alpha", 1},
      {TEXT, "012", 2, 1, "Alpha", 0},
      {TEXT, "AbC", 0, 3, "Alpha", 1},
      {TEXT, "A1", 0, 2, "Alpha", 0},
      {TEXT, "A1", 0, 1, "Alpha", 1},
      {TEXT, "AB12", 1, 99, "Alpha", 0},
      {TEXT, "12", 0, 0, "Alpha", 1},
      {TEXT, "\xe9", 0, 1, "Alpha", 0},
      {TEXT, "A9b", 0, 3, "Alpha9", 1},
      {TEXT, "A8", 0, 2, "Alpha9", 0},
      {TEXT, "a1Z", 0, 3, "AlphaNum", 1},
      {TEXT, "a-", 0, 2, "AlphaNum", 0},
      {TEXT, "a 1", 0, 3, "AlphaNumSp", 1},
      {TEXT, "a-1", 0, 3, "AlphaNumSp", 0},
      {CODE, "1-", 0, 2, "List", 1},
      {CODE, "X3", 0, 2, "List", 0},
      {CODE, "z", 0, 1, "List", 1},
      {CODE, "9", 0, 1, "List", 0},
      {CODE, "9", 0, 1, "List9", 1},
      {CODE, "93", 0, 2, "List9", 0},
      {CODE, "9", 0, 1, "Other", 1},
      {CODE, "3", 0, 1, "Other", 0},
      {CODE, "9", 0, 1, "alpha", 1},
      // TEXT has an empty list: the "9" of List9 needs at least one entry.
      {TEXT, "9", 0, 1, "List9", 0},
      {TEXT, "Q", 0, 1, "List9", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " on \"" + std::string(c.value) + "\" from " +
                 std::to_string(c.pos) + " for " + std::to_string(c.len));
    load(c.field, c.value);
    EXPECT_EQ(vora::chars_in_class(c.field, c.pos, c.len, c.kind), c.expected);
  }
}

TEST_P(FieldsInFormat, CharsInClassRejectsARawTextAbove40) {
  // Only the first character is asked for, and it is a letter both times. The length of the whole
  // raw text alone turns the result from 1 to 0 between 40 and 41 characters.
  const std::string forty(40, 'a');
  load(LONGTXT, forty);
  EXPECT_EQ(vora::chars_in_class(LONGTXT, 0, 1, "Alpha"), 1);
  const std::string above = forty + "a";
  load(LONGTXT, above);
  EXPECT_EQ(vora::chars_in_class(LONGTXT, 0, 1, "Alpha"), 0);
}

TEST_P(FieldsInFormat, CheckDigit) {
  struct Case {
    std::string_view value;
    int expected;
  };
  // The noted sums come out with weights 1, 3, 7 and 9, repeated over the first twelve digits: 64
  // + 144 + 34 = 242. The last digit must bring the sum to a multiple of ten, here 250 - 242 = 8.
  // A capital X in the first or second place adds nothing: without the 1 and the 2 times 3 the sum
  // is 235, so 5 is due.
  static constexpr Case cases[] = {
      {"1234567890128", 1}, // weighted sum 242
      {"1234567890120", 0},
      {"1234567890122", 0},
      {"XX34567890125", 1}, // 235
      {"XX34567890128", 0},
      {"1X34567890124", 1}, // 236
      {"X234567890127", 0}, // 241: the X does not count, so 9 is due
      {"X234567890129", 1},
      {"xx34567890125", 0},
      {"123456789012", 0},  // one short of the width
      {"0000000000000", 1}, // sum 0: check digit 0
      {"1000000000009", 1},
      {"123456789012X", 0},
      {"12345 7890128", 0},
      {"", 0},
      // All digits take a quicker way; a character beside the digits in
      // either half, or an X after the second place, does not.
      {"9999999999990", 1},
      {"9999999999992", 0}, // 540
      {"0000000000011", 1},
      {"0000000000019", 0}, // 9
      {"1234567:90128", 0},
      {"12345678/0128", 0},
      {"12345678X0128", 0},
      {"123456789012/", 0},
      {"/234567890128", 0},
      {"12X4567890128", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.value) + "\"");
    load(STAFFID, c.value);
    EXPECT_EQ(vora::check_digit_ok(STAFFID), c.expected);
  }
  // An X in the third place is refused outright. All ten last digits are tried because a single
  // one could fail merely for being the wrong check digit. If this X counted as nothing, the sum
  // would be 242 - 21 = 221 and 9 would pass.
  std::string third = "12X4567890120";
  for (char d = '0'; d <= '9'; ++d) {
    third.back() = d;
    SCOPED_TRACE(third);
    load(STAFFID, third);
    EXPECT_EQ(vora::check_digit_ok(STAFFID), 0);
  }
}

TEST_P(FieldsInFormat, InValidEntriesComparesWholeTexts) {
  // Setting the entries before the loads lets one list serve the whole table of cases. The cases
  // then try a prefix (A), an extension (A1B) and another case (a1) of a listed code.
  vora_test::set_valid_entries("CODE", {"A1", "B"});
  struct Case {
    std::string_view value;
    int expected;
  };
  static constexpr Case cases[] = {
      {"A1", 1}, {"A", 0}, {"B", 1}, {"A1B", 0}, {"", 0}, {"a1", 0}, {"B1", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.value) + "\"");
    load(CODE, c.value);
    EXPECT_EQ(vora::in_valid_entries(CODE), c.expected);
  }
  load(TEXT, "A1");
  EXPECT_EQ(vora::in_valid_entries(TEXT), 0) << "TEXT's list is empty";
  // Codes of one or two characters from 32 to 127 are looked up in a table
  // of their own, the others in the list's index.
  vora_test::set_valid_entries("CODE", {"A1", "~\x7f", "\x1f", " A", "\x80", "XYZ"});
  // Each listed code stands beside near misses: one of its characters alone, the two swapped, or
  // one more added. " A" is listed and "A" is not, so a leading blank belongs to the code. The
  // empty text is tried again now that the list also holds codes outside the table's range.
  static constexpr Case edges[] = {
      {"~\x7f", 1},
      {"~", 0},
      {"\x7f", 0},
      {"\x1f", 1},
      {"\x1f\x1f", 0},
      {" A", 1},
      {"A", 0},
      {"\x80", 1},
      {"\x80"
       "A",
       0},
      {"\x81", 0},
      {"XYZ", 1},
      {"XY", 0},
      {"\x7f~", 0},
      {"A1", 1},
      {"1A", 0},
      {"", 0},
  };
  for (const Case &c : edges) {
    // PrintToString escapes the control and high characters, so a failure message stays readable.
    SCOPED_TRACE(testing::PrintToString(std::string(c.value)));
    load(CODE, c.value);
    EXPECT_EQ(vora::in_valid_entries(CODE), c.expected);
  }
}

TEST_P(FieldsInFormat, FieldInSubjectCodes) {
  vora_test::set_subject_codes({"100", "A1"});
  struct Case {
    std::string_view value;
    int expected;
  };
  // "10" is a prefix of the code 100 and "1000" an extension of it; both must fail, since the
  // whole text has to be equal.
  static constexpr Case cases[] = {{"100", 1}, {"A1", 1}, {"10", 0}, {"1000", 0}, {"", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.value) + "\"");
    load(TEXT, c.value);
    EXPECT_EQ(vora::field_in_subject_codes(TEXT), c.expected);
  }
}

// Delimited input: a token may be longer than its field's width and keeps
// its trailing blanks.
class DelimitedFields : public FieldsInFormat {};

// Google Test ties parameterised tests to the suite they are written for, so the tests of the base
// class do not run again here. Only the helpers are inherited, and the fixed-length format is left
// out of the values.
INSTANTIATE_TEST_SUITE_P(Formats, DelimitedFields, ::testing::Values(kComma, kTab),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(format_name(info.param));
                         });

TEST_P(DelimitedFields, RawTakesTheWidthAndTextTheWholeToken) {
  // Nine characters go into a field eight wide. The results below show which reader each function
  // follows: field_long gives 12345678 and so stops at the width, while is_text_len counts all
  // nine.
  load(TEXT, "123456789");
  EXPECT_EQ(vora::field_raw(TEXT), "12345678");
  EXPECT_TRUE(nul_terminated(vora::field_raw(TEXT)));
  EXPECT_EQ(vora::field_text(TEXT), "123456789");
  EXPECT_EQ(vora::field_long(TEXT), 12345678);
  EXPECT_EQ(vora::is_text_len(TEXT, 9, 9), 1);

  load(DEC, "12.345");
  // DEC is five characters wide, so the number is read from "12.34". The slice in the next check
  // works on the whole token and still reaches the last 5.
  EXPECT_DOUBLE_EQ(vora::field_real(DEC), 12.34);
  EXPECT_EQ(vora::field_slice(DEC, 3, 10), "345");

  // field_raw is cut at the width, so a fourteenth character is not looked at.
  load(STAFFID, "12345678901287");
  EXPECT_EQ(vora::check_digit_ok(STAFFID), 1);
}

TEST_P(DelimitedFields, BlanksStayInTheToken) {
  vora_test::set_valid_entries("CODE", {"A1"});
  load(CODE, "A1 ");
  EXPECT_EQ(vora::field_text(CODE), "A1 ");
  // The blank makes the token "A1 ", which is not equal to the entry "A1". The lookup does not
  // trim, so a code with a trailing blank is not found in these formats.
  EXPECT_EQ(vora::in_valid_entries(CODE), 0);
  load(TEXT, "  AB  ");
  EXPECT_EQ(vora::field_text(TEXT), "  AB  ");
}

TEST_P(DelimitedFields, FieldTextStopsAt1024Characters) {
  const std::string big(2000, 'q');
  load(LONGTXT, big);
  const std::string_view text = vora::field_text(LONGTXT);
  // The text is cut, not refused: the first 1024 of the 2000 characters come back. The raw reading
  // of the same token stops earlier, at the field's width of 50.
  EXPECT_EQ(text, std::string_view(big).substr(0, 1024));
  EXPECT_TRUE(nul_terminated(text));
  EXPECT_EQ(vora::field_raw(LONGTXT).size(), 50u);
}

TEST(FixedFields, TrailingBlanksAreCutLeadingOnesKept) {
  bind_layout();
  load_with(TEXT, "  AB  ", kFixed);
  EXPECT_EQ(vora::field_text(TEXT), "  AB");
  EXPECT_EQ(vora::field_raw(TEXT), "  AB");
  // A column of nothing but blanks is cut down to the empty text, so it passes a length check only
  // where the minimum is 0.
  load_with(TEXT, "        ", kFixed);
  EXPECT_EQ(vora::field_text(TEXT), "");
  EXPECT_EQ(vora::is_text_len(TEXT, 0, 0), 1);
}

TEST(FixedFields, AShortLineLeavesTheLaterFieldsEmpty) {
  bind_layout();
  // The sixteen characters fill RECID (5), INSTID (4) and NUM (2), which leaves five for STAFFID.
  // A column that the line ends in keeps the part that is there, and DATE, which begins behind the
  // end, is empty.
  vora_test::load_line("8104712340512345", kFixed);
  EXPECT_EQ(vora::field_text(NUM), "05");
  EXPECT_EQ(vora::field_text(STAFFID), "12345");
  EXPECT_EQ(vora::field_text(DATE), "");
  EXPECT_EQ(vora::field_slice(STAFFID, 4, 3), "5");
}

// What the reads of every field give for the line in the line buffer.
std::vector<std::string> field_readings() {
  std::vector<std::string> out;
  for (int i = 0; i < kFieldCount; ++i) {
    // The readings are copied into strings because the caller clears and refills the line buffer
    // before it compares them with a second set. Views kept from the first set could then show the
    // new content.
    out.emplace_back(vora::field_raw(i));
    out.emplace_back(vora::field_text(i));
    out.emplace_back(vora::field_view(i));
    out.emplace_back(vora::field_slice(i, 1, 3));
  }
  return out;
}

// A line whose columns all lie on it, without a NUL, is split by the
// driver's shorter way (split_plain_line, told the text's length): the
// fields read as the general split leaves them, and the line holds the
// same bytes afterwards.
TEST(FixedFields, AWholeLineSplitsAsTheGeneralSplitDoes) {
  bind_layout();
  const std::string full = make_line(kDefaults, kFixed);
  // The cuts follow the columns: NUM lies at 9 and 10, TEXT at 38 to 45, and LONGTXT is the last
  // 50 characters. The second line is longer than the record, so the split has to leave the text
  // behind the last column alone.
  const std::string lines[] = {
      full,
      full + "TRAILING TEXT",
      std::string(full.size(), ' '),
      full.substr(0, 9) + "  " + full.substr(11),              // NUM all blanks
      full.substr(0, 38) + "A     B " + full.substr(46),       // TEXT: inner and trailing blanks
      full.substr(0, full.size() - 50) + std::string(50, 'x'), // LONGTXT full
  };
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    vora_test::load_line(line, kFixed);
    const std::vector<std::string> general = field_readings();
    // The whole buffer is kept, not just the line, so a byte changed behind the text or between
    // the fields shows up as well. It must be copied now, before the buffer is cleared.
    const std::string general_bytes(vora::line_buffer(), vora::kLineBufferSize);
    // The line again, as the reader hands it over: not yet split.
    std::memset(vora::line_buffer(), 0, vora::kLineBufferSize);
    // No closing NUL is copied; the zeros from the clearing before it end the line. That clearing
    // also removes the marks that the general split left, which could otherwise make the second
    // comparison pass by themselves.
    std::memcpy(vora::line_buffer(), line.data(), line.size());
    const int length = static_cast<int>(line.size());
    // The shorter way reports how many fields it set, and a whole line must give all of them. The
    // readings are checked before the bytes, which tells a wrongly placed field from a stray
    // write.
    EXPECT_EQ(vora::split_plain_line(vora::line_buffer(), vora::InputFormat::fixed, length, length),
              kFieldCount);
    EXPECT_EQ(field_readings(), general);
    EXPECT_EQ(std::string(vora::line_buffer(), vora::kLineBufferSize), general_bytes);
  }
}

TEST(FixedFields, TabsCountAsUnprintable) {
  bind_layout();
  // The tab format is left out because there the tab would end the field, and the value would
  // never be read as one text.
  for (int format : {kComma, kFixed}) {
    SCOPED_TRACE(format_name(format));
    load_with(TEXT, "A\tB", format);
    EXPECT_EQ(vora::is_text_len(TEXT, 0, 8), 0);
    EXPECT_EQ(vora::chars_in_class(TEXT, 0, 3, "AlphaNumSp"), 0);
  }
}

TEST(EightDigits, EveryByteInEveryPlace) {
  // The test of eight characters at once agrees with the test of each, for
  // every byte in every place among digits.
  for (int place = 0; place < 8; ++place) {
    for (int c = 0; c < 256; ++c) {
      char text[8];
      std::memcpy(text, "20040731", 8);
      // The cast makes bytes from 128 up negative where char is signed, so the test also covers
      // how the function treats such characters.
      text[place] = static_cast<char>(c);
      const bool digit = c >= '0' && c <= '9';
      EXPECT_EQ(vora::are_eight_digits(text), digit) << "byte " << c << " at " << place;
      // The value is asked for only when all eight characters are digits; for other texts this
      // test expects nothing of it. With "9" in the first place, for example, the text is
      // 90040731. The array has no closing NUL, which is why the string is built with a length of
      // 8.
      if (digit) {
        const uint32_t value = static_cast<uint32_t>(std::stoul(std::string(text, 8)));
        EXPECT_EQ(vora::eight_digits_value(text), value) << std::string(text, 8);
      }
    }
  }
  for (const char *text : {"00000000", "99999999", "00000001", "10000000", "12345678"}) {
    EXPECT_EQ(vora::eight_digits_value(text), std::stoul(text)) << text;
    // The four pairs lie in 16-bit groups with the first pair lowest: "12345678" gives 12 in bits
    // 0 to 15, then 34, 56 and 78. The shift binds tighter than the mask in the check below, so
    // each group is moved down before it is cut out.
    const uint64_t pairs = vora::digit_pairs(text);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(pairs >> (16 * k) & 0xFFFF, std::stoul(std::string(text + 2 * k, 2))) << text;
  }
}

TEST(MatchesMask, Table) {
  struct Case {
    std::string_view text, mask;
    int expected;
  };
  static constexpr Case cases[] = {
      {"1/2/2004", "n?/n?/nnnn", 1},
      {"01/2/2004", "n?/n?/nnnn", 0},
      {"01/02/2004", "nn?/nn?/nnnn", 1},
      {"01-02-2004", "nn?/nn?/nnnn", 0},
      {"ab", "CC", 1},
      {"a1", "CC", 0},
      {"12", "nN", 0},
      {"12", "nn", 1},
      {"12", "n", 0},
      {"1", "nn", 0},
      {"a1Z", "AAA", 1},
      {"a-Z", "AAA", 0},
      {"a b", "CwC", 1},
      {"a\tb", "CwC", 1},
      {"axb", "CwC", 0},
      {"9", "?9", 1},
      {"8", "?9", 0},
      {"a-", "A?-", 1},
      {"a+", "A?-", 0},
      {"\xe9", "C", 0},
      {"\xe9", "A", 0},
      {"", "", 1},
      {"", "?", 1},
      {"", "n", 0},
      {"x", "x", 0},
      // Masks of classes only take a quicker way.
      {"1234567", "nnnnnnn", 1},
      {"123456", "nnnnnnn", 0},
      {"12345678", "nnnnnnn", 0},
      {"123456a", "nnnnnnn", 0},
      {"/", "n", 0},
      {":", "n", 0},
      {"\xb1", "n", 0},
      {"\v\r\n\f", "wwww", 1},
      {"a", "w", 0},
      {"Z9", "CA", 1},
      {"9Z", "CA", 0},
      {"1", "n?", 1},
      {"1?", "n??", 0}, // every "?" counts, the one after "?" too
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.text) + "\" against \"" + std::string(c.mask) +
                 "\"");
    EXPECT_EQ(vora::matches_mask(c.text, c.mask), c.expected);
  }
}

TEST(InCodeTable, StopsAtTheFirstEmptyEntry) {
  // The empty entry ends the table, so 1003 behind it is not found. An empty code does not match
  // that end mark either. ABCDE is tried with one character less and one more to show that the
  // whole entry is compared.
  static constexpr vora::CodeEntry table[] = {{"1001"}, {"1002"}, {"ABCDE"}, {""}, {"1003"}, {""}};
  struct Case {
    std::string_view code;
    int expected;
  };
  static constexpr Case cases[] = {
      {"1001", 1},  {"1002", 1}, {"ABCDE", 1}, {"1003", 0},   {"100", 0},
      {"10011", 0}, {"", 0},     {"ABCD", 0},  {"ABCDEF", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.code) + "\"");
    EXPECT_EQ(vora::in_code_table(c.code, table), c.expected);
  }
  // With the end mark in front, the table counts as empty, whatever follows.
  static constexpr vora::CodeEntry empty_first[] = {{""}, {"1001"}, {""}};
  EXPECT_EQ(vora::in_code_table("1001", empty_first), 0);
}

TEST(InSubjectCodes, WholeTexts) {
  bind_layout();
  vora_test::set_subject_codes({"100", "A1"});
  EXPECT_EQ(vora::in_subject_codes("100"), 1);
  EXPECT_EQ(vora::in_subject_codes("A1"), 1);
  EXPECT_EQ(vora::in_subject_codes("A"), 0);
  EXPECT_EQ(vora::in_subject_codes("1001"), 0);
  // Setting an empty list must drop the earlier codes, or 100 would still be found.
  vora_test::set_subject_codes({});
  EXPECT_EQ(vora::in_subject_codes("100"), 0);
}

TEST(RuleIgnored, LooksOnlyAtTheListedRules) {
  bind_layout();
  // This is a reference to the settings that rule_ignored reads, so the assignments below take
  // effect without any further call.
  vora::RunSettings &s = vora::run_settings();
  s.ignored_rules[0] = 24943;
  s.ignored_rules[1] = 25000;
  s.ignored_rules[2] = 777; // beyond the count
  s.ignored_rule_count = 2;
  EXPECT_EQ(vora::rule_ignored(24943), 1);
  EXPECT_EQ(vora::rule_ignored(25000), 1);
  EXPECT_EQ(vora::rule_ignored(777), 0);
  EXPECT_EQ(vora::rule_ignored(1), 0);
  // Only the count is set to 0 and the numbers stay in the array, so the count alone decides what
  // is looked at.
  s.ignored_rule_count = 0;
  EXPECT_EQ(vora::rule_ignored(24943), 0);
}

TEST(CountryFlag, SwitchesOneToSix) {
  bind_layout();
  vora::RunSettings &s = vora::run_settings();
  s.country[0] = 1; // not a switch
  s.country[1] = 1;
  s.country[6] = 1;
  // The index is the switch number. Entry 0 is 0 although country[0] was set to 1, and 7 and the
  // -1 tried after the loop must give 0 for lying outside 1 to 6.
  const int expected[] = {0, 1, 0, 0, 0, 0, 1, 0};
  for (int k = 0; k <= 7; ++k)
    EXPECT_EQ(vora::country_flag(k), expected[k]) << "switch " << k;
  EXPECT_EQ(vora::country_flag(-1), 0);
}

TEST(IsLeapYear, Gregorian) {
  struct Case {
    unsigned year;
    int expected;
  };
  // Years divisible by 4 are leap years, except that a full century must be divisible by 400: 1900
  // and 2100 fail, 2000 and 2400 pass.
  static constexpr Case cases[] = {{1900, 0}, {2000, 1}, {2004, 1}, {2100, 0},
                                   {2001, 0}, {2400, 1}, {1996, 1}, {9999, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(vora::is_leap_year(c.year), c.expected) << c.year;
}

} // namespace
