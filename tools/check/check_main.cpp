// check_main.cpp - `vora check`: from an export to an explained run in one
// command.
//
//   vora check FILE... [--country K] [--fix] [--work DIR] [--html F]
//              [--csv F] [--json F] [--xlsx F] [--quiet] [-- SWITCHES...]
//
// For each export: the doctor finds its record and format; the working
// directory is the one FILE stands in when it is one, else
// DIR/<institution>-<program>/ laid out and filled as `vora batch` does
// (the export linked or copied in, never written); with --fix the doctor's
// certain repairs go to a copy in the working directory, which is
// validated; without it the findings and the command that repairs them
// are shown and the export is validated as it is, when the program can
// read it.  The program runs with -x, the country switch and SWITCHES,
// unless the last run there read the same bytes with the same command;
// then the report's console summary follows and the page is written.
//
// Exit status: 0 clean, 1 errors or warnings found, 2 a file that cannot
// be read, a run that stopped early, or a bad command line.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analyse.h"
#include "batch_files.h"
#include "check.h"
#include "cli.h"
#include "cross_outputs.h"
#include "doctor.h"
#include "index_page.h"
#include "kit_commands.h"
#include "outputs.h"
#include "pool.h"
#include "progress.h"
#include "reading.h"
#include "records.h"
#include "safe_file.h"
#include "vora/platform.h"
#include "work_dirs.h"
#include "workbook.h"

