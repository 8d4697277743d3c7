// escape_test.cpp - the shown form of bytes: printable ASCII as it is, every
// other byte (controls, NUL, DEL, bytes of 128 and above) as \xNN in the
// letter case asked for, and the bounded copy of a C string that never cuts
// a form in two.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "vora/escape.h"

namespace {

using vora::HexDigits;

struct EscapeCase {
  std::string_view bytes;
  std::string_view upper;
  std::string_view lower;
};

constexpr EscapeCase kEscapeCases[] = {
    {"AB12", "AB12", "AB12"},
    {" ~", " ~", " ~"}, // both ends of the printable range
    {std::string_view("\x1f\x7f", 2), "\\x1F\\x7F", "\\x1f\\x7f"},
    {std::string_view("a\0b", 3), "a\\x00b", "a\\x00b"},
    {"\xef\xbb\xbf", "\\xEF\\xBB\\xBF", "\\xef\\xbb\\xbf"},
    {"\x1b[3", "\\x1B[3", "\\x1b[3"},
    {"\xff\x80\t", "\\xFF\\x80\\x09", "\\xff\\x80\\x09"},
    {"", "", ""},
};

TEST(Escape, EveryByteOutsidePrintableAsciiInEitherCase) {
  for (const EscapeCase &c : kEscapeCases) {
    std::string upper = "<";
    vora::append_escaped(upper, c.bytes);
    EXPECT_EQ(upper, "<" + std::string(c.upper)) << c.upper;
    std::string lower;
    vora::append_escaped(lower, c.bytes, HexDigits::lower);
    EXPECT_EQ(lower, c.lower) << c.lower;
  }
}

struct BoundedCase {
  const char *text;
  size_t size;
  const char *shown;
};

// The copy stops before a byte that finds fewer than five bytes of room:
// a plain character and a \xNN form alike, so that no form is cut.
constexpr BoundedCase kBoundedCases[] = {
    {"AB\x01", 64, "AB\\x01"},
    {"ABCDEFGH", 6, "AB"},    // the third character finds four bytes left
    {"ABCDEFGH", 9, "ABCDE"}, // the sixth finds four
    {"\x01\x02", 8, "\\x01"}, // the second form finds four bytes left
    {"\x01\x02", 9, "\\x01\\x02"},
    {"A\x01", 5, "A"}, // the first character fits, the form after it does not
    {"", 5, ""},
    {"ABC", 4, ""}, // fewer than five bytes: nothing
};

TEST(Escape, BoundedCopyOfACString) {
  for (const BoundedCase &c : kBoundedCases) {
    char out[64];
    std::memset(out, '#', sizeof out);
    const size_t n = vora::escape_text(c.text, out, c.size);
    EXPECT_STREQ(out, c.shown) << c.text << " in " << c.size;
    EXPECT_EQ(n, std::strlen(c.shown)) << c.text << " in " << c.size;
    if (c.size < sizeof out) {
      EXPECT_EQ(out[c.size], '#') << "written past " << c.size;
    }
  }
}

TEST(Escape, NoRoomWritesNothing) {
  char out[1] = {'#'};
  EXPECT_EQ(vora::escape_text("A", out, 0), 0u);
  EXPECT_EQ(out[0], '#');
}

} // namespace
