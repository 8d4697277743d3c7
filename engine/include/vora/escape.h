// escape.h - bytes as a terminal may show them: every byte outside printable
// ASCII (space to '~') written as \xNN, so that no control character of the
// data reaches a terminal.  The programs' messages write the hexadecimal
// digits in upper case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vora {

// The letter case of the digits of \xNN.
enum class HexDigits { upper, lower };

// Whether a byte is shown as it is.
constexpr bool is_shown_as_is(unsigned char c) {
  return c >= 32 && c <= 126;
}

// Bytes the form of one byte may take ("\xNN").
constexpr size_t kEscapedByte = 4;

// Writes the form of byte c to out (room for kEscapedByte bytes, not
// terminated) and returns its length: 1 for a byte shown as it is, else 4.
size_t escape_byte(unsigned char c, char *out, HexDigits digits = HexDigits::upper);

// Copies the text up to its NUL into out (of size bytes, always terminated
// when size is not 0) in its shown form.  The copy stops before the first
// byte that finds fewer than five bytes left, so that no form is cut.
// Returns the length written.
size_t escape_text(const char *text, char *out, size_t size);

// Appends the shown form of bytes (any byte, NUL included) to out.
void append_escaped(std::string &out, std::string_view bytes, HexDigits digits = HexDigits::upper);

} // namespace vora
