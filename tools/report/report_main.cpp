// report_main.cpp - `vora report`: the command line, one run's report, and
// the index of a batch of runs.
//
//   vora report [DIR] [--html FILE] [--csv FILE] [--json FILE] [--xlsx FILE] [--top N]
//   vora report --index DIR... [--html FILE] [--csv FILE] [--json FILE] [--xlsx FILE]
//
// Exit status: 0 when the report was made; 2 for a bad command line or a
// run that cannot be reported on (a message names the file).
#include "report_main.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "analyse.h"
#include "cli.h"
#include "index_page.h"
#include "outputs.h"
#include "progress.h"
#include "records.h"
#include "report_workbook.h"
#include "safe_file.h"
#include "workbook.h"

namespace vora_report {

namespace {

// Turns the command line into one run's report or an index over several runs. report_main fills an
// Options, checks which options go together, then hands it to report_one or report_index. Both
// compare the outputs with the files they read before the analysis, and again once the model names
// the data file; console text comes before the files. A failure goes to stderr through fail and
// ends with this status, but a directory that cannot be read only marks its row in the index,
// which is finished first.
constexpr int kFailStatus = 2;

// Shared by the whole process and read only by report_one, after the summary. Null means that
// nothing is added; the index does not use it.
PairSummary pair_summary = nullptr; // set by the front door

constexpr vora_cli::Command kReport = {
    "report",
    "usage: vora report [DIR] [--html FILE] [--csv FILE [--spreadsheet]] [--json FILE]\n"
    "                   [--xlsx FILE] [--top N] [--no-history] [--since DIR|FILE.json]\n"
    "                   [--quiet]\n"
    "       vora report --index DIR... [--html FILE] [--csv FILE [--spreadsheet]]\n"
    "                   [--json FILE] [--xlsx FILE]\n",
    "Reads a working directory after a run of 81047 or 81046 (the error report,\n"
    "the information file, the rule list and the data file) and shows the run:\n"
    "its facts and outcome, the likely causes of many errors, the structure\n"
    "errors with their bytes and fixes, the rules and fields by the records they\n"
    "touch, and the values and first lines of the top rules.  When the run stopped,\n"
    "met no record or shows a cause of many errors, the likely causes are what\n"
    "vora inspect finds in the data file, with its one vora fix command; when\n"
    "rules break on many records, a sample of the return is validated under each\n"
    "country switch in a temporary directory, and the switch that removes those\n"
    "errors is named.  A file of no record is empty, not clean.  Each report keeps\n"
    "the run's errors in DIR/.vora/ and compares them with the run before: fixed,\n"
    "removed with their records, new and still open.  DIR is the current\n"
    "directory when left out.\n"
    "\n"
    "  --html FILE       a self-contained page to read in a browser\n"
    "  --csv FILE        one row per reported rule (RFC 4180, with a header row)\n"
    "  --spreadsheet     in the CSV, put ' before a value that starts with =, +, -,\n"
    "                    @, a tab or a CR, so that a spreadsheet shows it and does\n"
    "                    not compute it, and write keys and values that a\n"
    "                    spreadsheet would change as numbers (0012, 010.0, 13-digit\n"
    "                    keys) as =\"...\" text cells (without it values stay raw);\n"
    "                    the index's CSV too\n"
    "  --json FILE       the run, the rules, the fields and every reported rule\n"
    "  --xlsx FILE       a workbook: the summary, the errors (keys, codes and values\n"
    "                    as text, so leading zeros survive), the rules with their\n"
    "                    long messages, the values seen and the structure errors\n"
    "  --top N           the first lines of the top N rules (default 5; 0 none)\n"
    "  --page-rows N     lines of each rule that the page embeds (default 2000)\n"
    "  --program CODE    81047 or 81046, when both ran in DIR\n"
    "  --no-history      neither read nor add to DIR's run history (.vora/)\n"
    "  --quiet           no progress bar (one is shown on a terminal while a long\n"
    "                    error report is read)\n"
    "  --since WHERE     compare with the last run in the history of directory\n"
    "                    WHERE, or with a --json file saved from an earlier run\n"
    "  --index           one row per DIR, with totals; with --html, an index page\n"
    "                    that sorts and filters the runs, and a page of each run\n"
    "                    beside it (<institution>-<program>.html); --csv and\n"
    "                    --json write the rows\n"
    "\n"
    "JSON strings hold bytes: each byte is the Unicode character of the same\n"
    "number (byte 0xE9 is U+00E9), so the file is UTF-8 and every byte survives.\n"
    "\n"
    "Exit status: 0 the report was made; 2 a bad command line, or a run that\n"
    "cannot be read (the message names the file).\n",
};

// Returns the status as well as printing, so that a caller can leave with "return fail(problem)".
int fail(const std::string &text) {
  std::fprintf(stderr, "vora report: %s\n", text.c_str());
  return kFailStatus;
}

// Notes go to stderr, which keeps stdout to the summary or the index; each is escaped and cut to
// 400 characters.
void show_notes(const RunModel &model) {
  for (const std::string &note : model.notes)
    std::fprintf(stderr, "vora report: %s: %s\n", model.directory.c_str(),
                 console_text(note, 400).c_str());
}

bool read_number(const char *text, unsigned long &out) {
  char *end = nullptr;
  // strtoul would itself take leading blanks and a sign, and turn "-1" into a huge number; asking
  // for a digit first refuses these, and the empty text.
  if (text == nullptr || *text < '0' || *text > '9')
    return false;
  out = std::strtoul(text, &end, 10);
  // The number must reach the end of the text: "12" passes, while "12x" stops at the x and fails.
  // out is already 12 by then, so it counts only when the result is true.
  return *end == '\0';
}

// What the command line asked for. An empty file name means that the output is not wanted, and an
// empty directory list means the current directory for one run but is an error for the index.
struct Options {
  OutputFiles files;
  unsigned long top = 5;
  bool index = false;
  AnalyseOptions analyse;
  std::vector<std::string> directories;
};

// The outputs asked for, by their options.
std::vector<vora_cli::FileRole> outputs_of(const OutputFiles &files) {
  // An output that was not asked for is still listed, with an empty name.
  return {{files.html, "the --html page"},
          {files.csv, "the --csv file"},
          {files.json, "the --json file"},
          {files.xlsx, "the --xlsx workbook"}};
}

// The files a report of the working directory dir reads: each program's
// error report, information file (of either country setting), lists and
// history, the run given to --since, and, once the run is read, its data
// file.
std::vector<vora_cli::FileRole> inputs_of(const std::string &dir, const AnalyseOptions &analyse,
                                          const RunModel *model) {
  std::vector<vora_cli::FileRole> inputs;
  // Makes a prefix that file names can be added to directly: "runs" becomes "runs/", "runs/"
  // stays, and an empty dir stays empty, so that it does not turn into the root directory.
  const std::string at = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  // Both programs are listed whatever --program says, so an output cannot replace the files of the
  // other program in the same directory.
  for (const std::string code : {"81047", "81046"}) {
    // Puts 1 in place of the third digit: 81047 gives 81147, and 81046 gives 81146.
    const std::string other = code.substr(0, 2) + "1" + code.substr(3);
    inputs.push_back({at + code + ".err", "the run's error report"});
    inputs.push_back({at + other + ".err", "the run's error report"});
    inputs.push_back({at + code + ".INF", "the run's information file"});
    inputs.push_back({at + other + ".INF", "the run's information file"});
    inputs.push_back({at + code + "rl.csv", "the run's rule list"});
    inputs.push_back({at + code + "va.csv", "the run's valid-entries file"});
    inputs.push_back({at + ".vora/" + code + ".history", "the run's history"});
  }
  inputs.push_back({analyse.history.since, "the run given to --since"});
  // The data file's path comes from the run itself, so the check made before the analysis passes
  // null and goes without it.
  if (model != nullptr)
    inputs.push_back({model->data_full_path, "the run's data file"});
  return inputs;
}

int report_one(const Options &options) {
  const std::string dir = options.directories.empty() ? "." : options.directories.front();
  RunModel model;
  std::string problem;
  AnalyseOptions analyse = options.analyse;
  // Records are asked for only when a page will be written to show them.
  analyse.want_records = !options.files.html.empty();
  // Comes before analyse_run, so a clash with a file of known name ends the command before the run
  // is read.
  if (!vora_cli::refuse_outputs_over_inputs(outputs_of(options.files),
                                            inputs_of(dir, analyse, nullptr), problem))
    return fail(problem);
  if (!analyse_run(dir, analyse, model, problem))
    return fail(problem);
  // The same check with the model, which now adds the data file. It must stay ahead of
  // write_outputs, which replaces its targets.
  if (!vora_cli::refuse_outputs_over_inputs(outputs_of(options.files),
                                            inputs_of(dir, analyse, &model), problem))
    return fail(problem);
  show_notes(model);
  write_summary(stdout, model, static_cast<unsigned>(options.top));
  if (pair_summary != nullptr)
    std::fputs(pair_summary(dir, model.record_name).c_str(), stdout);
  // Sends the summary out before the files are written, so that it stands ahead of an error
  // message even when stdout is buffered.
  std::fflush(stdout);
  if (!write_outputs(model, options.files, problem))
    return fail(problem);
  return 0;
}

// Keeps the slash, so that a name can follow directly: "out/index.html" gives "out/", and
// "index.html" gives an empty text.
std::string directory_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int report_index(const Options &options) {
  if (options.directories.empty())
    return vora_cli::usage_error(kReport, "--index needs at least one directory");
  Index index;
  index.title = "vora report: index of " + std::to_string(options.directories.size()) + " runs";
  // One set serves the whole index, because the pages of all runs land in the same directory.
  std::set<std::string> pages;
  int status = 0;
  // Every directory is checked before the first is analysed; otherwise a clash in the last one
  // would show only after pages of earlier runs had been written.
  for (const std::string &dir : options.directories) {
    std::string problem;
    if (!vora_cli::refuse_outputs_over_inputs(outputs_of(options.files),
                                              inputs_of(dir, options.analyse, nullptr), problem))
      return fail(problem);
  }
  for (const std::string &dir : options.directories) {
    RunModel model;
    std::string problem;
    AnalyseOptions analyse = options.analyse;
    analyse.want_records = !options.files.html.empty();
    const bool read = analyse_run(dir, analyse, model, problem);
    // Only a run that was read has a model to take the data file's path from.
    if (read && !vora_cli::refuse_outputs_over_inputs(outputs_of(options.files),
                                                      inputs_of(dir, analyse, &model), problem))
      return fail(problem);
    // An unreadable run does not end the index. With three directories and the second unreadable,
    // the index still has three rows, and the exit status is 2. A clash or a failed write does end
    // it at once.
    if (!read) {
      std::fprintf(stderr, "vora report: %s\n", problem.c_str());
      status = kFailStatus;
      index.rows.push_back(index_row_without_run(dir, "unreadable", problem));
      continue;
    }
    show_notes(model);
    IndexRow row = index_row_of(model);
    if (!options.files.html.empty()) {
      // Each run's page stands beside the index, named by its institution
      // and program.
      const std::string name = run_page_name(model.institution, model.code, pages);
      // Only html is set here, so write_outputs makes this run's page alone; the index's own files
      // are written after the loop.
      OutputFiles files;
      files.html = directory_of(options.files.html) + name;
      if (!write_outputs(model, files, problem))
        return fail(problem);
      // The link is made from the bare name, without the directory, since the page lies beside the
      // index.
      row.page = relative_link(name);
    }
    // Rows, including those of unreadable runs, keep the order of the command line.
    index.rows.push_back(std::move(row));
  }
  write_index_console(stdout, index);
  std::fflush(stdout);
  std::string problem;
  // The files are written one after another, and the first failure ends the command; those
  // finished before it stay in place.
  if (!options.files.html.empty() && !write_index_html(options.files.html, index, problem))
    return fail(problem);
  if (!options.files.csv.empty() &&
      !write_index_csv(options.files.csv, index, problem, options.files.spreadsheet))
    return fail(problem);
  if (!options.files.json.empty() && !write_index_json(options.files.json, index, problem))
    return fail(problem);
  if (!options.files.xlsx.empty() && !write_index_workbook(options.files.xlsx, index, problem))
    return fail(problem);
  // Still 2 when some directory was unreadable, though the index was written whole.
  return status;
}

} // namespace

} // namespace vora_report

