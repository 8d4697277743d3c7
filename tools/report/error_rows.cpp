// error_rows.cpp - the columns of an error row and its CSV and JSON
// writers.  See error_rows.h.
#include "error_rows.h"

#include <cstdio>

#include "json_writer.h"
#include "outputs.h"

namespace vora_report {

// Writes a reported rule as a CSV row or a JSON object by walking one table of columns, so both
// outputs share the same names and order. A column's kind decides which of its two function
// pointers is set: number for whole numbers, text for names and data, neither for the two
// messages. The writers therefore switch on the kind before calling through a pointer, since the
// other one is null. The messages come from RuleTexts and are appended as they stand.
const ErrorColumn kErrorColumns[9] = {
    {"line", CellKind::number, [](const ErrorLine &e) { return static_cast<long long>(e.line); },
     nullptr},
    {"key", CellKind::data, nullptr, [](const ErrorLine &e) { return e.key; }},
    {"field_no", CellKind::number,
     [](const ErrorLine &e) { return static_cast<long long>(e.field_no); }, nullptr},
    {"field", CellKind::name, nullptr, [](const ErrorLine &e) { return e.field; }},
    {"rule", CellKind::number, [](const ErrorLine &e) { return static_cast<long long>(e.rule); },
     nullptr},
    {"severity", CellKind::number,
     [](const ErrorLine &e) { return static_cast<long long>(e.severity); }, nullptr},
    {"short", CellKind::short_text, nullptr, nullptr},
    {"long", CellKind::long_text, nullptr, nullptr},
    {"value", CellKind::data, nullptr, [](const ErrorLine &e) { return e.value; }},
};

std::string csv_error_heading() {
  std::string out;
  for (const ErrorColumn &c : kErrorColumns)
    (out += c.name) += ',';
  return out + "kind\r\n";
}

void append_csv_error_row(std::string &out, const ErrorLine &e, const RuleTexts *t, bool guard) {
  const int g = guard ? 1 : 0;
  for (const ErrorColumn &c : kErrorColumns) {
    switch (c.kind) {
    case CellKind::number:
      append_number(out, c.number(e));
      break;
    case CellKind::name:
      append_csv_field(out, c.text(e), guard);
      break;
    case CellKind::data:
      append_csv_value(out, c.text(e), guard);
      break;
    case CellKind::short_text:
      // The prepared text is picked by g and goes out unchanged; the fallback, the line's own
      // message, still has to pass through append_csv_field.
      if (t != nullptr && t->has_short)
        out += t->csv_short[g];
      else
        append_csv_field(out, e.message, guard);
      break;
    case CellKind::long_text:
      // Without rule texts the cell stays empty, and the comma after the switch still holds its
      // place in the row.
      if (t != nullptr)
        out += t->csv_long[g];
      break;
    }
    out += ',';
  }
  out += "rule\r\n";
}

namespace {

// Appends ,"name":"16 hex digits".
void append_key(std::string &out, const char *name, uint64_t key) {
  // The longer name, record_key, makes 15 characters before the digits, 16 digits and a closing
  // quote: 32, well within the buffer.
  char text[48];
  std::snprintf(text, sizeof text, ",\"%s\":\"%016llx\"", name,
                static_cast<unsigned long long>(key));
  out += text;
}

} // namespace

void append_json_row(std::string &out, const ErrorLine &e, const RuleTexts *t, bool page,
                     const RunModel &model, size_t row) {
  const int k = page ? 1 : 0;
  out += '{';
  bool first = true;
  for (const ErrorColumn &c : kErrorColumns) {
    // Left out before the separator is written, so the page's row gets no stray comma.
    if (page && c.kind == CellKind::long_text)
      continue;
    out += first ? "\"" : ",\"";
    first = false;
    (out += c.name) += "\":";
    switch (c.kind) {
    case CellKind::number:
      append_number(out, c.number(e));
      break;
    case CellKind::name:
    case CellKind::data:
      vora_cli::append_json_string(out, c.text(e), page);
      break;
    case CellKind::short_text:
      if (t != nullptr && t->has_short)
        out += t->json_short[k];
      else
        vora_cli::append_json_string(out, e.message, page);
      break;
    case CellKind::long_text:
      out += t != nullptr ? t->json_long[k] : std::string("\"\"");
      break;
    }
  }
  // A key of 0 marks a row that is no error. The record key must follow the error key directly,
  // because read_json_keys looks for it just there.
  if (row < model.error_keys.size() && model.error_keys[row] != 0) {
    append_key(out, "error_key", model.error_keys[row]);
    if (row < model.error_record_keys.size() && model.error_record_keys[row] != 0)
      append_key(out, "record_key", model.error_record_keys[row]);
  }
  if (model.since.present)
    out += row < model.error_new.size() && model.error_new[row] != 0 ? ",\"new\":true"
                                                                     : ",\"new\":false";
  out += '}';
}

} // namespace vora_report
