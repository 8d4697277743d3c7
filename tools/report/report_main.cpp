// report_main.cpp - `vora report`: the command line, one run's report, and
// the index of a batch of runs.
//
//   vora report [DIR] [--html FILE] [--csv FILE] [--json FILE] [--top N]
//   vora report --index DIR... [--html FILE]
//
// Exit status: 0 when the report was made; 2 for a bad command line or a
// run that cannot be reported on (a message names the file).
#include "report_main.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analyse.h"
#include "cli.h"
#include "html_page.h"
#include "json_writer.h"
#include "outputs.h"
#include "records.h"
#include "safe_file.h"

namespace vora_report {

namespace {

constexpr int kFailStatus = 2;

PairSummary pair_summary = nullptr; // set by the front door

constexpr vora_cli::Command kReport = {
    "report",
    "usage: vora report [DIR] [--html FILE] [--csv FILE [--spreadsheet]] [--json FILE]\n"
    "                   [--top N] [--no-history] [--since DIR|FILE.json]\n"
    "       vora report --index DIR... [--html FILE]\n",
    "Reads a working directory after a run of 81047 or 81046 (the error report,\n"
    "the information file, the rule list and the data file) and shows the run:\n"
    "its facts and outcome, the likely causes of many errors, the structure\n"
    "errors with their bytes and fixes, the rules and fields by the records they\n"
    "touch, and the values and first lines of the top rules.  Each report keeps\n"
    "the run's errors in DIR/.vora/ and compares them with the run before: fixed,\n"
    "new and still open.  DIR is the current directory when left out.\n"
    "\n"
    "  --html FILE       a self-contained page to read in a browser\n"
    "  --csv FILE        one row per reported rule (RFC 4180, with a header row)\n"
    "  --spreadsheet     in the CSV, put ' before a value that starts with =, +, -,\n"
    "                    @, a tab or a CR, so that a spreadsheet shows it and does\n"
    "                    not compute it (without it values stay raw)\n"
    "  --json FILE       the run, the rules, the fields and every reported rule\n"
    "  --top N           the first lines of the top N rules (default 5; 0 none)\n"
    "  --page-rows N     lines of each rule that the page embeds (default 2000)\n"
    "  --program CODE    81047 or 81046, when both ran in DIR\n"
    "  --no-history      neither read nor add to DIR's run history (.vora/)\n"
    "  --since WHERE     compare with the last run in the history of directory\n"
    "                    WHERE, or with a --json file saved from an earlier run\n"
    "  --index           one row per DIR, with totals; with --html, an index page\n"
    "                    and a page of each run beside it\n"
    "\n"
    "JSON strings hold bytes: each byte is the Unicode character of the same\n"
    "number (byte 0xE9 is U+00E9), so the file is UTF-8 and every byte survives.\n"
    "\n"
    "Exit status: 0 the report was made; 2 a bad command line, or a run that\n"
    "cannot be read (the message names the file).\n",
};

int fail(const std::string &text) {
  std::fprintf(stderr, "vora report: %s\n", text.c_str());
  return kFailStatus;
}

void show_notes(const RunModel &model) {
  for (const std::string &note : model.notes)
    std::fprintf(stderr, "vora report: %s: %s\n", model.directory.c_str(),
                 console_text(note, 400).c_str());
}

bool read_number(const char *text, unsigned long &out) {
  char *end = nullptr;
  if (text == nullptr || *text < '0' || *text > '9')
    return false;
  out = std::strtoul(text, &end, 10);
  return *end == '\0';
}

struct Options {
  OutputFiles files;
  unsigned long top = 5;
  bool index = false;
  AnalyseOptions analyse;
  std::vector<std::string> directories;
};

int report_one(const Options &options) {
  const std::string dir = options.directories.empty() ? "." : options.directories.front();
  RunModel model;
  std::string problem;
  AnalyseOptions analyse = options.analyse;
  analyse.want_records = !options.files.html.empty();
  if (!analyse_run(dir, analyse, model, problem))
    return fail(problem);
  show_notes(model);
  write_summary(stdout, model, static_cast<unsigned>(options.top));
  if (pair_summary != nullptr)
    std::fputs(pair_summary(dir, model.record_name).c_str(), stdout);
  std::fflush(stdout);
  if (!write_outputs(model, options.files, problem))
    return fail(problem);
  return 0;
}

// One row of the index.
struct IndexRow {
  std::string directory;
  bool ok = false;
  std::string problem;
  RunModel model;
  std::string page; // the run's page, relative to the index page
};

std::string page_name(const std::string &index_page, size_t k) {
  std::string stem = index_page;
  if (stem.size() > 5 && stem.substr(stem.size() - 5) == ".html")
    stem.resize(stem.size() - 5);
  return stem + "-" + std::to_string(k + 1) + ".html";
}

std::string base_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void write_index_console(const std::vector<IndexRow> &rows) {
  std::printf("%-16s %-4s %-5s %-12s %8s %6s %6s %s\n", "Directory", "Inst", "Prog", "Data file",
              "Records", "Errors", "Warns", "Outcome");
  unsigned long records = 0, errors = 0, warnings = 0, runs = 0;
  for (const IndexRow &row : rows) {
    runs += row.ok ? 1 : 0;
    if (!row.ok) {
      std::printf("%-16s %s\n", console_text(row.directory, 16).c_str(), "cannot be read");
      continue;
    }
    const RunModel &m = row.model;
    records += m.records;
    errors += m.errors;
    warnings += m.warnings;
    std::printf("%-16s %-4s %-5s %-12s %8lu %6lu %6lu %s\n",
                console_text(row.directory, 16).c_str(), console_text(m.institution, 4).c_str(),
                m.code.c_str(), console_text(base_name(m.data_path), 12).c_str(), m.records,
                m.errors, m.warnings, outcome_word(m.outcome));
  }
  std::printf("%-16s %-4s %-5s %-12s %8lu %6lu %6lu\n",
              ("Total (" + std::to_string(runs) + (runs == 1 ? " run)" : " runs)")).c_str(), "", "",
              "", records, errors, warnings);
}

bool write_index_page(const std::string &path, const std::vector<IndexRow> &rows,
                      std::string &problem) {
  vora_cli::SafeFile file;
  if (!file.open(path, problem))
    return false;
  std::FILE *out = file.stream();
  write_page_head(out, "vora report: index of " + std::to_string(rows.size()) + " runs");
  {
    JsonWriter j(out, true);
    j.begin_object();
    j.key("index");
    j.begin_array();
    unsigned long records = 0, errors = 0, warnings = 0, runs = 0;
    for (const IndexRow &row : rows) {
      const RunModel &m = row.model;
      j.begin_object();
      j.key("directory");
      j.string(row.directory);
      j.key("institution");
      j.string(m.institution);
      j.key("program");
      j.string(m.code);
      j.key("data_file");
      j.string(m.data_path);
      j.key("records");
      j.number(m.records);
      j.key("errors");
      j.number(m.errors);
      j.key("warnings");
      j.number(m.warnings);
      j.key("outcome");
      j.string(row.ok ? outcome_word(m.outcome) : "unreadable");
      j.key("outcome_text");
      j.string(row.ok ? m.outcome_text : row.problem);
      j.key("page");
      j.string(row.page);
      j.end_object();
      if (row.ok) {
        ++runs;
        records += m.records;
        errors += m.errors;
        warnings += m.warnings;
      }
    }
    j.end_array();
    j.key("totals");
    j.begin_object();
    j.key("runs");
    j.number(runs);
    j.key("records");
    j.number(records);
    j.key("errors");
    j.number(errors);
    j.key("warnings");
    j.number(warnings);
    j.end_object();
    j.end_object();
  }
  write_page_tail(out);
  return file.commit(problem);
}

int report_index(const Options &options) {
  if (options.directories.empty())
    return vora_cli::usage_error(kReport, "--index needs at least one directory");
  if (!options.files.csv.empty() || !options.files.json.empty())
    return vora_cli::usage_error(kReport, "--csv and --json take one run; leave out --index");
  std::vector<IndexRow> rows;
  int status = 0;
  for (size_t k = 0; k < options.directories.size(); ++k) {
    IndexRow row;
    row.directory = options.directories[k];
    AnalyseOptions analyse = options.analyse;
    analyse.want_records = !options.files.html.empty();
    row.ok = analyse_run(row.directory, analyse, row.model, row.problem);
    if (!row.ok) {
      std::fprintf(stderr, "vora report: %s\n", row.problem.c_str());
      status = kFailStatus;
    } else {
      show_notes(row.model);
      if (!options.files.html.empty()) {
        const std::string page = page_name(options.files.html, k);
        OutputFiles files;
        files.html = page;
        std::string problem;
        if (!write_outputs(row.model, files, problem))
          return fail(problem);
        row.page = base_name(page);
      }
      // The index keeps the facts only.
      row.model.embedded_lines.clear();
      row.model.line_offsets.clear();
    }
    rows.push_back(std::move(row));
  }
  write_index_console(rows);
  if (!options.files.html.empty()) {
    std::string problem;
    if (!write_index_page(options.files.html, rows, problem))
      return fail(problem);
  }
  return status;
}

} // namespace

} // namespace vora_report

