// model_json.h - the members that the --json document and the page's data
// island both write from a RunModel, and the rows of their "errors".
//
// The --json document is described, member by member, in
// docs/vora-report-json.schema.json; the island holds the same members
// under the same names, with what the page needs besides.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "json_writer.h"
#include "report_reader.h"
#include "run_model.h"

namespace vora_report {

// The version of the --json document's shape, its member "schema".
inline constexpr const char *kJsonSchema = "vora-report/2";

// What every row of one rule repeats, made once: its short and long
// messages as CSV fields and as JSON strings (index 1 for the page).
struct RuleTexts {
  bool has_short = false;                // else a row gives the message of its report line
  std::string csv_short[2], csv_long[2]; // index 1 guarded for spreadsheets
  std::string json_short[2], json_long[2];
};

class RowTexts {
public:
  explicit RowTexts(const RunModel &model);
  // The texts of a rule, or null for one that the model does not hold.
  const RuleTexts *find(int rule) const;

private:
  std::unordered_map<int, RuleTexts> texts_;
};

void append_number(std::string &out, long long value);

// The rules in the order the outputs list them: most records first, then
// in the rule list's order.
std::vector<const RuleModel *> rules_by_records(const RunModel &model);

// The members "run", "rules", "fields", "hints", "structure", "since" and
// "history".
void write_run(vora_cli::JsonWriter &j, const RunModel &model);
void write_rules(vora_cli::JsonWriter &j, const RunModel &model);
void write_fields(vora_cli::JsonWriter &j, const RunModel &model);
// The member "layout" of the island: each field's number, name, width and
// the fields its rules read.
void write_layout(vora_cli::JsonWriter &j, const RunModel &model);
void write_hints(vora_cli::JsonWriter &j, const RunModel &model);
void write_structure(vora_cli::JsonWriter &j, const RunModel &model);
void write_since(vora_cli::JsonWriter &j, const RunModel &model);
void write_history(vora_cli::JsonWriter &j, const RunModel &model);

// The members that open both documents: "schema", "run", "hints",
// "structure", "since" and "history", each on a line of its own.
void write_shared_members(vora_cli::JsonWriter &j, const RunModel &model);

// The --json document, and the page with its island; the report is read
// again for the rows (problem set when it cannot be).
void write_json_document(std::FILE *out, const RunModel &model, const RowTexts &texts,
                         std::string &problem);
void write_page_island(std::FILE *out, const RunModel &model, const RowTexts &texts,
                       std::string &problem);

} // namespace vora_report
