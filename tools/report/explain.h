// explain.h - why a run's rules broke: the values seen of each rule, the
// valid entry a value was likely meant to be, and the likely causes of
// many errors (hints).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "run_model.h"

namespace vora_report {

// Counts the values of each rule's reports while the report is read.
class ValueTally {
public:
  // One reported value of the rule at index rule_at of RunModel::rules.
  void add(size_t rule_at, std::string_view value);
  // Leaves in each rule the most frequent values (kTopValues, most first,
  // then in byte order) and the number of distinct values counted.
  void finish(RunModel &model) const;

private:
  std::vector<std::unordered_map<std::string, unsigned long>> counts_;
};

// The valid entries of a record, by field name, from the directory's
// valid-entries file (FIELD,Code,Description a line), read as the program
// reads it (quotes and all).
using ValidEntries = std::unordered_map<std::string, std::vector<std::string>>;
ValidEntries read_valid_entries(const std::string &path);

// The entry of list that value was clearly meant to be: the same code with
// leading zeros, in another case, or without surrounding spaces; empty
// when none or more than one fits, or when value is itself in the list.
std::string nearest_entry(std::string_view value, const std::vector<std::string> &list);

// Sets the suggestion of each kept value of every rule whose field has a
// list.
void suggest_entries(RunModel &model, const ValidEntries &entries);

// What the doctor's findings in the data file already explain: their
// kinds and the fields they name.
struct Explained {
  std::set<std::string> kinds;
  std::set<std::string> fields;
};

// Adds the likely causes of the run's errors that the run shows
// (RunModel::hints), from the rules' records and values, leaving out the
// kinds and fields that known explains.  None on a clean run or scattered
// errors.
void find_hints(RunModel &model, const ValidEntries &entries, const Explained &known = {});

} // namespace vora_report
