// numbers.cpp - numbers for people.  See numbers.h.
#include "numbers.h"

#include <cstdio>

#include "cli.h"

namespace vora_report {

std::string thousands(unsigned long long n) {
  return vora_cli::with_commas(n);
}

std::string share(unsigned long long n, unsigned long long base) {
  if (base == 0)
    return "-";
  // Even a full 64-bit n over a base of 1 prints only 22 digits and ".0%", 25 characters, so 32
  // bytes hold the text and its terminator without cutting it.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                100.0 * static_cast<double>(n) / static_cast<double>(base));
  return text;
}

std::string counted(unsigned long long n, const char *one, const char *many) {
  return thousands(n) + " " + (n == 1 ? one : many);
}

} // namespace vora_report
