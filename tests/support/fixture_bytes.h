// fixture_bytes.h - the bytes of fixture files that several test programs
// write: settings files with CR LF line ends and binary message catalogues.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vora_test {

// Every line feed of text as a carriage return and line feed pair, as the
// settings files hold them on disk.
inline std::string crlf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

// Appends v as four big-endian bytes.
inline void append_be32(std::string &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((v >> shift) & 0xFF);
}

// A binary message catalogue: the count, the big-endian rule numbers, then
// each message NUL-padded (or cut) to 32 bytes.
inline std::string catalogue_bytes(const std::vector<std::pair<uint32_t, std::string>> &entries) {
  std::string out;
  append_be32(out, static_cast<uint32_t>(entries.size()));
  for (const auto &e : entries)
    append_be32(out, e.first);
  for (const auto &e : entries) {
    std::string m = e.second.substr(0, 32);
    m.resize(32, '\0');
    out += m;
  }
  return out;
}

} // namespace vora_test
