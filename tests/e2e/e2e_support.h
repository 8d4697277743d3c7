// e2e_support.h - shared pieces of the end-to-end tests: a scratch working
// directory with reference files, expected texts built from the report
// formats, and the normalising of timing figures.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.h"

namespace vora_test {

// printf into a std::string.
inline std::string fmt(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char buf[8192];
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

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

// Replaces the figures of the timing line on the console and of the Time
// keys, which depend on the clock.
inline std::string strip_timing(const std::string &text) {
  std::string s =
      std::regex_replace(text, std::regex("[0-9]+ seconds elapsed. [0-9]+ records/second."),
                         "T seconds elapsed. R records/second.");
  s = std::regex_replace(s, std::regex("SecondsElapsed=[0-9]+"), "SecondsElapsed=T");
  return std::regex_replace(s, std::regex("SecondsPerRecord=[0-9]+"), "SecondsPerRecord=R");
}

// A binary message catalogue: count, big-endian rule numbers, 32-byte
// messages.
inline std::string catalogue_bytes(const std::vector<std::pair<uint32_t, std::string>> &entries) {
  std::string out;
  auto be32 = [&](uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
  };
  be32(static_cast<uint32_t>(entries.size()));
  for (auto &e : entries)
    be32(e.first);
  for (auto &e : entries) {
    std::string m = e.second.substr(0, 32);
    m.resize(32, '\0');
    out += m;
  }
  return out;
}

} // namespace vora_test
