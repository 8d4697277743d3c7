// index_page.cpp - the index of a batch of runs: its rows from run models,
// its totals and rules across institutions, and its console, CSV, JSON and
// HTML views.  See index_page.h.
#include "index_page.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>

#include "analyse.h"
#include "html_page.h"
#include "json_writer.h"
#include "outputs.h"
#include "safe_file.h"
#include "vora/platform.h"

namespace vora_report {

namespace {

// Only exactly 1 takes the singular, so a count of 0 reads "0 runs".
std::string plural(unsigned long n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The local time a file was last written, or empty.
std::string file_time(const std::string &path) {
  const vora::platform::FileInfo info = vora::platform::file_info(path.c_str());
  // A missing file gives an empty time, which the views then carry as an empty run_time instead of
  // failing the row.
  if (info.kind == vora::platform::FileKind::missing)
    return {};
  std::tm tm{};
  // The file time is in nanoseconds and time_t takes seconds; the integer division drops the
  // fraction, so 1700000000900000000 becomes 1700000000.
  const std::time_t when = static_cast<std::time_t>(info.mtime_ns / 1000000000);
  if (!vora::platform::local_time(when, tm))
    return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The outcome word, label and whether the run stopped early.
void set_outcome(const RunModel &m, IndexRow &row) {
  // The words set here are compared elsewhere: index_row_of looks for "structure-error" and
  // index_totals for "clean". Change a word here and the record count or the clean total goes
  // wrong without a compile error.
  switch (m.outcome) {
  case Outcome::clean:
    row.outcome = "clean";
    row.outcome_label = "clean";
    break;
  case Outcome::errors:
    row.outcome = "errors";
    row.outcome_label = "errors";
    break;
  case Outcome::error_limit:
    row.outcome = "error-limit";
    // Where the model names no line, the number of records stands in for it. The value is set
    // before the label because the label reads it back.
    row.stopped_at = m.stopped_at_line.value_or(m.records);
    row.outcome_label = "error limit after line " + std::to_string(*row.stopped_at);
    row.stopped_early = true;
    break;
  case Outcome::structure_errors:
    // Without counts the structure error ended the run; with counts the run went on past it. The
    // two words differ only in the final "s", and only the singular one makes index_row_of work
    // out records from the stopping line.
    if (!m.has_counts) {
      row.outcome = "structure-error";
      row.stopped_early = true;
      if (!m.structure.empty()) {
        // The last structure error listed is taken as the one that stopped the run. With an empty
        // list stopped_at stays unset, so the label names no line and the JSON writes null.
        row.stopped_at = m.structure.back().line;
        row.outcome_label = "structure error at line " + std::to_string(*row.stopped_at);
      } else {
        row.outcome_label = "structure error";
      }
    } else {
      // These errors did not stop the run, so neither stopped_early nor stopped_at is set. The
      // label uses the model's own count, not the length of its list: 3 gives "3 structure errors
      // let through (-y)".
      row.outcome = "structure-errors";
      row.outcome_label =
          plural(m.structure_count, "structure error", "structure errors") + " let through (-y)";
    }
    break;
  case Outcome::incomplete:
    row.outcome = "incomplete";
    row.outcome_label = "incomplete";
    // The run counts as stopped early, yet no line is known, so stopped_at stays unset.
    row.stopped_early = true;
    break;
  case Outcome::empty:
    row.outcome = "empty";
    row.outcome_label = "empty: no records";
    break;
  }
}

// Writes one row as an object. Every key is written whatever the row holds, so a row without a run
// has the same members as one with a run.
void json_row(vora_cli::JsonWriter &j, const Index &index, const IndexRow &row) {
  j.begin_object();
  j.key("directory");
  j.string(row.directory);
  j.key("data_file");
  j.string(row.data_file);
  j.key("institution");
  j.string(row.institution);
  j.key("program");
  j.string(row.program);
  j.key("record");
  j.string(row.record);
  j.key("country");
  j.string(row.country);
  j.key("run_time");
  j.string(row.run_time);
  j.key("lines");
  j.number(row.lines);
  j.key("records");
  j.number(row.records);
  j.key("errors");
  j.number(row.errors);
  j.key("warnings");
  j.number(row.warnings);
  j.key("outcome");
  j.string(row.outcome);
  j.key("outcome_label");
  j.string(row.outcome_label);
  j.key("outcome_text");
  j.string(row.outcome_text);
  j.key("stopped_at_line");
  // An unknown line is null, so a reader cannot take it for a line number.
  if (row.stopped_at)
    j.number(*row.stopped_at);
  else
    j.null();
  j.key("stopped_early");
  j.boolean(row.stopped_early);
  j.key("has_run");
  j.boolean(row.has_run);
  j.key("top_rule");
  j.number(row.top_rule);
  j.key("top_rule_text");
  j.string(row.top_rule_text);
  j.key("page");
  j.string(row.page);
  j.key("notes");
  j.begin_array();
  for (const std::string &note : row.notes)
    j.string(note);
  j.end_array();
  j.key("extra");
  j.begin_object();
  // The index's columns drive the loop, not the row's own map: each row gets the same extra keys
  // in the same order, a value the row lacks becomes an empty string, and a value whose key has no
  // column is left out.
  for (const IndexColumn &c : index.extra_columns) {
    const auto found = row.extra.find(c.key);
    j.key(c.key);
    j.string(found != row.extra.end() ? found->second : std::string());
  }
  j.end_object();
  j.end_object();
}

// The whole index as one JSON document (html_safe for the page's island).
void json_index(std::FILE *out, const Index &index, bool html_safe) {
  vora_cli::JsonWriter j(out, html_safe);
  j.begin_object();
  j.key("title");
  j.string(index.title);
  j.newline();
  j.key("columns");
  j.begin_array();
  for (const IndexColumn &c : index.extra_columns) {
    j.begin_object();
    j.key("key");
    j.string(c.key);
    j.key("heading");
    j.string(c.heading);
    j.key("numeric");
    j.boolean(c.numeric);
    j.end_object();
  }
  j.end_array();
  j.newline();
  j.key("index");
  j.begin_array();
  for (const IndexRow &row : index.rows) {
    j.newline();
    json_row(j, index, row);
  }
  j.end_array();
  j.newline();
  // The totals are worked out from the rows at the time of writing, as the console view does, so
  // the two agree for the same index.
  const IndexTotals t = index_totals(index);
  j.key("totals");
  j.begin_object();
  j.key("runs");
  j.number(t.runs);
  j.key("failed");
  j.number(t.failed);
  j.key("stopped");
  j.number(t.stopped);
  j.key("clean");
  j.number(t.clean);
  j.key("lines");
  j.number(t.lines);
  j.key("records");
  j.number(t.records);
  j.key("errors");
  j.number(t.errors);
  j.key("warnings");
  j.number(t.warnings);
  j.end_object();
  j.newline();
  j.key("rules");
  j.begin_array();
  // The array keeps the order of rules_across, with the rules seen at the most institutions first.
  for (const AcrossRule &r : rules_across(index)) {
    j.newline();
    j.begin_object();
    j.key("program");
    j.string(r.program);
    j.key("rule");
    j.number(r.rule);
    j.key("field");
    j.string(r.field);
    j.key("short");
    j.string(r.short_text);
    j.key("severity");
    j.number(r.severity);
    j.key("institutions");
    j.number(r.institutions);
    j.key("records");
    j.number(r.records);
    j.end_object();
  }
  j.end_array();
  j.end_object();
  // The callers write to the same stream straight after this, a line end or the page's tail, so
  // the writer's text must have gone out first or the two would be out of order.
  j.flush();
}

// Writes a view to path ("-" standard output) through a safe write.
bool write_view(const std::string &path, std::string &problem,
                const std::function<void(std::FILE *)> &write) {
  if (path == "-") {
    write(stdout);
    // The flush comes before the verdict because buffered output may fail only when it is really
    // written, for instance on a full disk.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      problem = "standard output: cannot be written";
      return false;
    }
    return true;
  }
  vora_cli::SafeFile file;
  if (!file.open(path, problem))
    return false;
  // The callback returns nothing, so success is decided by commit alone; when open fails the
  // callback is not run at all.
  write(file.stream());
  return file.commit(problem);
}

} // namespace

// Bit k of countries stands for entry k of the names, and bit 0 and bits above 6 are ignored. 10
// (bits 1 and 3) gives "England and Wales"; 14 (bits 1, 2 and 3) gives "England, Scotland and
// Wales"; no known bit gives "none".
std::string countries_in_words(unsigned countries) {
  // Entry 0 is a filler so that the bit number indexes the table directly. A new name needs the
  // loop's upper limit of 6 raised with it.
  static constexpr const char *kNames[] = {
      "", "England", "Scotland", "Wales", "Northern Ireland", "5", "6 (the 811xx files)"};
  std::vector<std::string> names;
  for (unsigned k = 1; k <= 6; ++k) {
    if (countries & (1u << k))
      names.emplace_back(kNames[k]);
  }
  if (names.empty())
    return "none";
  std::string text = names.front();
  // Only the last name is joined with "and"; those before it take a comma.
  for (size_t k = 1; k < names.size(); ++k)
    text += (k + 1 == names.size() ? " and " : ", ") + names[k];
  return text;
}

IndexRow index_row_of(const RunModel &m) {
  IndexRow row;
  row.directory = m.directory;
  row.data_file = m.data_path;
  row.institution = m.institution;
  row.program = m.code;
  row.record = m.record_name;
  row.country = countries_in_words(m.run.countries);
  // The run time is the time the run's inf file was last written, so copying or touching that file
  // can change it.
  row.run_time = file_time(in_directory(m.directory, m.inf_file));
  row.lines = m.data_readable ? m.data_lines : 0;
  row.errors = m.errors;
  row.warnings = m.warnings;
  row.has_run = true;
  row.outcome_text = m.outcome_text;
  // This must come before the record count below, which reads the outcome word and stopped_at that
  // it sets.
  set_outcome(m, row);
  if (m.has_counts)
    row.records = m.records;
  else if (row.outcome == "structure-error" && row.stopped_at)
    row.records = *row.stopped_at - 1; // the lines before the one that stopped it
  const RuleModel *top = nullptr;
  for (const RuleModel &r : m.rules) {
    // A rule that hit no record is left out, so rules_across does not count the institution for
    // it.
    if (r.records == 0)
      continue;
    row.rules.push_back({r.rule, r.field, r.short_text, r.severity, r.records});
    // Rules below severity 10 stay in the row's list but cannot be its top rule. The comparison is
    // strict, so among equals the first in the model wins: with 12, 30 and 30 records it is the
    // second rule. The pointer refers into the model's list and is used only while m lives.
    if (r.severity >= 10 && (top == nullptr || r.records > top->records))
      top = &r;
  }
  if (top != nullptr) {
    // Rule 7 on field GENDER with 3 records gives "7 GENDER: 3 records". Without a top rule both
    // members keep their defaults, and the console and CSV leave the column blank when the number
    // is 0.
    row.top_rule = top->rule;
    row.top_rule_text = std::to_string(top->rule) + " " + top->field + ": " +
                        plural(top->records, "record", "records");
  }
  return row;
}

// Makes the row of a directory that gave no run model. has_run is not set here, and the message
// goes into outcome_text, which the console prints after the label.
IndexRow index_row_without_run(const std::string &directory, std::string_view outcome,
                               const std::string &message) {
  IndexRow row;
  row.directory = directory;
  row.outcome = std::string(outcome);
  // Any outcome word other than "not-run" gets the label "cannot be read", so a new word needs its
  // own case here.
  row.outcome_label = outcome == "not-run" ? "could not run" : "cannot be read";
  row.outcome_text = message;
  row.country = "none";
  return row;
}

// Each row adds to either failed or runs, so the two together are the number of rows. stopped and
// clean count within runs.
IndexTotals index_totals(const Index &index) {
  IndexTotals t;
  for (const IndexRow &row : index.rows) {
    if (!row.has_run) {
      ++t.failed;
      continue;
    }
    ++t.runs;
    // The comparison and the flag add 0 or 1. A run that stopped early still adds its lines,
    // records and errors, so the sums may cover only part of its return.
    t.stopped += row.stopped_early;
    t.clean += row.outcome == "clean";
    t.lines += row.lines;
    t.records += row.records;
    t.errors += row.errors;
    t.warnings += row.warnings;
  }
  return t;
}

// Groups by program and rule number together, so the same number in two programs stays two rules.
// For example, institution A with two runs of 5 and 3 records and B with one of 2 give 2
// institutions and 10 records.
std::vector<AcrossRule> rules_across(const Index &index) {
  struct Seen {
    AcrossRule rule;
    // A set, because an institution may have several runs in the batch and must count once.
    std::set<std::string> institutions;
  };
  std::map<std::pair<std::string, int>, Seen> seen;
  for (const IndexRow &row : index.rows) {
    for (const IndexRuleCount &r : row.rules) {
      Seen &s = seen[{row.program, r.rule}];
      // Number 0 marks an entry the map has just made, so a real rule must not be numbered 0.
      // Field, text and severity come from the first row that has the rule; later rows add only to
      // the counts.
      if (s.rule.rule == 0)
        s.rule = {row.program, r.rule, r.field, r.short_text, r.severity, 0, 0};
      s.rule.records += r.records;
      s.institutions.insert(row.institution);
    }
  }
  std::vector<AcrossRule> out;
  for (auto &[key, s] : seen) {
    s.rule.institutions = s.institutions.size();
    out.push_back(std::move(s.rule));
  }
  // The map hands the rules over by program and then rule number, and the stable sort keeps that
  // order where institutions and records are both equal.
  std::stable_sort(out.begin(), out.end(), [](const AcrossRule &a, const AcrossRule &b) {
    if (a.institutions != b.institutions)
      return a.institutions > b.institutions;
    return a.records > b.records;
  });
  return out;
}

// Percent-encodes byte by byte: a space becomes %20 and a UTF-8 e-acute %C3%A9. A slash is encoded
// too, so the argument must be a single file name, not a path.
std::string relative_link(std::string_view file_name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string link = "./";
  for (const char c : file_name) {
    // The unsigned value matters for bytes of 128 and above: a negative char would give a negative
    // index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~';
    if (plain) {
      link += c;
      continue;
    }
    link += '%';
    link += kHex[byte >> 4];
    link += kHex[byte & 15];
  }
  return link;
}

// The caller passes the same set for the whole batch, since uniqueness is judged against it alone,
// and the chosen name is added to it. Three runs of institution 12 and program X get 12-X.html,
// 12-X-2.html and 12-X-3.html.
std::string run_page_name(std::string_view institution, std::string_view program,
                          std::set<std::string> &taken) {
  // Dots and slashes become underscores, so a value can neither leave the directory nor add an
  // extension. What is left are characters that relative_link passes through unchanged.
  auto clean = [](std::string_view text, const char *empty) {
    std::string out;
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                         (b >= '0' && b <= '9') || b == '-' || b == '_';
      out += plain ? c : '_';
    }
    return out.empty() ? std::string(empty) : out;
  };
  const std::string stem = clean(institution, "unknown") + "-" + clean(program, "run");
  std::string name = stem + ".html";
  // Different values can also meet here once cleaned, such as "a/b" and "a_b", and are numbered
  // apart in the same way.
  for (int k = 2; taken.count(name) != 0; ++k)
    name = stem + "-" + std::to_string(k) + ".html";
  taken.insert(name);
  return name;
}

void write_index_console(std::FILE *out, const Index &index) {
  std::fprintf(out, "%-4s %-5s %-16s %8s %8s %7s %6s  %s\n", "Inst", "Prog", "Country", "Records",
               "Errors", "Warns", "Top", "Outcome");
  for (const IndexRow &row : index.rows) {
    // The figures are printed as empty strings of the same widths, so the outcome stays in its
    // column and no 0 looks like a result. The directory stands in when there is no message.
    if (!row.has_run) {
      std::fprintf(
          out, "%-4s %-5s %-16s %8s %8s %7s %6s  %s: %s\n",
          console_text(row.institution, 4).c_str(), console_text(row.program, 5).c_str(), "", "",
          "", "", "", row.outcome_label.c_str(),
          console_text(row.outcome_text.empty() ? row.directory : row.outcome_text, 60).c_str());
      continue;
    }
    const std::string top = row.top_rule != 0 ? std::to_string(row.top_rule) : "";
    // Only the first note is shown; the CSV and JSON hold them all. The temporary string behind
    // the last c_str() lives until the fprintf call has ended.
    std::fprintf(
        out, "%-4s %-5s %-16s %8lu %8lu %7lu %6s  %s%s\n", console_text(row.institution, 4).c_str(),
        row.program.c_str(), console_text(row.country, 16).c_str(), row.records, row.errors,
        row.warnings, top.c_str(), row.outcome_label.c_str(),
        row.notes.empty() ? "" : (" (" + console_text(row.notes.front(), 40) + ")").c_str());
  }
  const IndexTotals t = index_totals(index);
  std::string total = "Total: " + plural(t.runs, "run", "runs");
  if (t.failed > 0)
    total += ", " + std::to_string(t.failed) + " without a run";
  // The width 27 is that of the first three columns with their spaces, 4 + 1 + 5 + 1 + 16, which
  // puts the sums under Records, Errors and Warns. It must change along with them.
  std::fprintf(out, "%-27s %8lu %8lu %7lu\n", total.c_str(), t.records, t.errors, t.warnings);
  if (t.stopped > 0)
    std::fprintf(out, "The totals hold %s that stopped before the end of the return.\n",
                 plural(t.stopped, "run", "runs").c_str());
}

bool write_index_csv(const std::string &path, const Index &index, std::string &problem,
                     bool spreadsheet) {
  // The lambda captures by reference, which holds because write_view calls it before returning.
  return write_view(path, problem, [&](std::FILE *out) {
    // These names and the fields array below must keep the same order and number, since nothing
    // ties a value to its heading but its place. The extra columns follow both.
    std::string text = "directory,data_file,institution,program,record,country,run_time,lines,"
                       "records,errors,warnings,outcome,outcome_label,stopped_at_line,"
                       "stopped_early,top_rule,page,notes,outcome_text";
    for (const IndexColumn &c : index.extra_columns) {
      text += ',';
      append_csv_field(text, c.key);
    }
    text += "\r\n";
    for (const IndexRow &row : index.rows) {
      // The notes share one column, so two of them read "first; second".
      std::string notes;
      for (const std::string &n : row.notes)
        notes += (notes.empty() ? "" : "; ") + n;
      const std::string fields[] = {row.directory,
                                    row.data_file,
                                    row.institution,
                                    row.program,
                                    row.record,
                                    row.country,
                                    row.run_time,
                                    std::to_string(row.lines),
                                    std::to_string(row.records),
                                    std::to_string(row.errors),
                                    std::to_string(row.warnings),
                                    row.outcome,
                                    row.outcome_label,
                                    row.stopped_at ? std::to_string(*row.stopped_at) : "",
                                    row.stopped_early ? "yes" : "no",
                                    row.top_rule != 0 ? std::to_string(row.top_rule) : "",
                                    row.page,
                                    notes,
                                    row.outcome_text};
      bool first = true;
      for (const std::string &f : fields) {
        if (!first)
          text += ',';
        first = false;
        append_csv_value(text, f, spreadsheet);
      }
      // The same walk over the index's columns as in the header line, so a row without a value
      // still writes its empty field and later ones do not shift.
      for (const IndexColumn &c : index.extra_columns) {
        const auto found = row.extra.find(c.key);
        text += ',';
        append_csv_value(text, found != row.extra.end() ? found->second : std::string(),
                         spreadsheet);
      }
      text += "\r\n";
    }
    // Written by length, so a zero byte in a value does not cut the file short.
    std::fwrite(text.data(), 1, text.size(), out);
  });
}

bool write_index_json(const std::string &path, const Index &index, std::string &problem) {
  return write_view(path, problem, [&](std::FILE *out) {
    json_index(out, index, false);
    std::fputc('\n', out);
  });
}

bool write_index_html(const std::string &path, const Index &index, std::string &problem) {
  return write_view(path, problem, [&](std::FILE *out) {
    // The head ends inside the open script element and the tail closes it, so the JSON must come
    // between the two calls, written in its HTML-safe form.
    write_page_head(out, index.title, PageKind::index);
    json_index(out, index, true);
    write_page_tail(out, PageKind::index);
  });
}

} // namespace vora_report
