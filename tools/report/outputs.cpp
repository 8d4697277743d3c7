// outputs.cpp - the console summary, and the CSV, JSON and HTML files of
// one run, written in one pass over the error report.
#include "outputs.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>

#include "analyse.h"
#include "data_file.h"
#include "html_page.h"
#include "json_writer.h"
#include "report_reader.h"
#include "vora/escape.h"

namespace vora_report {

namespace {

// The rules in the order the outputs list them: most records first, then
// in the rule list's order.
std::vector<const RuleModel *> rules_by_records(const RunModel &model) {
  std::vector<const RuleModel *> out;
  for (const RuleModel &r : model.rules)
    out.push_back(&r);
  std::stable_sort(out.begin(), out.end(),
                   [](const RuleModel *a, const RuleModel *b) { return a->records > b->records; });
  return out;
}

std::string share(unsigned long n, unsigned long base) {
  if (base == 0)
    return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(n) / base);
  return text;
}

std::string thousands(unsigned long n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0)
      out += ',';
    out += digits[k];
  }
  return out;
}

const char *format_name(vora::InputFormat input_format) {
  switch (input_format) {
  case vora::InputFormat::tab:
    return "tab-separated";
  case vora::InputFormat::fixed:
    return "fixed-length";
  default:
    return "comma-separated";
  }
}

// The report layout in words.
std::string layout_name(const vora_report::ReportLayout &layout) {
  const std::string word = layout_word(layout);
  std::string name = word == "database"  ? "database report (-h)"
                     : word == "raw"     ? "raw report (-r)"
                     : word == "verbose" ? "verbose report (-v)"
                     : word == "explain" ? "report with messages (-x)"
                                         : "standard report";
  if (layout.warning_level != 10)
    name += ", warning level " + std::to_string(layout.warning_level);
  return name;
}

// Writes text after a label, folding it onto further lines of the same
// indent so that no line passes 80 columns.
void write_wrapped(std::FILE *out, const char *label, const std::string &text) {
  const size_t indent = 14;
  const size_t width = 80 - indent;
  std::fprintf(out, "  %-11s ", label);
  size_t p = 0;
  bool first = true;
  while (p < text.size()) {
    size_t n = text.size() - p;
    if (n > width) {
      n = width;
      const size_t space = text.rfind(' ', p + width);
      if (space != std::string::npos && space > p)
        n = space - p;
    }
    if (!first)
      std::fprintf(out, "%*s", static_cast<int>(indent), "");
    std::fprintf(out, "%s\n", console_text(text.substr(p, n), width).c_str());
    p += n;
    while (p < text.size() && text[p] == ' ')
      ++p;
    first = false;
  }
  if (first)
    std::fputc('\n', out);
}

// The member "run" of the JSON file and of the page's data island.
void write_run(JsonWriter &j, const RunModel &model) {
  j.key("run");
  j.begin_object();
  j.key("program");
  j.string(model.code);
  j.key("record");
  j.string(model.record_name);
  j.key("directory");
  j.string(model.directory);
  j.key("data_file");
  j.string(model.data_path);
  j.key("institution");
  j.string(model.institution);
  j.key("records");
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
  j.key("report_errors");
  j.number(model.error_lines);
  j.key("report_warnings");
  j.number(model.warning_lines);
  j.key("error_records");
  j.number(model.error_records);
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

void write_rules(JsonWriter &j, const RunModel &model) {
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
    j.end_object();
  }
  j.end_array();
}

void write_fields(JsonWriter &j, const RunModel &model) {
  j.key("fields");
  j.begin_array();
  const vora::RecordSet &record = *model.record;
  for (int i = 0; i < record.profile->field_count; ++i) {
    j.begin_object();
    j.key("field_no");
    j.number(i + 1);
    j.key("field");
    j.string(record.layout[i].name);
    j.key("records");
    j.number(model.field_records[static_cast<size_t>(i)]);
    j.end_object();
  }
  j.end_array();
}

void write_layout(JsonWriter &j, const RunModel &model) {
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
    for (const int field_no : vora::consulted_fields(record, i + 1))
      j.number(field_no);
    j.end_array();
    j.end_object();
  }
  j.end_array();
}