// Must be called before report_main to have an effect; null turns the addition off.
void set_pair_summary(PairSummary summary) {
  vora_report::pair_summary = summary;
}

int report_main(int argc, char **argv) {
  using namespace vora_report;
  // The codes start at 1000, above any character, so none can be mistaken for a short option's
  // letter or for the '?' of getopt.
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
    kSpreadsheet,
    kXlsx,
    kQuiet
  };
  // The null third member makes getopt_long return the code in the fourth; the row of zeros ends
  // the table.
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
      {"xlsx", required_argument, nullptr, kXlsx},
      {"quiet", no_argument, nullptr, kQuiet},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  options.analyse.progress_label = "vora report";
  vora_cli::OptionReader reader(kReport, argc, argv, long_options);
  // A code of 0 ends the loop, so no option may use it.
  while (const int code = reader.next()) {
    // An option without an argument has a null value, from which a std::string must not be made.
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
      // 0 is allowed, and write_summary then leaves out the section on the top rules.
      if (!read_number(value.c_str(), n))
        return reader.fail("--top needs a whole number, not '" + value + "'");
      options.top = n;
      break;
    case kPageRows:
      // Unlike --top, 0 is refused here: the page would embed no line of any rule.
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
    case kXlsx:
      options.files.xlsx = value;
      break;
    case kQuiet:
      // Takes effect at once for the whole process and is not kept in options.
      vora_cli::Progress::set_quiet(true);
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
  // Stands before the operands and the checks below, so that a command line the reader stopped at
  // gets no second message.
  if (reader.stopped())
    return reader.status();
  for (int k = 0; k < reader.operand_count(); ++k)
    options.directories.emplace_back(reader.operand(k));
  // Checked once the loop is done, so the two options may come in either order.
  if (options.files.spreadsheet && options.files.csv.empty())
    return vora_cli::usage_error(kReport, "--spreadsheet goes with --csv FILE");
  // Checked before any run is read, so that a long analysis does not end in a workbook that cannot
  // be made.
  if (!options.files.xlsx.empty() && !vora_workbook::available())
    return fail(std::string("--xlsx: ") + vora_workbook::kUnavailable);
  if (options.index)
    return report_index(options);
  // No directory at all passes, and report_one then takes ".".
  if (options.directories.size() > 1)
    return vora_cli::usage_error(kReport, "one directory at a time (--index takes several)");
  return report_one(options);
}