namespace vora_check {
namespace {

namespace fs = std::filesystem;

constexpr int kFoundStatus = 1;
// Lines of a return that the program reads as it stands that the doctor
// reads beside the run: its findings there are those of the export's
// shape, and the program and the report see the rest.
constexpr unsigned long kLinesInspectedBeside = 100000;
constexpr int kStoppedStatus = 2;

constexpr vora_cli::Command kCheck = {
    "check",
    "usage: vora check FILE... [--country K] [--fix] [--work DIR] [--html F]\n"
    "                  [--csv F] [--json F] [--xlsx F] [--quiet] [-- SWITCHES...]\n",
    "Takes each export from the file to an explained run: finds the record and\n"
    "the format as vora inspect does, lays out a working directory or reuses\n"
    "one, validates the export with its program (81047 or 81046) with -x, the\n"
    "country switch and the SWITCHES after \"--\", and shows the report's summary\n"
    "(facts, outcome, likely causes, what changed since the last run); the page\n"
    "is written beside the run.\n"
    "\n"
    "The working directory is the one FILE stands in when that directory holds\n"
    "the program's valid-entries file; else DIR/<institution>-<program>/, laid\n"
    "out as vora batch lays one out, with FILE linked (or copied) into it and\n"
    "never written.  A return that has not changed since its last run there,\n"
    "with the same command, is not run again.\n"
    "\n"
    "  --country K   the institution's country, -gK: 1 England, 2 Scotland,\n"
    "                3 Wales, 4 Northern Ireland (or the name); it is recorded\n"
    "                for the working directory, which later checks use; without\n"
    "                it, the country recorded there (vora init --country K)\n"
    "  --fix         write the repairs that vora fix makes without a guess to a\n"
    "                copy in the working directory, <name>-fixed.<ext>, with\n"
    "                the log <name>-fixed-changes.csv, and validate the copy;\n"
    "                without it the findings and the repair command are shown\n"
    "  --work DIR    where working directories are laid out (default vora-check)\n"
    "  --html F      the page (default report.html in the working directory)\n"
    "  --csv F       one row per reported rule, as vora report --csv writes it\n"
    "  --json F      the run as vora report --json writes it\n"
    "  --xlsx F      a workbook of the run, as vora report --xlsx writes it\n"
    "  --quiet       no progress bar (one is shown on a terminal while a long\n"
    "                error report is read)\n"
    "\n"
    "Exit status: 0 clean, 1 errors or warnings found, 2 a file that cannot be\n"
    "read, a run that stopped early (error limit, data structure error), or a\n"
    "bad command line.\n"};

enum { kCountry = 1000, kFix, kWork, kHtml, kCsv, kJson, kXlsx, kQuiet };
constexpr option kOptions[] = {{"country", required_argument, nullptr, kCountry},
                               {"fix", no_argument, nullptr, kFix},
                               {"work", required_argument, nullptr, kWork},
                               {"html", required_argument, nullptr, kHtml},
                               {"csv", required_argument, nullptr, kCsv},
                               {"json", required_argument, nullptr, kJson},
                               {"xlsx", required_argument, nullptr, kXlsx},
                               {"quiet", no_argument, nullptr, kQuiet},
                               {nullptr, 0, nullptr, 0}};

struct Options {
  unsigned country = 0; // --country; 0 none given
  bool fix = false;
  std::string work = "vora-check";
  vora_report::OutputFiles files;
  std::vector<std::string> switches; // after "--"
  std::vector<std::string> inputs;
};

// Where one export is validated.
struct Place {
  std::string directory; // the working directory
  std::string data_name; // the export's name there
  bool in_place = false; // FILE stands in a working directory
  bool laid_out = false; // this check made the directory's files
};

const char *format_words(vora_doctor::Format f) {
  switch (f) {
  case vora_doctor::Format::tab:
    return "tab-separated";
  case vora_doctor::Format::fixed:
    return "fixed-length";
  case vora_doctor::Format::comma:
    break;
  }
  return "comma-separated";
}

const char *format_switch(vora_doctor::Format f) {
  switch (f) {
  case vora_doctor::Format::tab:
    return "-tt";
  case vora_doctor::Format::fixed:
    return "-tf";
  case vora_doctor::Format::comma:
    break;
  }
  return "";
}

std::string parent_of(const std::string &file) {
  const std::string dir = fs::path(file).parent_path().string();
  return dir.empty() ? std::string(".") : dir;
}

// Whether name is one of the files a working directory holds for itself
// (the kit's lists, a program's outputs, the page, the hidden stamps), which
// an export placed there under its own name would replace.
bool own_file_name(const std::string &name) {
  const std::string_view n = name;
  return n.empty() || n.front() == '.' || n.starts_with("81046") || n.starts_with("81047") ||
         n.starts_with("81146") || n.starts_with("81147") || n == "veldcode.csv" ||
         n == "postcode.csv" || n == "report.html" || n.ends_with(".ctl");
}

// The working directory of an export: the one it stands in, or one of its
// own under the work directory, named by its institution and laid out as
// the batch lays it out.
bool find_place(const Options &o, const std::string &file, const vora_cli::KitRecord &record,
                const std::string &institution, Place &place, std::string &problem) {
  const std::string code(record.code);
  const std::string beside = parent_of(file);
  std::error_code ec;
  place.data_name = fs::path(file).filename().string();
  if (fs::is_regular_file(beside + "/" + code + "va.csv", ec)) {
    place.directory = beside;
    place.in_place = true;
    return true;
  }
  if (own_file_name(place.data_name)) {
    problem = file + ": its name is that of a file the working directory holds for itself; "
                     "give the export another name";
    return false;
  }
  const std::string name = vora_batch::working_directory_name(institution, record.code);
  place.directory = o.work + "/" + name;
  fs::create_directories(o.work, ec);
  if (vora_batch::record_laid_out(place.directory, record))
    return true;
  place.laid_out = true;
  return vora_cli::lay_out_record_directory(o.work, record, "", true, problem) &&
         vora_cli::lay_out_record_directory(o.work, record, name, false, problem);
}

std::string join_shown(const std::vector<std::string> &words) {
  std::string text;
  for (size_t k = 0; k < words.size(); ++k)
    text += (k ? " " : "") +
            vora_doctor::shell_word(k == 0 ? fs::path(words[k]).stem().string() : words[k]);
  return text;
}

// The findings of the doctor, one line each with the lines they concern.
void show_findings(const vora_doctor::Inspection &found) {
  for (const vora_doctor::Finding &f : found.findings) {
    std::printf("  [%s] %s", f.kind.c_str(), vora_cli::shown_bytes(f.message).c_str());
    if (!f.lines.empty()) {
      std::printf(" (line%s", f.line_count == 1 ? "" : "s");
      for (size_t k = 0; k < f.lines.size() && k < 3; ++k)
        std::printf("%s %lu", k ? "," : "", f.lines[k]);
      if (f.line_count > 3)
        std::printf(", ... %s in all", vora_cli::with_commas(f.line_count).c_str());
      std::printf(")");
    }
    std::printf("\n");
    if (f.fix.empty() && !f.advice.empty())
      std::printf("    in the export: %s\n", f.advice.c_str());
  }
}

int fail(const std::string &text) {
  std::fflush(stdout);
  std::fprintf(stderr, "vora check: %s\n", vora_cli::shown_bytes(text).c_str());
  return kStoppedStatus;
}

// What the head of an export says, as the doctor reads it: its dialect and
// the institution of its first record.
struct Head {
  vora_doctor::Dialect dialect;
  std::string institution;
  size_t first_length = 0; // bytes of the first record's line
};

bool read_head(const std::string &file, const vora_doctor::InspectOptions &inspect, Head &head,
               std::string &problem) {
  vora_doctor::LineReader reader;
  if (!reader.open(file, problem))
    return false;
  head.dialect = vora_doctor::read_dialect(reader, inspect, file);
  std::string_view text;
  vora_doctor::LineEnd end;
  for (int k = head.dialect.header ? 2 : 1; k > 0 && reader.next(text, end); --k) {
  }
  if (reader.failed()) {
    problem = reader.problem();
    return false;
  }
  if (head.dialect.bom && text.starts_with("\xEF\xBB\xBF") && !head.dialect.header)
    text.remove_prefix(3);
  head.first_length = text.size();
  const char d = head.dialect.delimiter;
  head.institution = std::string(d == '\0' ? text.substr(std::min<size_t>(5, text.size()), 4)
                                           : vora_doctor::cut_field(text, d, 1));
  return true;
}

// Whether the program reads the export as it stands, by its head: the
// record known, no mark, header or other column order, and the separator
// of its format (fixed lines of the record's length).
bool readable_as_is(const Head &head) {
  const vora_doctor::Dialect &d = head.dialect;
  if (d.binary || d.record == nullptr || d.bom || d.header || !d.order.empty())
    return false;
  switch (d.format) {
  case vora_doctor::Format::comma:
    return d.delimiter == ',';
  case vora_doctor::Format::tab:
    return d.delimiter == '\t';
  case vora_doctor::Format::fixed:
    return d.delimiter == '\0' &&
           static_cast<int>(head.first_length) == d.record->rule_set().profile->record_length;
  }
  return false;
}

// Runs the program in the working directory; empty, or why it gave no run.
std::string run_program(const std::string &directory, const std::vector<std::string> &words) {
  std::vector<vora_batch::PoolJob> jobs = {{directory, words}};
  std::vector<vora_batch::PoolResult> results;
  bool given = false;
  const bool finished = vora_batch::run_pool(
      jobs, 1, false,
      [&](size_t &k) {
        if (given)
          return false;
        given = true;
        k = 0;
        return true;
      },
      [&] { return given; }, results, [](size_t) {}, [] {});
  if (!finished)
    return "stopped: the run was ended";
  return vora_batch::why_no_run(results.front());
}

// A run read as `vora report` reads it, and its page and files written.
struct Reported {
  vora_report::RunModel model;
  bool analysed = false;
  bool written = false;
  std::string problem;
};

bool report_run(const std::string &directory, const std::string &code,
                const std::vector<std::string> &words, const vora_report::OutputFiles &files,
                Reported &out) {
  vora_report::AnalyseOptions analyse;
  analyse.program = code;
  analyse.command_words = words; // what a stopped run's information file lacks
  analyse.progress_label = "vora check";
  analyse.want_records = true;
  out.analysed = vora_report::analyse_run(directory, analyse, out.model, out.problem);
  out.written = out.analysed && vora_report::write_outputs(out.model, files, out.problem);
  return out.analysed;
}

// Checks one export; returns its exit status.
int check_one(const Options &o, const std::string &file, const std::string &bin) {
  std::string problem;
  const std::string shown_file = vora_cli::shown_bytes(file);
  vora_doctor::InspectOptions inspect;
  inspect.lists_dir = vora_cli::kit_lists_dir();
  Head head;
  if (!vora_cli::is_regular_input(file, problem) || !read_head(file, inspect, head, problem))
    return fail(problem);
  // An export that the program reads as it stands, by its head, is run at
  // once, beside the doctor; any other waits for the doctor's findings on
  // the whole of it.
  const bool early = !o.fix && readable_as_is(head);
  vora_doctor::Inspection found;
  const auto inspect_whole = [&] {
    return vora_doctor::inspect_file(file, inspect, found, problem);
  };
  if (!early) {
    if (!inspect_whole())
      return fail(problem);
    if (found.lines == 0)
      return fail(file + ": the file is empty: there is no record to validate");
    if (found.record == nullptr) {
      std::printf("%s: no line has the RECID of a contract (81047) or person (81046) record\n",
                  shown_file.c_str());
      show_findings(found);
      return fail(file + ": not a return the kit knows; see vora inspect " +
                  vora_doctor::shell_word(file));
    }
  }
  const vora_cli::KitRecord &record = early ? *head.dialect.record : *found.record;
  const vora_doctor::Format format = early ? head.dialect.format : found.format;
  const std::string code(record.code);

  Place place;
  if (!find_place(o, file, record, head.institution, place, problem))
    return fail(problem);
  unsigned country = o.country;
  if (country != 0) {
    if (!record_country(place.directory, country, problem))
      std::fprintf(stderr, "vora check: the country is not recorded: %s\n", problem.c_str());
  } else {
    country = recorded_country(place.directory);
  }

  // The file the program validates: the export, or its repaired copy.
  const bool repair = o.fix && !found.fix_command.empty();
  const std::string validated = repair ? vora_doctor::fixed_name(place.data_name) : place.data_name;
  // A file that the program cannot read, or would stop on (unless -y lets
  // it go on) or fail on most lines, is not run as it is.
  const bool let_through =
      std::find(o.switches.begin(), o.switches.end(), "-y") != o.switches.end();
  const bool refused =
      !early && !repair && (found.run_command.empty() || (found.blocked && !let_through));

  std::vector<std::string> words = {
      (fs::path(bin) / (std::string(code) + vora::platform::executable_suffix())).string(),
      validated};
  if (const char *sw = format_switch(format); *sw != '\0')
    words.emplace_back(sw);
  words.emplace_back("-x");
  if (country != 0)
    words.push_back("-g" + std::to_string(country));
  words.insert(words.end(), o.switches.begin(), o.switches.end());
  if (!refused && !vora::platform::can_run(words.front().c_str()))
    return fail("the program " + words.front() + " is not found beside vora");
  const std::string command = join_shown(words);

  vora_batch::RunStamp stamp;
  stamp.source = file;
  stamp.command = command;
  const bool fresh =
      !refused && vora_batch::last_run_still_holds(place.directory, record, file, command, stamp);
  bool placed = true, stamped = true;
  std::string failure;
  if (!refused && !fresh) {
    vora_batch::remove_run_stamp(place.directory);
    placed =
        place.in_place || vora_batch::place_return(file, place.directory, place.data_name, problem);
  }
  vora_report::OutputFiles files = o.files;
  if (files.html.empty())
    files.html = place.directory + "/report.html";
  Reported reported;
  if (early) {
    // The run and its report, the stamp's checksum and the doctor side by
    // side.
    std::thread run_thread, stamp_thread;
    if (placed)
      run_thread = std::thread([&] {
        if (!fresh)
          failure = run_program(place.directory, words);
        if (failure.empty())
          report_run(place.directory, code, words, files, reported);
      });
    if (!fresh && placed) {
      stamp_thread = std::thread([&] {
        stamped = vora_batch::file_facts(file, stamp.size, stamp.mtime_ns) &&
                  vora_batch::file_checksum(file, stamp.checksum);
      });
    }
    // The doctor reads the head of a long return; the program and its
    // report read all of it.
    vora_doctor::InspectOptions head_only = inspect;
    head_only.max_lines = kLinesInspectedBeside;
    std::string inspect_problem;
    const bool inspected = vora_doctor::inspect_file(file, head_only, found, inspect_problem);
    if (run_thread.joinable())
      run_thread.join();
    if (stamp_thread.joinable())
      stamp_thread.join();
    if (!inspected)
      return fail(inspect_problem);
  }

  // The first line says when no country switch is set.
  if (country == 0)
    std::printf("Warning: no country switch: the rules of the institution's country are not "
                "checked; set it with\n  vora check %s --country K   (1 England, 2 Scotland, 3 "
                "Wales, 4 Northern Ireland)\n",
                vora_doctor::shell_word(file).c_str());
  const std::string lines = !found.partial      ? vora_cli::with_commas(found.lines)
                            : reported.analysed ? vora_cli::with_commas(reported.model.data_lines)
                                                : "more than " + vora_cli::with_commas(found.lines);
  std::printf("%s: %s record (%s), %s, %s lines\n", shown_file.c_str(),
              std::string(record.kind).c_str(), code.c_str(), format_words(format), lines.c_str());
  std::printf("Working directory: %s (%s)\n", vora_cli::shown_bytes(place.directory).c_str(),
              place.in_place   ? "where the return stands"
              : place.laid_out ? "laid out now"
                               : "laid out before");
  if (!found.findings.empty()) {
    if (found.partial)
      std::printf("vora inspect finds in the first %s lines:\n",
                  vora_cli::with_commas(found.lines).c_str());
    else
      std::printf("vora inspect finds:\n");
    show_findings(found);
    if (!found.fix_command.empty() && !o.fix)
      std::printf("To repair it: vora check %s --fix\n  (or %s)\n",
                  vora_doctor::shell_word(file).c_str(),
                  vora_cli::shown_bytes(found.fix_command).c_str());
  }
  if (refused)
    return fail(file + ": the program cannot validate the file as it is: " +
                (found.fix_command.empty() ? std::string("the export needs to be made again")
                                           : std::string("repair it with --fix")));
  if (!placed)
    return fail(problem);

  if (fresh) {
    std::printf("Not run again: %s has not changed since its last run (%s)\n", shown_file.c_str(),
                vora_cli::shown_bytes(command).c_str());
  } else {
    if (!early) {
      if (repair) {
        const std::string out = place.directory + "/" + validated;
        const std::string log =
            place.directory + "/" + fs::path(validated).stem().string() + "-changes.csv";
        vora_doctor::RepairOptions options = vora_doctor::certain_repairs(found);
        options.lists_dir = inspect.lists_dir;
        vora_doctor::RepairResult result;
        if (!vora_doctor::repair_file(file, out, log, options, result, problem))
          return fail(problem);
        std::printf("Repaired copy: %s (%s changes, see %s)\n", vora_cli::shown_bytes(out).c_str(),
                    vora_cli::with_commas(result.changes).c_str(),
                    vora_cli::shown_bytes(log).c_str());
        for (const vora_doctor::Finding &f : result.left)
          std::printf("  left [%s] %s\n", f.kind.c_str(), vora_cli::shown_bytes(f.message).c_str());
      }
      stamped = vora_batch::file_facts(file, stamp.size, stamp.mtime_ns) &&
                vora_batch::file_checksum(file, stamp.checksum);
      std::fflush(stdout);
      failure = run_program(place.directory, words);
    }
    std::printf("Run: %s\n", vora_cli::shown_bytes(command).c_str());
    if (!failure.empty())
      return fail(failure);
    if (!stamped)
      return fail(file + ": cannot be read");
    if (!vora_batch::write_run_stamp(place.directory, stamp, problem))
      std::fprintf(stderr, "vora check: no stamp of the run: %s\n", problem.c_str());
  }

  if (!early && !report_run(place.directory, code, words, files, reported))
    return fail(reported.problem);
  if (!reported.analysed)
    return fail(reported.problem);
  const vora_report::RunModel &model = reported.model;
  std::fflush(stdout);
  for (const std::string &note : model.notes)
    std::fprintf(stderr, "vora check: %s: %s\n", vora_cli::shown_bytes(place.directory).c_str(),
                 vora_report::console_text(note, 400).c_str());
  std::printf("\n");
  vora_report::write_summary(stdout, model, 5);
  // As vora report ends its summary: the crosscheck of the institution's
  // other return, when vora init laid out both.
  std::fputs(vora_cross::pair_summary_text(place.directory, model.record_name).c_str(), stdout);
  std::fflush(stdout);
  if (!reported.written)
    return fail(reported.problem);
  std::printf("Page: %s\n", vora_cli::shown_bytes(files.html).c_str());
  const vora_report::IndexRow row = vora_report::index_row_of(model);
  if (row.stopped_early)
    return kStoppedStatus;
  return model.errors > 0 || model.warnings > 0 || model.structure_count > 0 ? kFoundStatus : 0;
}

} // namespace
} // namespace vora_check

