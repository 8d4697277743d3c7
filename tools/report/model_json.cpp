// model_json.cpp - the members of a run that the --json document and the
// page's data island share.  See model_json.h.
#include "model_json.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "numbers.h"
#include "outputs.h"
#include "structure.h"

namespace vora_report {

// The result points into model.rules, so it holds only while the model lives and that vector is
// unchanged. The stable sort keeps ties in model order: counts 3, 12, 3 come out as 12, the first
// 3, the second 3.
std::vector<const RuleModel *> rules_by_records(const RunModel &model) {
  std::vector<const RuleModel *> out;
  for (const RuleModel &r : model.rules)
    out.push_back(&r);
  std::stable_sort(out.begin(), out.end(),
                   [](const RuleModel *a, const RuleModel *b) { return a->records > b->records; });
  return out;
}

// to_chars writes no terminating zero, so the length comes from the end pointer. A long long needs
// at most 20 characters with its sign, so the call cannot run out of room.
void append_number(std::string &out, long long value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, static_cast<size_t>(end - text));
}

// Encodes the texts of each rule once, so that the row writers can copy them for every error line
// instead of escaping them again. Each text is kept in four forms: CSV with and without the guard,
// and JSON with and without the page's escapes.
RowTexts::RowTexts(const RunModel &model) {
  for (const RuleModel &r : model.rules) {
    RuleTexts t;
    t.has_short = !r.short_text.empty();
    for (int guard = 0; guard < 2; ++guard) {
      append_csv_field(t.csv_short[guard], r.short_text, guard == 1);
      append_csv_field(t.csv_long[guard], r.long_text, guard == 1);
    }
    for (int page = 0; page < 2; ++page) {
      vora_cli::append_json_string(t.json_short[page], r.short_text, page == 1);
      vora_cli::append_json_string(t.json_long[page], r.long_text, page == 1);
    }
    // try_emplace keeps the first entry if a rule number occurs twice; the later texts are
    // dropped.
    texts_.try_emplace(r.rule, std::move(t));
  }
}

// Gives null for a rule the model does not list, so callers must be ready for that. The pointer is
// into texts_ and lives no longer than this object.
const RuleTexts *RowTexts::find(int rule) const {
  const auto found = texts_.find(rule);
  return found == texts_.end() ? nullptr : &found->second;
}

// Writes the run member into an object the caller has open. Every key is written for every run; a
// value that is not known becomes null, so that readers can tell it from a real zero or an empty
// string.
void write_run(vora_cli::JsonWriter &j, const RunModel &model) {
  j.key("run");
  j.begin_object();
  j.key("program");
  j.string(model.code);
  j.key("record");
  j.string(model.record_name);
  j.key("directory");
  j.string(model.directory);
  j.key("directory_path");
  j.string(model.directory_path);
  j.key("run_time");
  j.string(model.run_time);
  j.key("run_epoch");
  j.number(static_cast<long long>(model.run_epoch));
  j.key("country");
  j.number(model.run.country);
  j.key("country_text");
  // The country number above is written either way; this text is what says that no command line
  // was recorded.
  j.string(model.has_command_line ? country_words(model.run.country) : "not recorded");
  j.key("command_source");
  j.string(model.command_source);
  j.key("switches_text");
  j.string(model.switches_text);
  j.key("data_file");
  j.string(model.data_path);
  j.key("institution");
  j.string(model.institution);
  j.key("records");
  // Without has_counts the three counts are null rather than 0, which would read as a run that
  // found nothing.
  if (model.has_counts)
    j.number(model.records);
  else
    j.null();
  j.key("errors");
  if (model.has_counts)
    j.number(model.errors);
  else
    j.null();
  j.key("warnings");
  if (model.has_counts)
    j.number(model.warnings);
  else
    j.null();
  j.key("checksum");
  if (model.checksum)
    j.number(*model.checksum);
  else
    j.null();
  j.key("format");
  if (model.has_command_line)
    j.string(format_word(model.run.input_format));
  else
    j.null();
  j.key("layout");
  j.string(layout_word(model.run.layout));
  j.key("explain");
  j.boolean(model.run.layout.explain);
  j.key("verbose");
  j.boolean(model.run.layout.verbose);
  j.key("warning_level");
  j.number(model.run.layout.warning_level);
  j.key("error_limit");
  j.number(model.run.error_limit);
  j.key("outcome");
  j.string(outcome_word(model.outcome));
  j.key("outcome_text");
  j.string(model.outcome_text);
  j.key("stopped_at_line");
  if (model.stopped_at_line)
    j.number(*model.stopped_at_line);
  else
    j.null();
  j.key("validated_lines");
  // Falls back in two steps: the model's own line count if it has one, else the number of records,
  // else null.
  if (model.validated_lines)
    j.number(*model.validated_lines);
  else if (model.has_counts)
    j.number(model.records);
  else
    j.null();
  j.key("report_errors");
  j.number(model.error_lines);
  j.key("report_warnings");
  j.number(model.warning_lines);
  j.key("error_records");
  j.number(model.error_records);
  // Only line and text here; write_structure gives the same errors in full under the top-level
  // structure key.
  j.key("structure_errors");
  j.begin_array();
  for (const StructureError &s : model.structure) {
    j.begin_object();
    j.key("line");
    j.number(s.line);
    j.key("text");
    j.string(s.text);
    j.end_object();
  }
  j.end_array();
  // Taken from the model's own count, not from the length of the array above.
  j.key("structure_error_count");
  j.number(model.structure_count);
  j.key("data_changed");
  j.boolean(model.data_changed);
  j.key("data_note");
  j.string(model.data_note);
  j.key("command_line");
  j.begin_array();
  for (const std::string &w : model.run.words)
    j.string(w);
  j.end_array();
  j.end_object();
}