struct FileCloser {
  void operator()(std::FILE *f) const {
    if (f != nullptr)
      std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool open_output(const std::string &name, File &file, std::string &problem) {
  if (name.empty())
    return true;
  file.reset(name == "-" ? nullptr : std::fopen(name.c_str(), "wb"));
  if (name == "-") {
    problem = "writing to standard output is not supported: name a file";
    return false;
  }
  if (file == nullptr) {
    problem = name + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

bool close_output(const std::string &name, File &file, std::string &problem) {
  if (file == nullptr)
    return true;
  const bool failed = std::ferror(file.get()) != 0;
  const bool close_failed = std::fclose(file.release()) != 0;
  if ((failed || close_failed) && problem.empty())
    problem = name + ": cannot be written completely";
  return !(failed || close_failed);
}

} // namespace

std::string console_text(std::string_view bytes, size_t width) {
  std::string out;
  vora::append_escaped(out, bytes);
  if (out.size() > width && width > 0) {
    out.resize(width - 1);
    out += '~';
  }
  return out;
}

void append_csv_field(std::string &out, std::string_view bytes) {
  const bool quote = bytes.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) {
    out.append(bytes);
    return;
  }
  out += '"';
  for (size_t p = 0;;) {
    const size_t q = bytes.find('"', p);
    if (q == std::string_view::npos) {
      out.append(bytes.substr(p));
      break;
    }
    out.append(bytes.substr(p, q + 1 - p));
    out += '"';
    p = q + 1;
  }
  out += '"';
}

void write_summary(std::FILE *out, const RunModel &model, unsigned top) {
  const unsigned long base = model.record_base();
  std::fprintf(out, "%s\n",
               console_text("vora report: " + model.code + " (" + model.record_name +
                                " record) in " + model.directory,
                            80)
                   .c_str());
  std::string data = model.data_path.empty() ? std::string("(not recorded)") : model.data_path;
  if (model.has_command_line)
    data += std::string(" (") + format_name(model.run.input_format) + "; " +
            layout_name(model.run.layout) + ")";
  write_wrapped(out, "Data file", data);
  if (!model.institution.empty())
    write_wrapped(out, "Institution", model.institution);
  if (model.has_counts) {
    char counts[160];
    std::snprintf(counts, sizeof counts, "%s records, %s errors, %s warnings, checksum %s",
                  thousands(model.records).c_str(), thousands(model.errors).c_str(),
                  thousands(model.warnings).c_str(),
                  model.checksum ? std::to_string(*model.checksum).c_str() : "none");
    write_wrapped(out, "Counts", counts);
  } else {
    write_wrapped(out, "Counts", "none in " + model.inf_file);
  }
  write_wrapped(out, "Outcome", model.outcome_text);
  if (model.data_changed)
    write_wrapped(out, "Data", model.data_note);

  if (!model.structure.empty()) {
    std::fprintf(out, "\nData structure errors (%lu)\n", model.structure_count);
    const size_t shown = std::min<size_t>(model.structure.size(), 10);
    for (size_t k = 0; k < shown; ++k)
      std::fprintf(out, "  %s\n",
                   console_text("line " + std::to_string(model.structure[k].line) + ": " +
                                    model.structure[k].text,
                                76)
                       .c_str());
    if (model.structure_count > shown)
      std::fprintf(out, "  ... and %lu more\n", model.structure_count - shown);
  }

  const std::vector<const RuleModel *> rules = rules_by_records(model);
  size_t hit = 0;
  for (const RuleModel *r : rules)
    hit += r->records > 0 ? 1 : 0;
  if (hit == 0) {
    std::fprintf(out, "\nNo rule is reported in %s.\n", model.err_file.c_str());
    return;
  }
  std::fprintf(out, "\nRules by records (%zu of %zu rules reported)\n", hit, model.rules.size());
  std::fprintf(out, "  %-6s %4s  %-8s %9s %6s  %s\n", "Rule", "Sev", "Field", "Records", "Share",
               "Message");
  for (const RuleModel *r : rules) {
    if (r->records == 0)
      break;
    std::fprintf(out, "  %-6d %4d  %-8s %9lu %6s  %s\n", r->rule, r->severity,
                 console_text(r->field, 8).c_str(), r->records, share(r->records, base).c_str(),
                 console_text(r->short_text, 38).c_str());
  }

  std::fprintf(out, "\nFields by records\n");
  std::fprintf(out, "  %3s %-8s %9s %6s\n", "No", "Field", "Records", "Share");
  std::vector<int> fields;
  for (int i = 0; i < model.record->profile->field_count; ++i) {
    if (model.field_records[static_cast<size_t>(i)] > 0)
      fields.push_back(i);
  }
  std::stable_sort(fields.begin(), fields.end(), [&](int a, int b) {
    return model.field_records[static_cast<size_t>(a)] >
           model.field_records[static_cast<size_t>(b)];
  });
  for (int i : fields)
    std::fprintf(out, "  %3d %-8s %9lu %6s\n", i + 1, model.record->layout[i].name,
                 model.field_records[static_cast<size_t>(i)],
                 share(model.field_records[static_cast<size_t>(i)], base).c_str());

  const size_t shown = std::min<size_t>(top, hit);
  if (shown == 0)
    return;
  std::fprintf(out, "\nFirst lines of the top %zu rule%s\n", shown, shown == 1 ? "" : "s");
  for (size_t k = 0; k < shown; ++k) {
    const RuleModel *r = rules[k];
    std::fprintf(
        out, "  %-6d %s\n", r->rule,
        console_text(r->field + (r->short_text.empty() ? "" : ": " + r->short_text), 70).c_str());
    for (const ExampleLine &e : r->first)
      std::fprintf(out, "         line %-9lu key %-16s value <%s>\n", e.line,
                   console_text(e.key, 16).c_str(), console_text(e.value, 27).c_str());
  }
}

namespace {

enum class Output { csv, json, html };

void append_number(std::string &out, long long value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, static_cast<size_t>(end - text));
}

// What every row of one rule repeats, made once: its short and long
// messages as CSV fields and as JSON strings (index 1 for the page).
struct RuleTexts {
  bool has_short = false; // else a row gives the message of its report line
  std::string csv_short, csv_long;
  std::string json_short[2], json_long[2];
};

class RowTexts {
public:
  explicit RowTexts(const RunModel &model) {
    for (const RuleModel &r : model.rules) {
      RuleTexts t;
      t.has_short = !r.short_text.empty();
      append_csv_field(t.csv_short, r.short_text);
      append_csv_field(t.csv_long, r.long_text);
      for (int page = 0; page < 2; ++page) {
        append_json_string(t.json_short[page], r.short_text, page == 1);
        append_json_string(t.json_long[page], r.long_text, page == 1);
      }
      texts_.try_emplace(r.rule, std::move(t));
    }
  }
  // The texts of a rule, or null for one that the model does not hold.
  const RuleTexts *find(int rule) const {
    const auto found = texts_.find(rule);
    return found == texts_.end() ? nullptr : &found->second;
  }

private:
  std::unordered_map<int, RuleTexts> texts_;
};

// Appends one CSV row (line, key, field_no, field, rule, severity, short,
// long, value) with its CR LF.
void append_csv_row(std::string &out, const ErrorLine &e, const RuleTexts *t) {
  append_number(out, static_cast<long long>(e.line));
  out += ',';
  append_csv_field(out, e.key);
  out += ',';
  append_number(out, e.field_no);
  out += ',';
  append_csv_field(out, e.field);
  out += ',';
  append_number(out, e.rule);
  out += ',';
  append_number(out, e.severity);
  out += ',';
  if (t != nullptr && t->has_short)
    out += t->csv_short;
  else
    append_csv_field(out, e.message);
  out += ',';
  if (t != nullptr)
    out += t->csv_long;
  out += ',';
  append_csv_field(out, e.value);
  out += "\r\n";
}

// Appends one member of "errors" as JSON text: the CSV's columns, but the
// page's rows leave out the long message, which its rules table holds.
void append_json_row(std::string &out, const ErrorLine &e, const RuleTexts *t, bool page) {
  const int k = page ? 1 : 0;
  out += "{\"line\":";
  append_number(out, static_cast<long long>(e.line));
  out += ",\"key\":";
  append_json_string(out, e.key, page);
  out += ",\"field_no\":";
  append_number(out, e.field_no);
  out += ",\"field\":";
  append_json_string(out, e.field, page);
  out += ",\"rule\":";
  append_number(out, e.rule);
  out += ",\"severity\":";
  append_number(out, e.severity);
  out += ",\"short\":";
  if (t != nullptr && t->has_short)
    out += t->json_short[k];
  else
    append_json_string(out, e.message, page);
  if (!page) {
    out += ",\"long\":";
    if (t != nullptr)
      out += t->json_long[k];
    else
      out += "\"\"";
  }
  out += ",\"value\":";
  append_json_string(out, e.value, page);
  out += '}';
}

constexpr size_t kFlushAt = size_t{1} << 18;

void write_csv(std::FILE *out, const RunModel &model, const RowTexts &texts, std::string &problem) {
  std::string rows = "line,key,field_no,field,rule,severity,short,long,value\r\n";
  rows.reserve(kFlushAt + 8192);
  for_each_error(
      model,
      [&](const ErrorLine &e) {
        append_csv_row(rows, e, texts.find(e.rule));
        if (rows.size() >= kFlushAt) {
          std::fwrite(rows.data(), 1, rows.size(), out);
          rows.clear();
        }
      },
      problem);
  std::fwrite(rows.data(), 1, rows.size(), out);
}

void write_json(std::FILE *out, const RunModel &model, const RowTexts &texts,
                std::string &problem) {
  JsonWriter j(out, false);
  j.begin_object();
  write_run(j, model);
  j.newline();
  write_rules(j, model);
  j.newline();
  write_fields(j, model);
  j.newline();
  j.key("errors");
  j.begin_array();
  std::string row;
  for_each_error(
      model,
      [&](const ErrorLine &e) {
        row.clear();
        append_json_row(row, e, texts.find(e.rule), false);
        j.newline();
        j.raw_value(row);
      },
      problem);
  j.end_array();
  j.end_object();
  j.newline();
}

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
    RecordSplitter splitter(*model.record, model.run.input_format);
    ok[k] =
        read_embedded_records(model, first, count, [&](unsigned long line, std::string_view text) {
          if (!out.empty())
            out += ',';
          out += '"';
          append_number(out, static_cast<long long>(line));
          out += "\":";
          append_json_strings(out, splitter.split(text), true);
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

void write_html(std::FILE *out, const RunModel &model, const RowTexts &texts,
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
    JsonWriter page(out, true);
    page.begin_object();
    write_run(page, model);
    write_layout(page, model);
    write_rules(page, model);
    write_fields(page, model);
    page.key("errors");
    page.begin_array();
    std::string row;
    for_each_error(
        model,
        [&](const ErrorLine &e) {
          if (shown[e.rule]++ < model.page_rows) {
            row.clear();
            append_json_row(row, e, texts.find(e.rule), true);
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

// Writes one file whole; false with problem set when it cannot be written
// or the report cannot be read again.
bool write_one(const RunModel &model, const RowTexts &texts, Output kind, const std::string &name,
               std::string &problem) {
  File file;
  if (!open_output(name, file, problem))
    return false;
  switch (kind) {
  case Output::csv:
    write_csv(file.get(), model, texts, problem);
    break;
  case Output::json:
    write_json(file.get(), model, texts, problem);
    break;
  case Output::html:
    write_html(file.get(), model, texts, problem);
    break;
  }
  const bool closed = close_output(name, file, problem);
  return closed && problem.empty();
}

} // namespace

bool write_outputs(const RunModel &model, const OutputFiles &files, std::string &problem) {
  struct Job {
    Output kind;
    const std::string *name;
    std::string problem;
    bool ok = false;
  };
  std::vector<Job> jobs;
  for (const auto &[kind, name] :
       {std::pair{Output::csv, &files.csv}, std::pair{Output::json, &files.json},
        std::pair{Output::html, &files.html}}) {
    if (!name->empty())
      jobs.push_back({kind, name, {}, false});
  }
  const RowTexts texts(model);
  // Each file reads the report on its own, so the files are written side by
  // side; the page's records are split in threads of their own.
  std::vector<std::thread> threads;
  for (size_t k = 1; k < jobs.size(); ++k)
    threads.emplace_back([&model, &texts, &job = jobs[k]] {
      job.ok = write_one(model, texts, job.kind, *job.name, job.problem);
    });
  if (!jobs.empty())
    jobs[0].ok = write_one(model, texts, jobs[0].kind, *jobs[0].name, jobs[0].problem);
  for (std::thread &t : threads)
    t.join();
  for (const Job &job : jobs) {
    if (!job.ok) {
      problem = job.problem;
      return false;
    }
  }
  return true;
}

} // namespace vora_report
