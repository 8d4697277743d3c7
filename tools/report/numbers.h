// numbers.h - how `vora report` writes numbers and shares for people: with
// thousands separators ("6,000"), in the console, the page and the files.
#pragma once

#include <string>

namespace vora_report {

// n with a comma between each group of three digits: "1,234,567".
std::string thousands(unsigned long long n);

// n of base as a share with one decimal, "12.5%"; "-" when base is 0.
std::string share(unsigned long long n, unsigned long long base);

// n and the word, singular for 1: "1 error", "3,000 errors".
std::string counted(unsigned long long n, const char *one, const char *many);

} // namespace vora_report