void set_pair_summary(PairSummary summary) {
  vora_report::pair_summary = summary;
}

int report_main(int argc, char **argv) {
  using namespace vora_report;
  enum {
    kHtml = 1000,
    kCsv,
    kJson,
    kTop,
    kIndex,
    kProgram,
    kPageRows,
    kNoHistory,
    kSince,
    kSpreadsheet
  };
  static const option long_options[] = {
      {"html", required_argument, nullptr, kHtml},
      {"csv", required_argument, nullptr, kCsv},
      {"json", required_argument, nullptr, kJson},
      {"top", required_argument, nullptr, kTop},
      {"index", no_argument, nullptr, kIndex},
      {"program", required_argument, nullptr, kProgram},
      {"page-rows", required_argument, nullptr, kPageRows},
      {"no-history", no_argument, nullptr, kNoHistory},
      {"since", required_argument, nullptr, kSince},
      {"spreadsheet", no_argument, nullptr, kSpreadsheet},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  vora_cli::OptionReader reader(kReport, argc, argv, long_options);
  while (const int code = reader.next()) {
    const std::string value = reader.value() != nullptr ? reader.value() : "";
    unsigned long n = 0;
    switch (code) {
    case kHtml:
      options.files.html = value;
      break;
    case kCsv:
      options.files.csv = value;
      break;
    case kJson:
      options.files.json = value;
      break;
    case kTop:
      if (!read_number(value.c_str(), n))
        return reader.fail("--top needs a whole number, not '" + value + "'");
      options.top = n;
      break;
    case kPageRows:
      if (!read_number(value.c_str(), n) || n == 0)
        return reader.fail("--page-rows needs a whole number above 0, not '" + value + "'");
      options.analyse.page_rows = n;
      break;
    case kIndex:
      options.index = true;
      break;
    case kNoHistory:
      options.analyse.history.use_history = false;
      break;
    case kSince:
      options.analyse.history.since = value;
      break;
    case kSpreadsheet:
      options.files.spreadsheet = true;
      break;
    case kProgram:
      options.analyse.program = value;
      if (vora_cli::find_kit_code(value) == nullptr)
        return reader.fail("--program needs 81047 or 81046, not '" + value + "'");
      break;
    default:
      break;
    }
  }
  if (reader.stopped())
    return reader.status();
  for (int k = 0; k < reader.operand_count(); ++k)
    options.directories.emplace_back(reader.operand(k));
  if (options.files.spreadsheet && options.files.csv.empty())
    return vora_cli::usage_error(kReport, "--spreadsheet goes with --csv FILE");
  if (options.index)
    return report_index(options);
  if (options.directories.size() > 1)
    return vora_cli::usage_error(kReport, "one directory at a time (--index takes several)");
  return report_one(options);
}
