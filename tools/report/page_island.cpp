// page_island.cpp - the page of one run: its frame (html_page.h) around
// the data island that the page's script reads.  The island holds the
// members of the --json document (model_json.h) and what the page needs
// besides: the record's layout, the rows of each rule up to the page's
// bound, the rules left out, the distribution of errors over the file and
// the records of the rows shown.
#include <algorithm>
#include <thread>
#include <unordered_map>

#include "analyse.h"
#include "data_file.h"
#include "error_rows.h"
#include "html_page.h"
#include "model_json.h"

namespace vora_report {

namespace {

// The page's member "records": each embedded line's fields, split as the
// program split them, as the members of a JSON object without its braces.
// The embedded lines are shared out to threads in runs of lines, each
// with a splitter of its own; parts[k] holds the members of run k.
// False when the data file cannot be read again.
bool make_records(const RunModel &model, std::vector<std::string> &parts) {
  const size_t lines = model.embedded_lines.size();
  if (model.line_offsets.size() < 2)
    return true;
  const size_t threads = std::clamp<size_t>(lines / 2000, 1, 8);
  parts.assign(threads, {});
  std::vector<char> ok(threads, 0);
  auto make = [&](size_t k) {
    const size_t first = lines * k / threads;
    const size_t count = lines * (k + 1) / threads - first;
    std::string &out = parts[k];
    // Room for the lines as they stand (of the file's mean length) and the
    // quotes and commas of their fields, so that the text is seldom moved
    // as it grows.
    const size_t file_lines = model.line_offsets.size() - 1;
    const size_t per_line = static_cast<size_t>(model.line_offsets.back()) / file_lines;
    out.reserve(count *
                (per_line + 16 + 4 * static_cast<size_t>(model.record->profile->field_count)));
    auto scanner =
        std::make_unique<vora::LineScanner>(*model.record, vora::Dialect{model.run.input_format});
    std::vector<std::string_view> fields;
    ok[k] =
        read_embedded_records(model, first, count, [&](unsigned long line, std::string_view text) {
          if (!out.empty())
            out += ',';
          out += '"';
          append_number(out, static_cast<long long>(line));
          out += "\":";
          split_shown(*scanner, text, fields);
          vora_cli::append_json_strings(out, fields, true);
        });
  };
  std::vector<std::thread> helpers;
  for (size_t k = 1; k < threads; ++k)
    helpers.emplace_back(make, k);
  make(0);
  for (std::thread &t : helpers)
    t.join();
  return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}

} // namespace

void write_page_island(std::FILE *out, const RunModel &model, const RowTexts &texts,
                       std::string &problem) {
  std::unordered_map<int, unsigned long> shown;
  // The records are made beside the errors.
  std::vector<std::string> records;
  bool records_read = false;
  std::thread maker;
  if (model.record_view && !model.embedded_lines.empty())
    maker = std::thread([&] { records_read = make_records(model, records); });
  write_page_head(out, "vora report: " + model.code + " " + model.data_path);
  {
    vora_cli::JsonWriter page(out, true);
    page.begin_object();
    write_shared_members(page, model);
    write_layout(page, model);
    write_rules(page, model);
    write_fields(page, model);
    page.key("errors");
    page.begin_array();
    std::string row;
    size_t index = 0;
    for_each_error(
        model,
        [&](const ErrorLine &e) {
          const size_t at = index++;
          if (shown[e.rule]++ < model.page_rows) {
            row.clear();
            append_json_row(row, e, texts.find(e.rule), true, model, at);
            page.raw_value(row);
          }
        },
        problem);
    page.end_array();
    page.key("omitted");
    page.begin_array();
    for (const RuleModel &r : model.rules) {
      if (r.records > model.page_rows) {
        page.begin_object();
        page.key("rule");
        page.number(r.rule);
        page.key("count");
        page.number(r.records - model.page_rows);
        page.end_object();
      }
    }
    page.end_array();
    page.key("page_rows");
    page.number(model.page_rows);
    page.key("distribution");
    page.begin_array();
    for (unsigned long n : model.distribution)
      page.number(n);
    page.end_array();
    if (maker.joinable()) {
      maker.join();
      if (records_read) {
        std::vector<std::string_view> text = {"{"};
        for (const std::string &part : records) {
          if (part.empty())
            continue;
          if (text.size() > 1)
            text.push_back(",");
          text.push_back(part);
        }
        text.push_back("}");
        page.key("records");
        page.raw_value(text);
      }
    }
    page.end_object();
  }
  write_page_tail(out);
}

} // namespace vora_report