int check_main(int argc, char **argv) {
  using namespace vora_check;
  Options o;
  // The words after "--" are the programs' switches.
  const int options_end = vora_cli::double_dash_at(argc, argv);
  vora_cli::OptionReader reader(kCheck, options_end, argv, kOptions);
  while (const int code = reader.next()) {
    const std::string value = reader.value() != nullptr ? reader.value() : "";
    switch (code) {
    case kCountry: {
      const std::optional<unsigned> c = vora_batch::read_country(value);
      if (!c)
        return reader.fail("--country needs 1 to 4 (or the country's name), not '" + value + "'");
      o.country = *c;
      break;
    }
    case kFix:
      o.fix = true;
      break;
    case kWork:
      if (value.empty())
        return reader.fail("--work needs a directory");
      o.work = value;
      break;
    case kHtml:
      o.files.html = value;
      break;
    case kCsv:
      o.files.csv = value;
      break;
    case kJson:
      o.files.json = value;
      break;
    case kXlsx:
      o.files.xlsx = value;
      break;
    case kQuiet:
      vora_cli::Progress::set_quiet(true);
      break;
    default:
      break;
    }
  }
  if (reader.stopped())
    return reader.status();
  for (int k = 0; k < reader.operand_count(); ++k)
    o.inputs.emplace_back(reader.operand(k));
  for (int k = options_end + 1; k < argc; ++k)
    o.switches.emplace_back(argv[k]);
  if (o.inputs.empty())
    return reader.fail("no file given");
  const bool named_outputs = !o.files.html.empty() || !o.files.csv.empty() ||
                             !o.files.json.empty() || !o.files.xlsx.empty();
  if (o.inputs.size() > 1 && named_outputs)
    return reader.fail(
        "--html, --csv, --json and --xlsx name the outputs of one file; with several, "
        "each page goes to its working directory");
  {
    // No output is written over the file to check.
    std::vector<vora_cli::FileRole> inputs;
    for (const std::string &in : o.inputs)
      inputs.push_back({in, "the file to check"});
    std::string problem;
    if (!vora_cli::refuse_outputs_over_inputs({{o.files.html, "the --html page"},
                                               {o.files.csv, "the --csv file"},
                                               {o.files.json, "the --json file"},
                                               {o.files.xlsx, "the --xlsx workbook"}},
                                              inputs, problem)) {
      std::fprintf(stderr, "vora check: %s\n", vora_cli::shown_bytes(problem).c_str());
      return vora_cli::kUsageStatus;
    }
  }
  for (const std::string &s : o.switches) {
    if (s.empty() || s[0] != '-')
      return reader.fail("after \"--\" only the program's switches, not '" + s + "'");
  }
  if (!o.files.xlsx.empty() && !vora_workbook::available()) {
    std::fprintf(stderr, "vora check: --xlsx: %s\n", vora_workbook::kUnavailable);
    return vora_cli::kUsageStatus;
  }
  vora_batch::catch_stop_signals();
  const std::string bin = vora_batch::programs_directory();
  int status = 0;
  for (size_t k = 0; k < o.inputs.size(); ++k) {
    if (k > 0)
      std::printf("\n");
    status = std::max(status, check_one(o, o.inputs[k], bin));
    std::fflush(stdout);
    if (vora_batch::stop_requested())
      return kStoppedStatus;
  }
  return status;
}
