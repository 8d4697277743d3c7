// json_document.cpp - the --json document of one run, written as it goes:
// the schema's version, the run, the hints, the structure errors, the
// comparison with the run before, the rules, the fields and every reported
// rule.  docs/vora-report-json.schema.json describes it.
#include "analyse.h"
#include "error_rows.h"
#include "model_json.h"

namespace vora_report {

void write_json_document(std::FILE *out, const RunModel &model, const RowTexts &texts,
                         std::string &problem) {
  vora_cli::JsonWriter j(out, false);
  j.begin_object();
  write_shared_members(j, model);
  write_rules(j, model);
  j.newline();
  write_fields(j, model);
  j.newline();
  j.key("errors");
  j.begin_array();
  std::string row;
  size_t index = 0;
  for_each_error(
      model,
      [&](const ErrorLine &e) {
        row.clear();
        append_json_row(row, e, texts.find(e.rule), false, model, index++);
        j.newline();
        j.raw_value(row);
      },
      problem);
  j.end_array();
  j.end_object();
  j.newline();
}

} // namespace vora_report