// Rules come out in the order of rules_by_records, most records first, so a reader can show them
// without sorting.
void write_rules(vora_cli::JsonWriter &j, const RunModel &model) {
  j.key("rules");
  j.begin_array();
  for (const RuleModel *r : rules_by_records(model)) {
    j.begin_object();
    j.key("rule");
    j.number(r->rule);
    j.key("field_no");
    j.number(r->field_no);
    j.key("field");
    j.string(r->field);
    j.key("severity");
    j.number(r->severity);
    j.key("short");
    j.string(r->short_text);
    j.key("long");
    j.string(r->long_text);
    j.key("records");
    j.number(r->records);
    j.key("listed");
    j.boolean(r->listed);
    j.key("distinct_values");
    j.number(r->distinct_values);
    j.key("values");
    j.begin_array();
    for (const ValueCount &v : r->values) {
      j.begin_object();
      j.key("value");
      j.string(v.value);
      j.key("count");
      j.number(v.count);
      j.key("suggestion");
      // An empty suggestion means there is none, and is written as null.
      if (v.suggestion.empty())
        j.null();
      else
        j.string(v.suggestion);
      j.end_object();
    }
    j.end_array();
    j.end_object();
  }
  j.end_array();
}

// One entry for each field of the record's profile, including fields without errors. Needs
// model.record to be set and model.field_records to hold at least field_count entries.
void write_fields(vora_cli::JsonWriter &j, const RunModel &model) {
  j.key("fields");
  j.begin_array();
  const vora::RecordSet &record = *model.record;
  for (int i = 0; i < record.profile->field_count; ++i) {
    j.begin_object();
    j.key("field_no");
    // Field numbers count from 1 while the arrays count from 0: field 1 is layout[0] and
    // field_records[0].
    j.number(i + 1);
    j.key("field");
    j.string(record.layout[i].name);
    j.key("records");
    j.number(model.field_records[static_cast<size_t>(i)]);
    j.end_object();
  }
  j.end_array();
}

void write_layout(vora_cli::JsonWriter &j, const RunModel &model) {
  j.key("layout");
  j.begin_array();
  const vora::RecordSet &record = *model.record;
  for (int i = 0; i < record.profile->field_count; ++i) {
    j.begin_object();
    j.key("no");
    j.number(i + 1);
    j.key("name");
    j.string(record.layout[i].name);
    j.key("width");
    j.number(record.layout[i].width);
    // The other fields that the field's rules read, from the record's layout.
    j.key("consults");
    j.begin_array();
    // consulted_fields takes the number counted from 1, not the index, hence i + 1.
    for (const int field_no : vora::consulted_fields(record, i + 1))
      j.number(field_no);
    j.end_array();
    j.end_object();
  }
  j.end_array();
}

