// escape.cpp - the shown form of bytes: printable ASCII as it is, every
// other byte as \xNN.
#include "vora/escape.h"

namespace vora {

size_t escape_byte(unsigned char c, char *out, HexDigits digits) {
  if (is_shown_as_is(c)) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  const char *hex = digits == HexDigits::upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out[0] = '\\';
  out[1] = 'x';
  out[2] = hex[c >> 4];
  out[3] = hex[c & 15];
  return kEscapedByte;
}

size_t escape_text(const char *text, char *out, size_t size) {
  if (size == 0)
    return 0;
  size_t n = 0;
  for (const char *p = text; *p != '\0' && n + kEscapedByte + 1 <= size; ++p)
    n += escape_byte(static_cast<unsigned char>(*p), out + n);
  out[n] = '\0';
  return n;
}

void append_escaped(std::string &out, std::string_view bytes, HexDigits digits) {
  char form[kEscapedByte];
  for (const char c : bytes)
    out.append(form, escape_byte(static_cast<unsigned char>(c), form, digits));
}

} // namespace vora
