// cross_support.h - a generated matching pair of returns for the crosscheck
// tests, in either pairing of formats, and the edits that put one finding
// into it.
#pragma once

#include <string>
#include <vector>

#include "crosscheck.h"
#include "scratch.h"

namespace cross_test {

using vora_test::ScratchDir;

// How the pair is written.
enum class Form {
  csv,   // both comma-separated
  mixed, // the person return tab-separated, the contract return fixed-length
};

// The lines of both returns, without their line feeds.
struct Pair {
  std::vector<std::string> person;
  std::vector<std::string> contract;
};

// The number of records of the generated pair: every person holds one
// contract, and person line k holds the staff of contract line k.
constexpr unsigned long kPairLines = 30;

// The generated pair (the same records in either form).
const Pair &generated_pair(Form form);

// The field (1-based) of a line of the pair as written in form: the text
// between separators, or the columns of the fixed-length layout, trimmed.
std::string field_of(const std::string &line, int side, Form form, int field);
// The line with field (1-based) replaced by value (as wide as the field).
std::string with_field(const std::string &line, int side, Form form, int field,
                       const std::string &value);

// Writes the pair into dir as person.txt and contract.txt and returns the
// two files as the crosscheck reads them.
struct WrittenPair {
  vora_cross::ReturnFile person;
  vora_cross::ReturnFile contract;
};
WrittenPair write_pair(const ScratchDir &dir, const Pair &pair, Form form);

// Runs the crosscheck of the written pair; fails the test if it cannot.
vora_cross::Result check_pair(const WrittenPair &files);

std::string joined(const std::vector<std::string> &lines);
std::vector<std::string> lines_of(const std::string &text);

} // namespace cross_test
