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

#include "fixture_bytes.h"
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

// Replaces the figures of the timing line on the console and of the Time
// keys, which depend on the clock.
inline std::string strip_timing(const std::string &text) {
  std::string s =
      std::regex_replace(text, std::regex("[0-9]+ seconds elapsed. [0-9]+ records/second."),
                         "T seconds elapsed. R records/second.");
  s = std::regex_replace(s, std::regex("SecondsElapsed=[0-9]+"), "SecondsElapsed=T");
  return std::regex_replace(s, std::regex("SecondsPerRecord=[0-9]+"), "SecondsPerRecord=R");
}

// The name of a test that takes a file name: the file name with its dots
// made underscores, as test names allow ("81099.err" -> "81099_err").
inline std::string file_test_name(const ::testing::TestParamInfo<const char *> &info) {
  std::string name = info.param;
  for (char &c : name)
    if (c == '.')
      c = '_';
  return name;
}

} // namespace vora_test