// Writes the members in a fixed order, schema first, into an object that the caller has begun and
// will end. write_json_document adds the rules, the fields and the errors after them. The line
// breaks only separate members.
void write_shared_members(vora_cli::JsonWriter &j, const RunModel &model) {
  j.key("schema");
  j.string(kJsonSchema);
  j.newline();
  write_run(j, model);
  j.newline();
  write_hints(j, model);
  j.newline();
  write_structure(j, model);
  j.newline();
  write_since(j, model);
  j.newline();
  write_history(j, model);
  j.newline();
}

void write_hints(vora_cli::JsonWriter &j, const RunModel &model) {
  j.key("hints");
  j.begin_array();
  for (const Hint &h : model.hints) {
    j.begin_object();
    j.key("kind");
    j.string(h.kind);
    j.key("source");
    j.string(h.source);
    j.key("severity");
    j.string(h.severity);
    j.key("rules");
    j.begin_array();
    for (const int rule : h.rules)
      j.number(rule);
    j.end_array();
    j.key("lines");
    j.begin_array();
    for (const unsigned long line : h.lines)
      j.number(line);
    j.end_array();
    // Written from its own count, so readers should not take the length of lines for it.
    j.key("line_count");
    j.number(h.line_count);
    j.key("fields");
    j.begin_array();
    for (const std::string &field : h.fields)
      j.string(field);
    j.end_array();
    j.key("message");
    j.string(h.message);
    j.key("command");
    j.string(h.command);
    j.end_object();
  }
  j.end_array();
}

// Keeps every key for each error and writes null where a detail does not apply. The tests differ
// by kind of value: position and field_no are absent at 0 or below, byte and code_point only below
// 0.
void write_structure(vora_cli::JsonWriter &j, const RunModel &model) {
  j.key("structure");
  j.begin_array();
  for (const StructureError &s : model.structure) {
    j.begin_object();
    j.key("line");
    j.number(s.line);
    j.key("kind");
    j.string(s.kind);
    j.key("text");
    j.string(s.text);
    j.key("position");
    if (s.position > 0)
      j.number(s.position);
    else
      j.null();
    j.key("byte");
    // Zero is a real byte value, so only a negative number stands for no byte; a NUL in the data
    // is written as 0.
    if (s.byte >= 0)
      j.number(s.byte);
    else
      j.null();
    j.key("byte_text");
    j.string(structure_byte_words(s, false));
    j.key("code_point");
    if (s.code_point >= 0)
      j.number(static_cast<long long>(s.code_point));
    else
      j.null();
    j.key("utf8");
    j.boolean(s.utf8);
    j.key("field_no");
    if (s.field_no > 0)
      j.number(s.field_no);
    else
      j.null();
    j.key("field");
    j.string(s.field);
    j.key("context");
    j.string(s.context);
    j.key("context_at");
    j.number(static_cast<unsigned long long>(s.context_at));
    j.key("context_cut_before");
    j.boolean(s.context_cut_before);
    j.key("context_cut_after");
    j.boolean(s.context_cut_after);
    j.key("fix");
    j.string(s.fix);
    j.key("repair");
    j.string(s.repair);
    j.key("cause");
    j.string(s.cause);
    j.end_object();
  }
  j.end_array();
}

// The key is always written; without an earlier run to compare with, its value is null instead of
// an object of zeros.
void write_since(vora_cli::JsonWriter &j, const RunModel &model) {
  j.key("since");
  if (!model.since.present) {
    j.null();
    return;
  }
  j.begin_object();
  j.key("source");
  j.string(model.since.source);
  j.key("run_time");
  j.string(model.since.run_time);
  j.key("records");
  j.number(model.since.records);
  j.key("errors");
  j.number(model.since.errors);
  j.key("fixed");
  j.number(model.since.fixed);
  j.key("removed");
  j.number(model.since.removed);
  j.key("new");
  // The model's added count appears under the name new.
  j.number(model.since.added);
  j.key("open");
  j.number(model.since.open);
  j.end_object();
}

// Points keep the model's order. With no history the member is an empty array, not null as in
// write_since.
void write_history(vora_cli::JsonWriter &j, const RunModel &model) {
  j.key("history");
  j.begin_array();
  for (const HistoryPoint &p : model.history) {
    j.begin_object();
    j.key("run_time");
    j.string(p.run_time);
    j.key("records");
    j.number(p.records);
    j.key("errors");
    j.number(p.errors);
    j.end_object();
  }
  j.end_array();
}

} // namespace vora_report
