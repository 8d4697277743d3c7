// outputs.cpp - the console summary, and the CSV, JSON and HTML files of
// one run, written in one pass over the error report.
#include "outputs.h"

#include "safe_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>

#include "analyse.h"
#include "data_file.h"
#include "error_rows.h"
#include "html_page.h"
#include "json_writer.h"
#include "model_json.h"
#include "numbers.h"
#include "report_reader.h"
#include "report_workbook.h"
#include "structure.h"
#include "vora/escape.h"

namespace vora_report {

namespace {

// Values shown of each top rule in the console.
constexpr size_t kConsoleValues = 5;
// Lines of a likely cause shown in the console.
constexpr size_t kConsoleHintLines = 5;

// The default branch makes any format other than tab and fixed read as comma-separated, so a new
// enumerator needs a case of its own here to be named rightly in the "Data file" line.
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
  // Each word from layout_word picks one phrase, and a word not listed falls through to "standard
  // report". Level 10 goes unmentioned, while level 5, say, gives "standard report, warning level
  // 5".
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

} // namespace

// Writes the prefix and the text after it, folded at spaces onto further
// lines that start at column rest, so that no line passes 80 columns.
void write_paragraph(std::FILE *out, const std::string &prefix, size_t rest,
                     const std::string &text) {
  // The first line has 80 - prefix.size() columns for text and later lines have 80 - rest, so both
  // the prefix and rest must stay below 80 or the unsigned subtraction wraps.
  std::fputs(prefix.c_str(), out);
  size_t p = 0;
  size_t width = 80 - prefix.size();
  bool first = true;
  while (p < text.size()) {
    size_t n = text.size() - p;
    if (n > width) {
      n = width;
      // The search starts at p + width, one past the last column that fits, so a word that ends
      // exactly at the edge stays whole. With no space after p the text is cut hard at width;
      // asking for space > p also keeps n at 1 or more, so the loop moves on.
      const size_t space = text.rfind(' ', p + width);
      if (space != std::string::npos && space > p)
        n = space - p;
    }
    if (!first)
      std::fprintf(out, "%*s", static_cast<int>(rest), "");
    // Folding counts raw bytes, but console_text may lengthen a piece by escaping it. The width
    // passed here cuts such a piece again, ending it in "~", so that the line still keeps to its
    // columns.
    std::fprintf(out, "%s\n", console_text(text.substr(p, n), width).c_str());
    p += n;
    // The spaces at the fold are dropped, so the next line begins with a word right at column
    // rest.
    while (p < text.size() && text[p] == ' ')
      ++p;
    width = 80 - rest;
    first = false;
  }
  // An empty text never enters the loop, so the line that holds only the prefix is ended here.
  if (first)
    std::fputc('\n', out);
}

namespace {

// Writes a command after its prefix on one line, however long: a command
// folded onto two lines would not run as it is copied.  The command is
// quoted for the shell already, so it holds only printable bytes.
void write_command(std::FILE *out, const char *prefix, const std::string &command) {
  std::fprintf(out, "%s%s\n", prefix, console_text(command, 0).c_str());
}

// Writes text after a label, folding it onto further lines of the same
// indent so that no line passes 80 columns.
void write_wrapped(std::FILE *out, const char *label, const std::string &text) {
  char prefix[32];
  // Two spaces, a label padded to 11 and one more space make 14 columns, the same 14 passed as
  // rest below. A label longer than 11, the length of "Institution", would push its first line out
  // of step with the folded ones.
  std::snprintf(prefix, sizeof prefix, "  %-11s ", label);
  write_paragraph(out, prefix, 14, text);
}

// An output file: written through a unique temporary file beside it and
// renamed over the target when complete, never through a link.
struct File {
  vora_cli::SafeFile safe;
  std::FILE *get() const { return safe.stream(); }
};

bool open_output(const std::string &name, File &file, std::string &problem) {
  // An empty name counts as success but leaves the stream unopened, which close_output takes as
  // nothing to do. A writer must not be given that stream, and write_outputs makes no job for an
  // empty name.
  if (name.empty())
    return true;
  if (name == "-") {
    problem = "writing to standard output is not supported: name a file";
    return false;
  }
  return file.safe.open(name, problem);
}

// Ends what open_output began, by commit or by discard. The incoming problem decides which: a
// writer that failed halfway has set it, and the partial text must then not replace the target.
bool close_output(const std::string &name, File &file, std::string &problem) {
  (void)name;
  if (file.get() == nullptr)
    return true;
  if (!problem.empty()) { // a writer failed: the old file stays
    file.safe.discard();
    return false;
  }
  std::string why;
  if (file.safe.commit(why))
    return true;
  if (problem.empty())
    problem = why;
  return false;
}

} // namespace

std::string console_text(std::string_view bytes, size_t width) {
  std::string out;
  vora::append_escaped(out, bytes);
  // The limit applies to the escaped text, so a cut can fall inside an \xNN sequence. "abcdef" at
  // width 4 becomes "abc~", and a width of 0 means no limit.
  if (out.size() > width && width > 0) {
    out.resize(width - 1);
    out += '~';
  }
  return out;
}

namespace {

// The structure errors, each with its byte, field, text around and fix.
void write_structure_summary(std::FILE *out, const RunModel &model) {
  std::fprintf(out, "\nData structure errors (%s)\n", thousands(model.structure_count).c_str());
  const size_t shown = std::min<size_t>(model.structure.size(), 10);
  for (size_t k = 0; k < shown; ++k) {
    const StructureError &s = model.structure[k];
    std::string head = "line " + thousands(s.line);
    if (s.position > 0)
      head += ", position " + std::to_string(s.position);
    if (s.field_no > 0)
      head += ", field " + std::to_string(s.field_no) + " " + s.field;
    std::fprintf(out, "  %s: %s\n", console_text(head, 60).c_str(),
                 console_text(s.text, 70).c_str());
    if (s.byte >= 0) {
      // The character itself only when it is valid UTF-8 and no control
      // character of a terminal.
      const bool show = s.utf8 && s.code_point >= 0xA0;
      const std::string words = structure_byte_words(s, false);
      std::fprintf(out, "    byte  %s%s%s\n", show ? s.character.c_str() : "", show ? " " : "",
                   console_text(words, 66).c_str());
    }
    if (!s.context.empty() || !is_fault(s, vora::LineFault::empty_line)) {
      const std::string before = console_text(s.context.substr(0, s.context_at), 200);
      const size_t length = s.utf8 ? s.character.size() : (s.byte >= 0 ? 1 : 0);
      const std::string at = console_text(s.context.substr(s.context_at, length), 40);
      const std::string after = s.context_at + length <= s.context.size()
                                    ? console_text(s.context.substr(s.context_at + length), 200)
                                    : std::string();
      std::fprintf(out, "    text  %s%s[%s]%s%s\n", s.context_cut_before ? "..." : "",
                   before.c_str(), at.c_str(), after.c_str(), s.context_cut_after ? "..." : "");
    }
    write_paragraph(out, "    ", 10, "fix   " + s.fix);
    if (!s.repair.empty())
      write_command(out, "    run   ", s.repair);
  }
  if (model.structure_count > shown)
    std::fprintf(out, "  ... and %s more\n", thousands(model.structure_count - shown).c_str());
}

void write_hints_summary(std::FILE *out, const RunModel &model) {
  if (model.hints.empty())
    return;
  std::fprintf(out, "\nLikely causes\n");
  for (const Hint &h : model.hints) {
    write_paragraph(out, "  ", 4, "[" + h.kind + "] " + h.message);
    if (!h.lines.empty()) {
      // The first few lines; the page and the JSON have all the doctor named.
      std::string lines;
      for (size_t k = 0; k < h.lines.size() && k < kConsoleHintLines; ++k)
        lines += (lines.empty() ? "" : ", ") + thousands(h.lines[k]);
      if (h.lines.size() > kConsoleHintLines)
        lines += ", ...";
      if (h.line_count > h.lines.size() || h.lines.size() > kConsoleHintLines)
        lines += " (" + thousands(h.line_count) + " lines in all)";
      write_paragraph(out, "    ", 6, (h.lines.size() == 1 ? "line: " : "lines: ") + lines);
    }
    if (!h.fields.empty() && h.source == "doctor") {
      std::string fields;
      for (const std::string &f : h.fields)
        fields += (fields.empty() ? "" : ", ") + f;
      write_paragraph(out, "    ", 6, "fields: " + fields);
    }
    if (!h.command.empty())
      write_command(out, h.source == "doctor" ? "    fix: " : "    try: ", h.command);
  }
}

} // namespace

std::string since_words(const RunModel &model) {
  const SinceModel &since = model.since;
  std::string text = "the run of " + since.run_time;
  // A history written before the records were kept has no counts of them.
  if (since.records > 0 || since.errors > 0)
    text += " (" + counted(since.records, "record", "records") + ", " +
            counted(since.errors, "error", "errors") + "; this run " +
            counted(model.record_base(), "record", "records") + ")";
  text += ": " + thousands(since.fixed) + " fixed, ";
  if (since.removed > 0)
    text += thousands(since.removed) + " removed with their records, ";
  return text + thousands(since.added) + " new, " + thousands(since.open) + " still open";
}

void write_summary(std::FILE *out, const RunModel &model, unsigned top) {
  const unsigned long base = model.record_base();
  std::fprintf(
      out, "%s\n",
      console_text("vora report: " + model.code + " (" + model.record_name + " record)", 80)
          .c_str());
  write_wrapped(out, "Directory", model.directory_path);
  if (!model.run_time.empty())
    write_wrapped(out, "Run", model.run_time + ", switches " + model.switches_text);
  if (model.has_command_line)
    write_wrapped(out, "Country", country_words(model.run.country));
  std::string data = model.data_path.empty() ? std::string("(not recorded)") : model.data_path;
  if (model.has_command_line)
    data += std::string(" (") + format_name(model.run.input_format) + "; " +
            layout_name(model.run.layout) + ")";
  write_wrapped(out, "Data file", data);
  if (!model.institution.empty())
    write_wrapped(out, "Institution", model.institution);
  if (model.has_counts) {
    write_wrapped(out, "Counts",
                  counted(model.records, "record", "records") + ", " +
                      counted(model.errors, "error", "errors") + ", " +
                      counted(model.warnings, "warning", "warnings") + ", checksum " +
                      (model.checksum ? std::to_string(*model.checksum) : std::string("none")));
  } else if (model.validated_lines) {
    write_wrapped(out, "Counts",
                  counted(*model.validated_lines, "line", "lines") +
                      " validated before the stop (the information file has no counts)");
  } else {
    write_wrapped(out, "Counts", "none in " + model.inf_file);
  }
  write_wrapped(out, "Outcome", model.outcome_text);
  if (model.since.present)
    write_wrapped(out, "Since", since_words(model));
  if (model.data_changed)
    write_wrapped(out, "Data", model.data_note);

  write_hints_summary(out, model);
  if (!model.structure.empty())
    write_structure_summary(out, model);

  const std::vector<const RuleModel *> rules = rules_by_records(model);
  size_t hit = 0;
  for (const RuleModel *r : rules)
    hit += r->records > 0 ? 1 : 0;
  if (hit == 0) {
    std::fprintf(out, "\nNo rule is reported in %s.\n", model.err_file.c_str());
    return;
  }
  std::fprintf(out, "\nRules by records (%s of %s rules reported)\n", thousands(hit).c_str(),
               thousands(model.rules.size()).c_str());
  std::fprintf(out, "  %-6s %4s  %-8s %9s %6s  %s\n", "Rule", "Sev", "Field", "Records", "Share",
               "Message");
  for (const RuleModel *r : rules) {
    if (r->records == 0)
      break;
    std::fprintf(out, "  %-6d %4d  %-8s %9s %6s  %s\n", r->rule, r->severity,
                 console_text(r->field, 8).c_str(), thousands(r->records).c_str(),
                 share(r->records, base).c_str(), console_text(r->short_text, 38).c_str());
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
    std::fprintf(out, "  %3d %-8s %9s %6s\n", i + 1, model.record->layout[i].name,
                 thousands(model.field_records[static_cast<size_t>(i)]).c_str(),
                 share(model.field_records[static_cast<size_t>(i)], base).c_str());

  const size_t shown = std::min<size_t>(top, hit);
  if (shown == 0)
    return;
  std::fprintf(out, "\nValues and first lines of the top %zu rule%s\n", shown,
               shown == 1 ? "" : "s");
  for (size_t k = 0; k < shown; ++k) {
    const RuleModel *r = rules[k];
    std::fprintf(
        out, "  %-6d %s\n", r->rule,
        console_text(r->field + (r->short_text.empty() ? "" : ": " + r->short_text), 70).c_str());
    for (size_t v = 0; v < r->values.size() && v < kConsoleValues; ++v) {
      const ValueCount &value = r->values[v];
      std::string said = "<" + console_text(value.value, 30) + "> x" + thousands(value.count);
      if (!value.suggestion.empty())
        said += ": did you mean " + console_text(value.suggestion, 30) + "?";
      std::fprintf(out, "         %s %s\n", v == 0 ? "values" : "      ", said.c_str());
    }
    for (const ExampleLine &e : r->first)
      std::fprintf(out, "         line %-9s key %-16s value <%s>\n", thousands(e.line).c_str(),
                   console_text(e.key, 16).c_str(), console_text(e.value, 27).c_str());
  }
}

namespace {

enum class Output { csv, json, html, xlsx };

// Appends one CSV row of a data structure error: no key, rule or
// severity; its words as the short message, its fix as the long one, and
// the text around its byte as the value; guard as for append_csv_field.
void append_csv_structure_row(std::string &out, const StructureError &s, bool guard) {
  // The runs of commas stand for the empty key, rule and severity. Nine commas in all give the ten
  // columns of the header, so a column added to append_csv_row or to the header must be added here
  // too.
  append_number(out, static_cast<long long>(s.line));
  out += ",,";
  if (s.field_no > 0)
    append_number(out, s.field_no);
  out += ',';
  append_csv_field(out, s.field, guard);
  out += ",,,";
  append_csv_field(out, s.text, guard);
  out += ',';
  append_csv_field(out, s.fix, guard);
  out += ',';
  append_csv_field(out, s.context, guard);
  out += ",structure\r\n";
}

// Rows gather in memory up to 262,144 bytes before they are written, which saves a call for each
// row.
constexpr size_t kFlushAt = size_t{1} << 18;

void write_csv(std::FILE *out, const RunModel &model, const RowTexts &texts, bool guard,
               std::string &problem) {
  std::string rows = csv_error_heading();
  rows.reserve(kFlushAt + 8192);
  for_each_error(
      model,
      [&](const ErrorLine &e) {
        append_csv_error_row(rows, e, texts.find(e.rule), guard);
        if (rows.size() >= kFlushAt) {
          std::fwrite(rows.data(), 1, rows.size(), out);
          rows.clear();
        }
      },
      problem);
  for (const StructureError &e : model.structure)
    append_csv_structure_row(rows, e, guard);
  // A run of no record has no row to tell it from a clean one: one row of
  // kind empty says so.
  if (model.outcome == Outcome::empty) {
    rows += ",,,,,,";
    append_csv_field(rows, model.outcome_text, guard);
    rows += ",,,empty\r\n";
  }
  std::fwrite(rows.data(), 1, rows.size(), out);
}

// Writes one file whole; false with problem set when it cannot be written
// or the report cannot be read again.
bool write_one(const RunModel &model, const RowTexts &texts, Output kind, const std::string &name,
               bool spreadsheet, std::string &problem) {
  if (kind == Output::xlsx)
    return write_run_workbook(model, name, problem);
  File file;
  if (!open_output(name, file, problem))
    return false;
  switch (kind) {
  case Output::csv:
    write_csv(file.get(), model, texts, spreadsheet, problem);
    break;
  case Output::json:
    write_json_document(file.get(), model, texts, problem);
    break;
  case Output::html:
    write_page_island(file.get(), model, texts, problem);
    break;
  case Output::xlsx:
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
        std::pair{Output::html, &files.html}, std::pair{Output::xlsx, &files.xlsx}}) {
    if (!name->empty())
      jobs.push_back({kind, name, {}, false});
  }
  const RowTexts texts(model);
  // Each file reads the report on its own, so the files are written side by
  // side; the page's records are split in threads of their own.
  std::vector<std::thread> threads;
  const bool guard = files.spreadsheet;
  for (size_t k = 1; k < jobs.size(); ++k)
    threads.emplace_back([&model, &texts, guard, &job = jobs[k]] {
      job.ok = write_one(model, texts, job.kind, *job.name, guard, job.problem);
    });
  if (!jobs.empty())
    jobs[0].ok = write_one(model, texts, jobs[0].kind, *jobs[0].name, guard, jobs[0].problem);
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
