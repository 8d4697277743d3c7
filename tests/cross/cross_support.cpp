// cross_support.cpp - the generated pair of the crosscheck tests.
#include "cross_support.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace cross_test {

namespace {

// Fixed-length columns (0-based start, width) of the first fields of each
// record: RECID, INSTID and the staff identifier.
struct Column {
  int start, width;
};
constexpr Column kPersonColumns[] = {{0, 5}, {5, 4}, {9, 13}};
// Each start is the sum of the widths before it: the one-character field 3 at column 9 puts field
// 4 at 10, and its 13 characters put field 5 at 23.
constexpr Column kContractColumns[] = {{0, 5}, {5, 4}, {9, 1}, {10, 13}, {23, 20}};

// The field number is 1-based and not checked against the table, so a contract field must lie in 1
// to 5.
Column column(int side, int field) {
  if (side == vora_cross::kPerson)
    return kPersonColumns[field - 1];
  return kContractColumns[field - 1];
}

char separator(int side, Form form) {
  return form == Form::mixed && side == vora_cross::kPerson ? '\t' : ',';
}

bool is_fixed(int side, Form form) {
  return form == Form::mixed && side == vora_cross::kContract;
}

// Starting with one empty field makes n separators give n + 1 fields: "a,,b" gives "a", "" and
// "b", and an empty line gives one empty field. Quotes have no meaning here, so a separator inside
// them also splits.
std::vector<std::string> cut(const std::string &line, char sep) {
  std::vector<std::string> out(1);
  for (const char c : line) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::string generate(const ScratchDir &dir, const std::vector<std::string> &args) {
  const vora_test::RunResult r =
      vora_test::run_program(vora_test::bin_path("vora"), args, dir.path());
  // A failed expectation does not end the function, so the output is still returned;
  // generated_pair then checks the line counts.
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

} // namespace

std::string joined(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &line : lines)
    out += line + "\n";
  return out;
}

// Undoes joined: a final line feed adds no empty line, but an empty line in the middle is kept, so
// "a\n\nb" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < text.size()) {
    const size_t lf = text.find('\n', from);
    const size_t end = lf == std::string::npos ? text.size() : lf;
    out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

const Pair &generated_pair(Form form) {
  // Each form is generated once per process and then shared. Tests edit a copy, and references
  // stay good because a map does not move its elements.
  static std::map<Form, Pair> pairs;
  auto at = pairs.find(form);
  if (at != pairs.end())
    return at->second;
  const ScratchDir dir;
  const std::string lines = std::to_string(kPairLines);
  // Written without --format in both forms, since --staff-from reads it below without
  // --staff-format. The same seed gives the contract lines of the pair the same records.
  dir.write("contract.csv", generate(dir, {"gen", "contract", "--lines", lines, "--seed", "24"}));
  Pair pair;
  pair.contract = lines_of(generate(dir, {"gen", "contract", "--lines", lines, "--seed", "24",
                                          "--format", form == Form::csv ? "csv" : "fixed"}));
  pair.person = lines_of(generate(dir, {"gen", "person", "--staff-from", "contract.csv", "--seed",
                                        "7", "--format", form == Form::csv ? "csv" : "tab"}));
  // A test that indexes the lines of a pair that could not be made fails
  // here, not in the middle of an edit.
  if (pair.contract.size() != kPairLines || pair.person.size() != kPairLines)
    throw std::runtime_error("the generated pair could not be made");
  return pairs.emplace(form, std::move(pair)).first->second;
}

std::string field_of(const std::string &line, int side, Form form, int field) {
  if (is_fixed(side, form)) {
    const Column c = column(side, field);
    std::string text = line.substr(static_cast<size_t>(c.start), static_cast<size_t>(c.width));
    // Drops the padding, so a fixed-length value compares equal to the same value from a separated
    // line.
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    return text;
  }
  const std::vector<std::string> fields = cut(line, separator(side, form));
  // A field past the end of a short line reads as empty.
  return field <= static_cast<int>(fields.size()) ? fields[static_cast<size_t>(field - 1)] : "";
}

std::string with_field(const std::string &line, int side, Form form, int field,
                       const std::string &value) {
  if (is_fixed(side, form)) {
    const Column c = column(side, field);
    std::string out = line;
    // A value of another width would shift every later column.
    out.replace(static_cast<size_t>(c.start), static_cast<size_t>(c.width), value);
    return out;
  }
  const char sep = separator(side, form);
  std::vector<std::string> fields = cut(line, sep);
  // Unlike field_of, this needs the field to exist in the line.
  fields[static_cast<size_t>(field - 1)] = value;
  std::string out;
  for (size_t k = 0; k < fields.size(); ++k)
    out += (k ? std::string(1, sep) : "") + fields[k];
  return out;
}

WrittenPair write_pair(const ScratchDir &dir, const Pair &pair, Form form) {
  dir.write("person.txt", joined(pair.person));
  dir.write("contract.txt", joined(pair.contract));
  WrittenPair out;
  out.person.path = dir.file("person.txt");
  out.contract.path = dir.file("contract.txt");
  // For Form::csv both files keep the default format of ReturnFile.
  if (form == Form::mixed) {
    out.person.format = vora::InputFormat::tab;
    out.contract.format = vora::InputFormat::fixed;
  }
  return out;
}

vora_cross::Result check_pair(const WrittenPair &files) {
  vora_cross::Result result;
  std::string problem;
  EXPECT_TRUE(vora_cross::crosscheck(files.person, files.contract, result, problem)) << problem;
  return result;
}

} // namespace cross_test
