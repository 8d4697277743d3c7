// batch_main.cpp - `vora batch`: from a folder of received returns to the
// index of their runs.
//
//   vora batch [--work DIR] [--jobs N] [--country K | --countries FILE]
//              [--all] [--quiet] [--html FILE] [--csv FILE [--spreadsheet]]
//              [--json FILE] [--xlsx FILE] [-- SWITCHES...] RETURN_OR_DIR...
//
// The batch holds the lock of its work directory from start to end.  Each
// return is read by the export doctor, which decides its record, format and
// institution; it gets a working directory WORK/<institution>-<program>/
// (made and entered without following a link) laid out as `vora init` lays
// one out, a copy of the return under the batch's own name there, and a run
// of its program with -x, the country switch and the switches after "--".
// A return the program cannot read as it stands is a row with the doctor's
// findings and is not run; of two returns of one institution and record the
// newer runs.  A directory that holds a program's valid-entries file is a
// working directory and is run where it is; any other directory stands for
// the returns in it.  The runs go N at a time; a run is made again only when
// something that decides it changed since the batch made it (the return's
// bytes, the kit files, the shared lists, the program, the command) or a
// run was made there since, unless --all.  Then every run is read as `vora
// report` reads it, each gets a page WORK/<institution>-<program>.html, and
// the index WORK/index.html lists them all.
//
// Exit status: 0 every run clean, 1 some with errors, 2 some could not run
// or stopped early, or the batch was stopped, or a bad command line.
#include "batch_main.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analyse.h"
#include "batch_files.h"
#include "cli.h"
#include "cross_outputs.h"
#include "crosscheck.h"
#include "findings.h"
#include "index_page.h"
#include "kept_row.h"
#include "kit_commands.h"
#include "outputs.h"
#include "pool.h"
#include "records.h"
#include "report_workbook.h"
#include "return_look.h"
#include "run_files.h"
#include "safe_file.h"
#include "vora/ini.h"
#include "vora/platform.h"
#include "work_dirs.h"
#include "workbook.h"

namespace vora_batch {
namespace {

namespace fs = std::filesystem;
using vora_report::IndexRow;

constexpr int kErrorsStatus = 1;
constexpr int kStoppedStatus = 2;

constexpr vora_cli::Command kBatch = {
    "batch",
    "usage: vora batch [--work DIR] [--jobs N] [--country K | --countries FILE]\n"
    "                  [--all] [--quiet] [--html FILE] [--csv FILE [--spreadsheet]]\n"
    "                  [--json FILE] [--xlsx FILE] [-- SWITCHES...] RETURN_OR_DIR...\n",
    "Validates many returns in one command and writes an index of the runs.\n"
    "Each return is read as vora inspect reads it, which finds its record,\n"
    "format and institution (of its first record line).  It gets a working\n"
    "directory WORK/<institution>-<program>/ laid out as vora init does, a copy\n"
    "of the return named return.csv there (the original is never written), and\n"
    "a run of the program of its record with -x, the country switch and the\n"
    "SWITCHES after \"--\".  A return the program cannot read as it stands (say,\n"
    "fields cut by ';') is not run; its row names what vora inspect finds and\n"
    "the vora fix command.  Of two returns of one institution and record the\n"
    "newest (by modification time) runs; the other's row says \"superseded by\".\n"
    "A directory that holds 81047va.csv or 81046va.csv is a working directory,\n"
    "run where it is; any other directory stands for the returns in it (a work\n"
    "directory inside it is left out).  One batch at a time uses a work\n"
    "directory: a second one waits, and says which batch it waits for.\n"
    "\n"
    "  --work DIR        where the working directories and the pages go\n"
    "                    (default vora-batch); never a link\n"
    "  --jobs N          runs at once (default: the usable processors); with\n"
    "                    more than one, each run has VORA_THREADS=1\n"
    "  --country K       -gK for every return: 1 England, 2 Scotland, 3 Wales,\n"
    "                    4 Northern Ireland\n"
    "  --countries FILE  a CSV of institution,country (1 to 4 or the name); a\n"
    "                    return of an institution not in it runs without -g and\n"
    "                    its row says so\n"
    "  --all             run every return again, also those whose last run\n"
    "                    still stands: the same bytes of the return, of the\n"
    "                    kit files and shared lists, the same program and\n"
    "                    command, and no other run made there since\n"
    "  --quiet           no progress, and no table of the runs at the end\n"
    "  --html FILE       the index page (default WORK/index.html); the run pages\n"
    "                    stand beside it as <institution>-<program>.html\n"
    "  --csv FILE        the index as CSV, one row per run (\"-\": standard output)\n"
    "  --spreadsheet     the CSV guarded for spreadsheets as vora report's: a\n"
    "                    ' before a value that starts with =, +, -, @, a tab or\n"
    "                    a CR, so that a spreadsheet shows it and never runs it\n"
    "  --json FILE       the index as JSON\n"
    "  --xlsx FILE       the index as a workbook: the runs (institutions, codes\n"
    "                    and names as text cells, counts as numbers), the rules\n"
    "                    across institutions and the totals\n"
    "\n"
    "Progress goes to standard error: on a terminal one line, redrawn (runs done\n"
    "of all, lines per second, runs that could not run or stopped early, time\n"
    "left); otherwise a line per run and a line of the counts at the end.\n"
    "Ctrl-C ends the runs and writes no index.\n"
    "\n"
    "Exit status: 0 every run clean, 1 some with errors, 2 some could not run or\n"
    "stopped early (error limit, data structure error), the batch was stopped,\n"
    "or a bad command line; 4 progress or the table could not be written.\n"};

enum {
  kWork = 1000,
  kJobs,
  kCountry,
  kCountries,
  kAll,
  kQuiet,
  kHtml,
  kCsv,
  kJson,
  kSpreadsheet,
  kXlsx
};
constexpr option kOptions[] = {{"work", required_argument, nullptr, kWork},
                               {"jobs", required_argument, nullptr, kJobs},
                               {"country", required_argument, nullptr, kCountry},
                               {"countries", required_argument, nullptr, kCountries},
                               {"all", no_argument, nullptr, kAll},
                               {"quiet", no_argument, nullptr, kQuiet},
                               {"html", required_argument, nullptr, kHtml},
                               {"csv", required_argument, nullptr, kCsv},
                               {"json", required_argument, nullptr, kJson},
                               {"spreadsheet", no_argument, nullptr, kSpreadsheet},
                               {"xlsx", required_argument, nullptr, kXlsx},
                               {nullptr, 0, nullptr, 0}};

struct Options {
  std::string work = "vora-batch";
  unsigned jobs = 0;
  unsigned country = 0; // --country
  std::string countries_file;
  CountryList countries;
  bool all = false;
  bool quiet = false;
  std::string html, csv, json, xlsx;
  bool spreadsheet = false;
  std::vector<std::string> switches; // after "--"
  std::vector<std::string> inputs;
};

// The name under which the batch places each return in its working
// directory: its own, so that a received name is never a switch of the
// program nor one of the kit's or the run's files.
constexpr std::string_view kReturnName = "return.csv";

// One return of the batch and what became of it.
struct Job {
  std::string input;     // the return (or working directory) as found
  std::string source;    // the return's file, as read
  uint64_t size = 0;     // its bytes when the batch began
  uint64_t checksum = 0; // their checksum
  bool summed = false;   // checksum holds it (else the copy sums them)
  bool in_place = false; // a working directory run where it is
  std::string directory; // where the program runs
  std::string data_name; // the return's name there
  std::string page;      // the run's page, beside the index
  ReturnLook look;
  std::vector<std::string> words; // the program's path, the return, the switches
  std::vector<std::string> notes;
  std::string failure;     // why it cannot run; empty when it can
  bool contends = false;   // looked at and runnable: it may supersede or be superseded
  bool superseded = false; // a newer return of its institution and record runs instead
  RunStamp stamp;          // the return, its inputs and command as run now
  bool up_to_date = false; // not run: nothing changed since its last run
  bool look_kept = false;  // the look came from the stamp of the last run
  bool ran = false;
  PoolResult result;
  IndexRow row;
  std::string crosscheck; // the cell of its institution's pair, when both ran
};

bool read_small_file(const std::string &path, std::string &text, std::string &problem);

// vora itself as the views it keeps beside a run (the doctor's look, the
// crosscheck) know it: its size and time, so that a new vora makes them
// again.
const std::string &tool_identity() {
  static const std::string identity = [] {
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    return file_facts(vora::platform::executable_path(), size, mtime_ns)
               ? std::to_string(size) + ":" + std::to_string(mtime_ns)
               : std::string("unknown");
  }();
  return identity;
}

// The name of the file in the person return's working directory that keeps
// the crosscheck of the pair as its last batch made it.
constexpr std::string_view kCrossName = ".vora-batch-crosscheck";

// The crosscheck kept beside the person run: its cell, while both runs
// are the ones it was made of (the checksums of their information files,
// and the contract run's directory).
std::string kept_crosscheck(const Job &person, const Job &contract) {
  std::string text, problem;
  if (!read_small_file(person.directory + "/" + std::string(kCrossName), text, problem))
    return {};
  const std::string head = "vora=" + tool_identity() + "\nperson=" + person.stamp.run +
                           "\ncontract=" + contract.directory +
                           "\ncontract_run=" + contract.stamp.run + "\ncell=";
  if (!text.starts_with(head) || !text.ends_with("\n"))
    return {};
  const std::string cell = text.substr(head.size(), text.size() - head.size() - 1);
  return cell.find('\n') == std::string::npos ? cell : std::string();
}

// What the batch's look at a return that ran now knows of the return its
// run read, for the crosscheck (nullptr when it must read the return's head
// itself): the look is of the bytes placed for the run, and the doctor reads
// them one byte a character, as the crosscheck does.
const vora_cross::ReturnKnown *known_return(const Job &job, vora_cross::ReturnKnown &known) {
  if (!job.ran || job.stamp.look.empty() || job.look.record == nullptr)
    return nullptr;
  for (const std::string &kind : job.look.kinds) {
    const vora_doctor::FindingKind *k = vora_doctor::find_finding_kind(kind);
    if (k == nullptr || k->kind == vora_doctor::Kind::encoding)
      return nullptr;
  }
  known.holds = std::string(job.look.record->kind);
  known.format = job.look.format_switch == "-tf"   ? vora::InputFormat::fixed
                 : job.look.format_switch == "-tt" ? vora::InputFormat::tab
                                                   : vora::InputFormat::comma;
  return &known;
}

// The crosscheck of an institution's pair, both of whose runs were read:
// kept from the last batch while neither run changed, else made now and
// kept.
void crosscheck_pair(Job &person, Job &contract) {
  std::string cell;
  if (person.up_to_date && contract.up_to_date)
    cell = kept_crosscheck(person, contract);
  if (cell.empty()) {
    vora_cross::PairCounts counts;
    std::string problem;
    vora_cross::ReturnKnown known[2];
    cell = vora_cross::crosscheck_counts_for_directory_pair(
               person.directory, contract.directory, counts, problem,
               known_return(person, known[0]), known_return(contract, known[1]))
               ? vora_cross::pair_counts_words(counts)
               : "not made: " + problem;
    if (cell.find('\n') == std::string::npos && !person.stamp.run.empty() &&
        !contract.stamp.run.empty()) {
      const std::string text = "vora=" + tool_identity() + "\nperson=" + person.stamp.run +
                               "\ncontract=" + contract.directory +
                               "\ncontract_run=" + contract.stamp.run + "\ncell=" + cell + "\n";
      std::string kept;
      vora_cli::write_file_safely(person.directory + "/" + std::string(kCrossName), text, kept);
    }
  }
  person.crosscheck = cell;
  contract.crosscheck = cell;
}

// Where both returns of an institution ran in this batch, the crosscheck
// of the pair (made as the second of them was read) as a column of the
// index, in both rows.
void add_crosschecks(const std::vector<Job> &jobs, vora_report::Index &index) {
  bool any = false;
  for (size_t k = 0; k < jobs.size(); ++k) {
    if (jobs[k].crosscheck.empty())
      continue;
    index.rows[k].extra["crosscheck"] = jobs[k].crosscheck;
    any = true;
  }
  if (any)
    index.extra_columns.push_back({"crosscheck", "Crosscheck", false});
}

// Gives the memory that the heap holds free back to the system.
void release_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

unsigned usable_processors() {
  if (const long n = vora::platform::processor_count(); n > 0)
    return static_cast<unsigned>(n);
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

bool read_small_file(const std::string &path, std::string &text, std::string &problem) {
  if (!vora_cli::is_regular_input(path, problem))
    return false;
  std::ifstream in(path, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    problem = path + ": cannot be read";
    return false;
  }
  return true;
}

std::string join_shown(const std::vector<std::string> &words) {
  std::string text;
  // The program by its name alone, without the system's ".exe".
  for (size_t k = 0; k < words.size(); ++k)
    text += (k ? " " : "") +
            vora_cli::shown_bytes(k == 0 ? fs::path(words[k]).stem().string() : words[k]);
  return text;
}

// The return a working directory holds: the data file of its last run of
// the program, else the one file there that is not the kit's or a run's.
std::string data_file_in(const std::string &dir, const vora_cli::KitRecord &record) {
  const std::string_view code = record.code;
  vora::SettingsFile inf;
  if (inf.read((dir + "/" + std::string(code) + ".INF").c_str())) {
    const vora_report::RecordedRun run = vora_report::interpret_command_line(
        vora_report::recorded_words(inf), record.rule_set().profile->field_count);
    if (!run.data_file.empty())
      return run.data_file;
  }
  std::vector<std::string> candidates;
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file(ec) || name.front() == '.')
      continue;
    const std::string c(code);
    if (name == c + "va.csv" || name == c + "rl.csv" || name == c + ".bin" ||
        name.starts_with(c + ".") || name.starts_with("81046") || name.starts_with("81047") ||
        name.ends_with(".ctl") || name.ends_with(".html"))
      continue;
    candidates.push_back(name);
  }
  return candidates.size() == 1 ? candidates.front() : std::string();
}

// The inputs: each return file, and the returns of each directory that is
// not a working directory (its regular files, not hidden, by name).  False,
// with problem set, when a folder of returns is the work directory itself:
// the batch would read its own pages and lists as returns.
bool find_returns(const Options &o, std::vector<Job> &jobs, std::string &problem) {
  for (const std::string &input : o.inputs) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
      Job job;
      job.input = input;
      job.source = input;
      jobs.push_back(std::move(job));
      continue;
    }
    bool working = false;
    for (const vora_cli::KitRecord &r : vora_cli::kKitRecords) {
      if (!fs::exists(fs::path(input) / (std::string(r.code) + "va.csv"), ec))
        continue;
      working = true;
      Job job;
      job.input = input;
      job.in_place = true;
      job.directory = input;
      job.look.record = &r;
      job.data_name = data_file_in(input, r);
      // Read only what was given: the data file that the directory's
      // information file names, only inside the directory.
      if (const std::string &d = job.data_name;
          !d.empty() && !vora_cli::lies_inside(input, d.front() == '/' ? d : input + "/" + d)) {
        job.failure = "not run: the data file " + d + " that " + input +
                      " names lies outside it (a run's data file is read only inside its "
                      "working directory)";
        job.data_name.clear();
        jobs.push_back(std::move(job));
        continue;
      }
      if (job.data_name.empty()) {
        job.failure = "no return to run in " + input + ": no earlier run of " +
                      std::string(r.code) + " names one, and it holds more or fewer than one";
      } else {
        job.source = input + "/" + job.data_name;
        job.input = job.source;
        // A name that starts with '-' is the program's switch unless it has
        // a directory in front of it.
        if (job.data_name.front() == '-')
          job.data_name = "./" + job.data_name;
      }
      jobs.push_back(std::move(job));
    }
    if (working)
      continue;
    if (vora_cli::same_file(input, o.work)) {
      problem = "the work directory " + o.work + " is the folder of returns " + input +
                ": give --work a directory of its own (one inside " + input +
                " is left out of the returns)";
      return false;
    }
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(input, ec)) {
      const std::string name = e.path().filename().string();
      // Only files: the work directory, when it lies here, is never read as
      // returns, nor is any other directory.
      if (name.front() != '.' && e.is_regular_file(ec))
        names.push_back(e.path().string());
    }
    std::sort(names.begin(), names.end());
    for (std::string &name : names) {
      Job job;
      job.input = name;
      job.source = std::move(name);
      jobs.push_back(std::move(job));
    }
  }
  return true;
}

// The stamps of the runs in the work directory's working directories (not
// through links), by the return each ran as the stamp shows it.
std::map<std::string, RunStamp> stamps_in(const std::string &work) {
  std::map<std::string, RunStamp> stamps;
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(work, ec)) {
    if (!e.is_directory(ec) || e.is_symlink(ec))
      continue;
    std::string text, problem;
    RunStamp stamp;
    const std::string path = e.path().string() + "/" + std::string(kStampName);
    if (fs::is_regular_file(fs::symlink_status(path, ec)) && read_small_file(path, text, problem) &&
        parse_stamp(text, stamp))
      stamps[stamp.source] = std::move(stamp);
  }
  return stamps;
}

// The facts of each return when the batch first sees it: whether it is a
// regular file, its size and its time, which decide which of two returns of
// one institution and record is the newer before either is read.
void note_returns(std::vector<Job> &jobs) {
  for (Job &job : jobs) {
    std::string problem;
    int64_t mtime_ns = 0;
    if (!job.failure.empty())
      continue;
    if (!vora_cli::is_regular_input(job.source, problem))
      job.failure = problem;
    else if (!file_facts(job.source, job.size, mtime_ns))
      job.failure = job.source + ": cannot be read";
    job.look.mtime_ns = mtime_ns;
  }
}

// Looks at a return: its bytes once, for their checksum, when the stamp of
// a run may hold them, and then what the doctor reads in it (its record,
// format, institution and findings), unless that stamp holds the look of
// the same bytes.
void look_at(const std::map<std::string, RunStamp> &stamps, Job &job) {
  if (!job.failure.empty())
    return;
  const vora_cli::KitRecord *expected = job.look.record;
  const int64_t mtime_ns = job.look.mtime_ns;
  std::string problem;
  RunStamp last;
  bool known = false;
  if (job.in_place) {
    std::string text;
    known = read_small_file(job.directory + "/" + std::string(kStampName), text, problem) &&
            parse_stamp(text, last);
  } else if (const auto found = stamps.find(vora_cli::shown_bytes(job.source));
             found != stamps.end()) {
    last = found->second;
    known = true;
  }
  // A return is summed as it is copied: its bytes are read here only to
  // compare them with those of its last run (a return of another size holds
  // other bytes), or for a working directory's own return, which is not
  // copied.  With --all the run is made again all the same, but the look
  // kept with the same bytes stands: summing them costs a fraction of the
  // doctor's reading.
  job.summed = job.in_place || (known && last.size == job.size);
  if (job.summed && !file_checksum(job.source, job.checksum)) {
    job.failure = job.source + ": cannot be read";
    return;
  }
  const auto tool = last.look.find("vora");
  if (known && last.size == job.size && last.checksum == job.checksum && tool != last.look.end() &&
      tool->second == tool_identity() && look_of_words(last.look, job.look) &&
      (expected == nullptr || job.look.record == expected)) {
    job.look_kept = true;
    return;
  }
  if (!look_at_return(job.source, expected, job.look, problem)) {
    job.failure = problem;
    job.look.record = expected;
    return;
  }
  // The time the batch first saw: the one that decided which return runs.
  job.look.mtime_ns = mtime_ns;
  if (job.look.lines == 0) {
    job.failure = job.source + ": the file is empty";
    return;
  }
  if (!job.look.unreadable.empty()) {
    job.failure = job.source +
                  ": not run, as the program cannot read it as it stands: " + job.look.unreadable;
    return;
  }
  if (expected != nullptr)
    job.look.record = expected;
}

// Of the returns that would share a working directory (one institution and
// record), the newest by modification time runs (of equal times, the first
// named); each other's row says which return superseded it: the newer one
// that it met first, in the order of the names.  Only the returns that
// contend (looked at, runnable, not run in place) take part.
void supersede(std::vector<Job> &jobs) {
  std::map<std::string, size_t> newest; // directory name -> job
  for (size_t k = 0; k < jobs.size(); ++k) {
    Job &job = jobs[k];
    if (!job.contends)
      continue;
    const std::string name = working_directory_name(job.look.institution, job.look.record->code);
    const auto [at, added] = newest.try_emplace(name, k);
    if (added)
      continue;
    Job &other = jobs[at->second];
    Job &older = job.look.mtime_ns > other.look.mtime_ns ? other : job;
    const Job &newer = &older == &job ? other : job;
    older.superseded = true;
    older.failure = "superseded by " + vora_cli::shown_bytes(newer.input) +
                    ", a newer return of institution " +
                    vora_cli::shown_bytes(newer.look.institution) + " for " +
                    std::string(newer.look.record->code) + ": only the newest of them is run";
    at->second = &older == &job ? at->second : k;
  }
}

// The institution and program of a return's row, known once it is looked at.
void name_row(Job &job) {
  job.row.institution = job.look.record ? job.look.institution : "";
  job.row.program = job.look.record ? std::string(job.look.record->code) : "";
}

// Gives a return that runs its working directory, page and command.
void plan_run(const Options &o, const std::string &bin, std::set<std::string> &pages, Job &job) {
  name_row(job);
  if (!job.failure.empty())
    return;
  const std::string code(job.look.record->code);
  if (!job.in_place) {
    job.directory = o.work + "/" + working_directory_name(job.look.institution, code);
    job.data_name = std::string(kReturnName);
  }
  job.page = vora_report::run_page_name(job.look.institution, code, pages);
  job.words = {(fs::path(bin) / (std::string(code) + vora::platform::executable_suffix())).string(),
               job.data_name};
  if (!job.look.format_switch.empty())
    job.words.push_back(job.look.format_switch);
  job.words.emplace_back("-x");
  unsigned country = o.country;
  if (!o.countries_file.empty()) {
    const auto found = o.countries.find(job.look.institution);
    if (found != o.countries.end())
      country = found->second;
    else
      job.notes.push_back("institution " + vora_cli::shown_bytes(job.look.institution) +
                          " is not in " + o.countries_file + ": run without a country switch");
  }
  if (country != 0)
    job.words.push_back("-g" + std::to_string(country));
  job.words.insert(job.words.end(), o.switches.begin(), o.switches.end());
  if (!vora::platform::can_run(job.words.front().c_str()))
    job.failure = "the program " + job.words.front() + " is not found beside vora";
}

// Whether the files that the batch keeps in an own working directory are
// files, not links planted there (the program would read through them).
bool no_planted_links(const Job &job, std::string &problem) {
  const std::string code(job.look.record->code);
  for (const std::string &name :
       {code + "va.csv", code + ".bin", code + "rl.csv", std::string(kReturnName)}) {
    const std::string path = job.directory + "/" + name;
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
      problem = path + " is a symbolic link: the batch reads and writes no file through one";
      return false;
    }
  }
  return true;
}

// Lays out a return's working directory, decides whether anything that
// decides its run changed since its last run, and places the return there
// when it did.
void prepare_run(const Options &o, Job &job) {
  if (!job.failure.empty())
    return;
  std::string problem;
  if (!job.in_place) {
    const int fd = open_own_directory(job.directory, problem);
    if (fd < 0) {
      job.failure = problem;
      return;
    }
    ::close(fd);
    if (!no_planted_links(job, problem) ||
        (!record_laid_out(job.directory, *job.look.record) &&
         !vora_cli::lay_out_record_directory(o.work, *job.look.record,
                                             fs::path(job.directory).filename().string(), false,
                                             problem))) {
      job.failure = problem;
      return;
    }
  }
  RunStamp &now = job.stamp;
  now.source = vora_cli::shown_bytes(job.source);
  now.data_file = vora_cli::shown_bytes(job.data_name);
  now.command = join_shown(job.words);
  now.inputs = run_inputs(job.directory, *job.look.record);
  now.run = checksum_word(job.directory + "/" + std::string(job.look.record->code) + ".INF");
  RunStamp last;
  std::string text;
  const std::string stamp_path = job.directory + "/" + std::string(kStampName);
  const bool had_stamp =
      !o.all && read_small_file(stamp_path, text, problem) && parse_stamp(text, last);
  // The return as the batch read it at first: its bytes are read once.
  now.size = job.size;
  now.checksum = job.checksum;
  now.mtime_ns = job.look.mtime_ns;
  now.look = look_words(job.look);
  if (!now.look.empty())
    now.look["vora"] = tool_identity();
  if (had_stamp && job.summed && same_run(last, now)) {
    job.up_to_date = true;
    // A look made now (by a new vora) is kept for the next batch.
    if (!job.look_kept && !now.look.empty() && last.look != now.look) {
      last.look = now.look;
      std::string kept;
      vora_cli::write_file_safely(stamp_path, stamp_text(last), kept);
    }
    return;
  }
  // A run that is stopped half way leaves no stamp, so the next batch runs
  // it again.
  remove_run_stamp(job.directory);
  if (!job.in_place && !place_return(job.source, job.directory, job.data_name, problem,
                                     &now.checksum, job.summed ? &job.checksum : nullptr)) {
    job.failure = problem;
    return;
  }
  // Copied bytes other than those first read: the look is of other bytes,
  // and the next batch reads the return again.
  // Unsummed, the file's size and time stand for its bytes in between.
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  if (job.summed ? now.checksum != job.checksum
                 : !file_facts(job.source, size, mtime_ns) || size != job.size ||
                       mtime_ns != job.look.mtime_ns)
    now.look.clear();
}

// The progress of the pool, on standard error (from any thread).
class Progress {
public:
  Progress(size_t total, unsigned long lines, bool quiet)
      : total_(total), lines_total_(lines), quiet_(quiet),
        terminal_(vora::platform::is_terminal(2)), start_(std::chrono::steady_clock::now()) {}

  // A return that will not run after all: not run again, or it cannot.
  void skip(const Job &job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    total_ -= 1;
    lines_total_ -= job.look.lines;
    if (!job.up_to_date)
      ++could_not_run_;
  }
  // A return decided to run: its lines are to come.
  void expect(const Job &job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_total_ += job.look.lines;
  }
  // A return decided not to run: superseded, or one that cannot run.
  void drop(bool could_not_run) {
    const std::lock_guard<std::mutex> lock(mutex_);
    total_ -= 1;
    if (could_not_run)
      ++could_not_run_;
  }

  // A run that ended and was read: its row says how.
  void finished(const Job &job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    lines_done_ += job.look.lines;
    std::string label;
    if (!job.row.has_run) {
      ++could_not_run_;
      label = "could not run: " + job.row.outcome_text;
    } else if (job.row.stopped_early) {
      ++stopped_;
      label = "stopped early: " + job.row.outcome_label;
    } else {
      label = job.row.errors > 0 ? "errors found" : "no error found";
    }
    if (quiet_)
      return;
    if (terminal_) {
      draw(false);
      return;
    }
    std::fprintf(stderr, "vora batch: [%zu/%zu] %s %s: %s (%.1f s)\n", done_, total_,
                 vora_cli::shown_bytes(job.row.institution).c_str(), job.row.program.c_str(),
                 label.c_str(), job.result.seconds);
  }
  void tick() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!quiet_ && terminal_)
      draw(false);
  }
  // The last word: on a terminal the line drawn once more, else a line of
  // the counts.
  void end() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (quiet_)
      return;
    if (terminal_) {
      if (total_ > 0 || could_not_run_ > 0)
        draw(true);
      return;
    }
    if (done_ > 0 || could_not_run_ > 0)
      std::fprintf(stderr, "vora batch: %zu %s, %zu could not run, %zu stopped early\n", done_,
                   done_ == 1 ? "run" : "runs", could_not_run_, stopped_);
  }

private:
  void draw(bool last) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(lines_done_) / seconds : 0;
    char left[32] = "";
    if (last) {
      std::snprintf(left, sizeof left, "%.1f s in all", seconds);
    } else if (rate > 0 && lines_total_ >= lines_done_) {
      const auto s =
          static_cast<unsigned long>(static_cast<double>(lines_total_ - lines_done_) / rate);
      std::snprintf(left, sizeof left, "%lu:%02lu left", s / 60, s % 60);
    } else {
      std::snprintf(left, sizeof left, "time left not known yet");
    }
    std::fprintf(stderr,
                 "\r\033[Kvora batch: %zu of %zu runs, %s lines/s, %zu could not run, %zu "
                 "stopped early, %s%s",
                 done_, total_,
                 vora_cli::with_commas(static_cast<unsigned long long>(rate)).c_str(),
                 could_not_run_, stopped_, left, last ? "\n" : "");
    std::fflush(stderr);
  }

  std::mutex mutex_;
  size_t total_;
  unsigned long lines_total_;
  bool quiet_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  size_t done_ = 0;
  size_t could_not_run_ = 0;
  size_t stopped_ = 0;
  unsigned long lines_done_ = 0;
};

// The last line of a program's output that says something.
std::string last_words(const std::string &output) {
  size_t end = output.size();
  while (end > 0) {
    while (end > 0 &&
           (output[end - 1] == '\n' || output[end - 1] == '\r' || output[end - 1] == ' '))
      --end;
    const size_t start = output.rfind('\n', end == 0 ? 0 : end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    if (end > from)
      return vora_cli::shown_bytes(std::string_view(output).substr(from, end - from));
    end = from;
  }
  return {};
}

// Why a run that ended did not give a run to report, or empty.
std::string run_failure(const PoolResult &r) {
  if (!r.started)
    return r.output;
  if (r.signal != 0)
    return "the program was ended by signal " + std::to_string(r.signal) + " (" +
           vora::platform::signal_name(r.signal) + ")";
  if (r.status == 0 || r.status == 1)
    return {};
  std::string text = "the program stopped with status " + std::to_string(r.status);
  const std::string said = last_words(r.output);
  return said.empty() ? text : text + ": " + said;
}

// What the doctor found in the return, in the row: the kinds and the fix
// command as cells, the sentences of what stops a run as notes.
void add_findings(const Job &job, IndexRow &row) {
  if (job.look.kinds.empty())
    return;
  std::string kinds;
  for (const std::string &k : job.look.kinds)
    kinds += (kinds.empty() ? "" : " ") + k;
  row.extra["findings"] = kinds;
  row.extra["fix"] = job.look.fix_command;
  for (const std::string &s : job.look.sentences)
    row.notes.push_back("inspect: " + s);
  if (!job.look.fix_command.empty())
    row.notes.push_back("fix: " + job.look.fix_command);
}

// Reads a run as `vora report` does, writes its page, and makes its row.
// What binds a run's kept row: the vora that read the run, the run's
// information file (its checksum and time) and its directory.
std::string kept_row_head(const Job &job) {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  const std::string inf = job.directory + "/" + std::string(job.look.record->code) + ".INF";
  if (job.stamp.run.empty() || !file_facts(inf, size, mtime_ns))
    return {};
  return "vora=" + tool_identity() + "\nrun=" + job.stamp.run +
         "\ninf_time=" + std::to_string(mtime_ns) + "\n";
}

// The row of a run that the batch did not make again, as the batch that
// read it kept it; false when there is none to take (the run was made
// now, its page is missing, or what was kept is of another run or vora).
bool kept_row_of(Job &job, const std::string &page_path) {
  std::error_code ec;
  if (!job.up_to_date || job.look.record == nullptr || !fs::exists(page_path, ec))
    return false;
  const std::string head = kept_row_head(job);
  std::string text, problem;
  vora_report::IndexRow row;
  if (head.empty() ||
      !read_small_file(job.directory + "/" + std::string(kRowName), text, problem) ||
      !parse_kept_row(text, head, row) || row.directory != job.directory)
    return false;
  job.row = std::move(row);
  job.row.page = vora_report::relative_link(job.page);
  return true;
}

// Keeps the row just read beside the run, for the next batch.
void keep_row(const Job &job) {
  const std::string head = kept_row_head(job);
  if (head.empty())
    return;
  const std::string path = job.directory + "/" + std::string(kRowName);
  const std::string text = kept_row_text(head, job.row);
  std::string old, problem;
  if (read_small_file(path, old, problem) && old == text)
    return;
  vora_cli::write_file_safely(path, text, problem);
}

void read_run(const std::string &index_dir, Job &job) {
  if (vora_batch::stop_requested())
    return;
  const std::string institution = job.row.institution, program = job.row.program;
  std::string failure = job.failure;
  if (failure.empty() && job.ran)
    failure = run_failure(job.result);
  const std::string page_path = index_dir + job.page;
  if (failure.empty() && kept_row_of(job, page_path)) {
    // As the last batch read the run: nothing that decides it changed.
  } else if (failure.empty()) {
    vora_report::RunModel model;
    vora_report::AnalyseOptions analyse;
    analyse.program = program;
    analyse.command_words = job.words; // what a stopped run's information file lacks
    std::string problem;
    std::error_code ec;
    analyse.want_records = job.ran || !fs::exists(page_path, ec);
    // A run the batch did not make again is in its history already.
    analyse.history.use_history = !job.up_to_date;
    if (vora_report::analyse_run(job.directory, analyse, model, problem)) {
      job.row = vora_report::index_row_of(model);
      // The institution is that of the first record line, as the doctor
      // read it: the run's first line may be a header row.
      if (!institution.empty() || job.row.institution.empty())
        job.row.institution = institution;
      if (!model.has_command_line)
        job.row.country = vora_report::countries_in_words(
            vora_report::interpret_command_line(job.words,
                                                job.look.record->rule_set().profile->field_count)
                .countries);
      if (job.row.lines == 0)
        job.row.lines = job.look.lines;
      if (analyse.want_records) {
        vora_report::OutputFiles files;
        files.html = page_path;
        if (!vora_report::write_outputs(model, files, problem))
          job.row.notes.push_back("no page: " + problem);
      }
      job.row.page = vora_report::relative_link(job.page);
      keep_row(job);
    } else {
      failure = problem;
    }
  }
  if (!failure.empty()) {
    job.row = vora_report::index_row_without_run(job.directory.empty() ? job.input : job.directory,
                                                 "not-run", failure);
    job.row.institution = institution;
    job.row.program = program;
    job.row.lines = job.look.lines;
  }
  // The return as it was received: the run names the batch's own copy.
  job.row.data_file = job.input;
  if (job.row.record.empty() && job.look.record != nullptr)
    job.row.record = std::string(job.look.record->kind);
  add_findings(job, job.row);
  job.row.notes.insert(job.row.notes.end(), job.notes.begin(), job.notes.end());
  if (job.row.has_run && job.up_to_date)
    job.row.notes.push_back("not run again: nothing that decides the run has changed since it "
                            "was made");
}

// Threads that read the runs as they end, beside the runs still going.
class Readers {
public:
  Readers(const std::string &index_dir, std::vector<Job> &jobs, Progress &progress, unsigned width)
      : index_dir_(index_dir), jobs_(jobs), progress_(progress) {
    for (unsigned t = 0; t < width; ++t)
      threads_.emplace_back([this] { work(); });
  }
  ~Readers() { finish(); }
  // More threads, for the last runs' ends (from any thread, before finish).
  void widen(unsigned more) {
    const std::lock_guard<std::mutex> lock(threads_mutex_);
    for (unsigned t = 0; t < more; ++t)
      threads_.emplace_back([this] { work(); });
  }
  // Job k is ready to be read; with ran, its end is progress.
  void push(size_t k) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(k);
    }
    ready_.notify_one();
  }
  // Reads what is left and ends the threads.
  void finish() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    ready_.notify_all();
    const std::lock_guard<std::mutex> lock(threads_mutex_);
    for (std::thread &t : threads_)
      t.join();
    threads_.clear();
  }

private:
  void work() {
    for (;;) {
      size_t k = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty())
          return;
        k = queue_.front();
        queue_.pop_front();
      }
      read_run(index_dir_, jobs_[k]);
      if (jobs_[k].ran && !stop_requested())
        progress_.finished(jobs_[k]);
      pair_up(k);
    }
  }

  // The crosscheck of k's institution once both of its returns are read,
  // in the thread that read the second.
  void pair_up(size_t k) {
    const IndexRow &row = jobs_[k].row;
    if (!row.has_run || row.institution.empty() || stop_requested())
      return;
    size_t person = 0, contract = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      auto [at, added] = pairs_.try_emplace(row.institution, kNone, kNone);
      (row.program == "81046" ? at->second.first : at->second.second) = k;
      person = at->second.first;
      contract = at->second.second;
      if (person == kNone || contract == kNone)
        return;
      pairs_.erase(at); // the pair is made once
    }
    crosscheck_pair(jobs_[person], jobs_[contract]);
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

  const std::string &index_dir_;
  std::vector<Job> &jobs_;
  Progress &progress_;
  std::mutex threads_mutex_; // over threads_
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<size_t> queue_;
  bool closing_ = false;
  std::map<std::string, std::pair<size_t, size_t>> pairs_; // institution: person, contract job
};

// The batch's own work beside the pool, on threads of its own: each return
// is looked at, the newest first, and decided as soon as every newer one
// has been looked at (no return left unread can supersede it then); a
// return that runs is planned and prepared at once and goes to the pool,
// any other to the readers.  A working directory run in place among the
// returns may share a page's name with a return of its institution, and
// pages are named in the order of the returns: then every return waits
// for all the looks, and they are planned in that order.
class Day {
public:
  Day(const Options &o, std::string bin, std::vector<Job> &jobs, std::vector<PoolJob> &pool_jobs,
      Progress &progress, Readers &readers, std::function<void(size_t)> to_pool, unsigned threads)
      : o_(o), bin_(std::move(bin)), jobs_(jobs), pool_jobs_(pool_jobs), progress_(progress),
        readers_(readers), to_pool_(std::move(to_pool)), stamps_(stamps_in(o.work)),
        looked_(jobs.size(), false) {
    // Newest first; of equal times, the first named first.
    order_.resize(jobs.size());
    for (size_t k = 0; k < jobs.size(); ++k) {
      order_[k] = k;
      in_order_ = in_order_ && !jobs[k].in_place;
    }
    if (in_order_)
      std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
        return jobs[a].look.mtime_ns > jobs[b].look.mtime_ns;
      });
    thread_count_ = std::min<size_t>(threads, jobs.size());
    for (size_t t = 0; t < thread_count_; ++t)
      threads_.emplace_back([this] { work(); });
  }
  ~Day() { finish(); }

  // Whether every return has gone to the pool or the readers.
  bool all_dispatched() const { return dispatched_.load() == jobs_.size(); }

  void finish() {
    for (std::thread &t : threads_)
      t.join();
    threads_.clear();
  }

private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] {
        return !prepare_.empty() || next_look_ < order_.size() || decided_ == order_.size();
      });
      if (!prepare_.empty()) {
        const size_t k = prepare_.front();
        prepare_.pop_front();
        lock.unlock();
        prepare(k);
        lock.lock();
      } else if (next_look_ < order_.size()) {
        const size_t at = next_look_++;
        lock.unlock();
        Job &job = jobs_[order_[at]];
        if (stop_requested() && job.failure.empty())
          job.failure = "stopped";
        else
          look_at(stamps_, job);
        lock.lock();
        looked_[at] = true;
        decide();
      } else {
        // The last to end gives back what the looks freed (each thread's
        // heap keeps it otherwise), and the last runs' ends are read by
        // as many more threads as looked.
        if (++ended_ == thread_count_) {
          release_free_memory();
          readers_.widen(static_cast<unsigned>(thread_count_ / 2));
        }
        return;
      }
    }
  }

  // Decides the returns whose newer ones are all looked at (mutex_ held).
  void decide() {
    const size_t before = prepare_.size();
    for (; decided_ < order_.size() && looked_[decided_]; ++decided_) {
      const size_t k = order_[decided_];
      Job &job = jobs_[k];
      job.contends = job.failure.empty() && !job.in_place;
      if (!in_order_)
        continue;
      if (job.contends &&
          !directories_.insert(working_directory_name(job.look.institution, job.look.record->code))
               .second) {
        name_row(job); // superseded: its row says by which once all are looked at
        continue;
      }
      plan_run(o_, bin_, pages_, job);
      dispatch_planned(k);
    }
    if (decided_ == order_.size()) {
      supersede(jobs_);
      for (size_t k = 0; k < jobs_.size(); ++k) {
        Job &job = jobs_[k];
        if (!in_order_)
          plan_run(o_, bin_, pages_, job);
        if (job.superseded) {
          progress_.drop(false);
          dispatch(k);
        } else if (!in_order_) {
          dispatch_planned(k);
        }
      }
    }
    if (prepare_.size() != before || decided_ == order_.size())
      changed_.notify_all();
  }

  // A planned return: prepared next when it can run, else a row.
  void dispatch_planned(size_t k) {
    Job &job = jobs_[k];
    if (job.failure.empty()) {
      progress_.expect(job);
      pool_jobs_[k] = {job.directory, job.words, !job.in_place};
      prepare_.push_back(k);
    } else {
      progress_.drop(true);
      dispatch(k);
    }
  }

  void dispatch(size_t k) {
    readers_.push(k);
    ++dispatched_;
    wake_pool();
  }

  void prepare(size_t k) {
    Job &job = jobs_[k];
    if (!stop_requested() && lists_laid_out(job))
      prepare_run(o_, job);
    if (job.up_to_date || !job.failure.empty() || stop_requested())
      progress_.skip(job);
    if (job.failure.empty() && !job.up_to_date && !stop_requested()) {
      ++dispatched_;
      to_pool_(k);
    } else {
      dispatch(k);
    }
  }

  // The shared lists once, before the first working directory of the
  // batch's own is laid out; false, with the job's failure set, when they
  // cannot be (no return can run without the kit: each is a row that says
  // so).
  bool lists_laid_out(Job &job) {
    if (job.in_place || !job.failure.empty())
      return true;
    const std::lock_guard<std::mutex> lock(lists_mutex_);
    if (!lists_tried_) {
      lists_tried_ = true;
      vora_cli::lay_out_record_directory(o_.work, vora_cli::kit_record(vora_cli::KitKind::contract),
                                         "", true, lists_fault_);
    }
    if (!lists_fault_.empty())
      job.failure = lists_fault_;
    return lists_fault_.empty();
  }

  const Options &o_;
  const std::string bin_;
  std::vector<Job> &jobs_;
  std::vector<PoolJob> &pool_jobs_;
  Progress &progress_;
  Readers &readers_;
  std::function<void(size_t)> to_pool_;
  const std::map<std::string, RunStamp> stamps_;
  std::vector<size_t> order_; // the returns in the order they are looked at
  bool in_order_ = true;      // each decided as soon as it can be
  std::vector<bool> looked_;  // by place in order_
  size_t next_look_ = 0, decided_ = 0;
  std::set<std::string> directories_; // of the returns decided to run
  std::set<std::string> pages_;
  std::deque<size_t> prepare_;
  std::atomic<size_t> dispatched_{0};
  size_t thread_count_ = 0;
  size_t ended_ = 0; // threads that found no work left
  std::mutex mutex_;
  std::condition_variable changed_;
  std::mutex lists_mutex_;
  bool lists_tried_ = false;
  std::string lists_fault_;
  std::vector<std::thread> threads_;
};

// Makes the work directory (the directories above it as needed) and opens
// it without following a link at its name.
int open_work_directory(const std::string &work, std::string &problem) {
  std::error_code ec;
  const fs::path parent = fs::path(work).parent_path();
  if (!parent.empty())
    fs::create_directories(parent, ec);
  return open_own_directory(work, problem);
}

int batch(Options &o) {
  if (o.jobs == 0)
    o.jobs = usable_processors();
  if (o.jobs > 1) {
    // With runs side by side the pool is the batch's parallelism: what it
    // does beside them (each pair's crosscheck) takes one thread, as each
    // run does, and the memory of one.  Set before any thread starts.
    static char one_thread[] = "VORA_THREADS=1";
    ::putenv(one_thread);
  }
  if (o.html.empty())
    o.html = o.work + "/index.html";
  const std::string index_dir = fs::path(o.html).parent_path().string();
  const std::string page_dir = index_dir.empty() ? std::string() : index_dir + "/";
  catch_stop_signals();

  std::string problem;
  // The work directory first: the batch owns it, and holds its lock from
  // the first look at the returns to the index.
  const int work_fd = open_work_directory(o.work, problem);
  if (work_fd < 0) {
    std::fprintf(stderr, "vora batch: %s\n", problem.c_str());
    return kStoppedStatus;
  }
  WorkLock lock;
  const bool locked = lock.take(
      work_fd, o.work,
      [](const std::string &sentence) {
        std::fprintf(stderr, "vora batch: %s\n", sentence.c_str());
      },
      [] { return stop_requested(); }, problem);
  ::close(work_fd);
  if (!locked) {
    std::fprintf(stderr, "vora batch: %s\n", problem.c_str());
    return kStoppedStatus;
  }
  std::vector<Job> jobs;
  if (!find_returns(o, jobs, problem)) {
    std::fprintf(stderr, "vora batch: %s\n", problem.c_str());
    return kStoppedStatus;
  }
  if (jobs.empty()) {
    std::fprintf(stderr, "vora batch: no return found in %s\n", o.inputs.front().c_str());
    return kStoppedStatus;
  }
  {
    // No output is written over a received return.
    std::vector<vora_cli::FileRole> outputs, inputs;
    for (const auto &[path, what] :
         {std::pair{&o.html, "the --html page"}, std::pair{&o.csv, "the --csv file"},
          std::pair{&o.json, "the --json file"}, std::pair{&o.xlsx, "the --xlsx workbook"}})
      outputs.push_back({*path == "-" ? std::string() : *path, what});
    for (const Job &job : jobs)
      inputs.push_back({job.source.empty() ? job.input : job.source, "a received return"});
    if (!vora_cli::refuse_outputs_over_inputs(outputs, inputs, problem)) {
      std::fprintf(stderr, "vora batch: %s\n", problem.c_str());
      return kStoppedStatus;
    }
  }
  std::error_code ec;
  if (!index_dir.empty())
    fs::create_directories(index_dir, ec);
  const unsigned width = o.jobs;
  note_returns(jobs);
  std::vector<PoolJob> pool_jobs(jobs.size());
  Progress progress(jobs.size(), 0, o.quiet);
  // The runs are read as they end, beside the runs still going, and the
  // returns are looked at and made ready beside them too: each run starts
  // as soon as its return is decided and its directory is ready.  Half the
  // pool's width looks (the doctor's reading of a return costs about twice
  // what its run does) and a fifth reads the runs that ended, more once the
  // looks are done; each look and each reading holds buffers of its own,
  // and a thread's heap keeps what it freed, so these bound the batch's
  // memory (on the day of 340 returns, under 60 MB against 85 with as many
  // of each as runs).
  Readers readers(page_dir, jobs, progress, std::max(1u, width / 5));
  std::mutex ready_mutex;
  std::deque<size_t> ready;
  Day day(
      o, programs_directory(), jobs, pool_jobs, progress, readers,
      [&](size_t k) {
        {
          const std::lock_guard<std::mutex> lock(ready_mutex);
          ready.push_back(k);
        }
        wake_pool();
      },
      std::max(1u, (width + 1) / 2));
  std::vector<PoolResult> results;
  const bool finished = run_pool(
      pool_jobs, width, width > 1,
      [&](size_t &k) {
        const std::lock_guard<std::mutex> lock(ready_mutex);
        if (ready.empty())
          return false;
        k = ready.front();
        ready.pop_front();
        return true;
      },
      [&] { return day.all_dispatched(); }, results,
      [&](size_t k) {
        Job &job = jobs[k];
        job.ran = true;
        job.result = results[k];
        if (run_failure(job.result).empty()) {
          // With what the run left, so that a run made here since is noticed.
          std::string problem;
          if (!write_run_stamp(job.directory, job.stamp, problem))
            job.notes.push_back("no stamp: " + problem);
        }
        readers.push(k);
      },
      [&] { progress.tick(); });
  day.finish();
  if (!finished) {
    readers.finish();
    progress.end();
    std::fprintf(stderr, "vora batch: stopped: the runs under way were ended; no index written\n");
    return kStoppedStatus;
  }

  readers.finish();
  progress.end();
  if (stop_requested()) {
    std::fprintf(stderr, "vora batch: stopped; no index written\n");
    return kStoppedStatus;
  }
  vora_report::Index index;
  index.title =
      "vora batch: " + std::to_string(jobs.size()) + (jobs.size() == 1 ? " return" : " returns");
  int status = 0;
  bool any_findings = false;
  for (Job &job : jobs) {
    const IndexRow &row = job.row;
    if ((!row.has_run && !job.superseded) || row.stopped_early)
      status = kStoppedStatus;
    else if (row.errors > 0 && status == 0)
      status = kErrorsStatus;
    any_findings = any_findings || row.extra.count("findings") > 0;
    index.rows.push_back(std::move(job.row));
  }
  if (any_findings) {
    index.extra_columns.push_back({"findings", "Findings", false});
    index.extra_columns.push_back({"fix", "Fix", false});
  }
  add_crosschecks(jobs, index);
  // The table on standard output, unless a view of the index goes there.
  const bool to_stdout = o.csv == "-" || o.json == "-";
  if (!o.quiet && !to_stdout) {
    vora_report::write_index_console(stdout, index);
    std::fflush(stdout);
  }
  if (!vora_report::write_index_html(o.html, index, problem) ||
      (!o.csv.empty() && !vora_report::write_index_csv(o.csv, index, problem, o.spreadsheet)) ||
      (!o.json.empty() && !vora_report::write_index_json(o.json, index, problem)) ||
      (!o.xlsx.empty() && !vora_report::write_index_workbook(o.xlsx, index, problem))) {
    std::fprintf(stderr, "vora batch: %s\n", problem.c_str());
    return kStoppedStatus;
  }
  if (!o.quiet && !to_stdout)
    std::printf("Index: %s\n", o.html.c_str());
  return status;
}

bool read_count(const char *text, unsigned long &out) {
  if (text == nullptr || *text < '0' || *text > '9')
    return false;
  char *end = nullptr;
  out = std::strtoul(text, &end, 10);
  return *end == '\0';
}

} // namespace
// The working directories, as other commands lay them out (work_dirs.h).

std::string working_directory_name(std::string_view institution, std::string_view code) {
  std::string name;
  for (const char c : institution) {
    const auto b = static_cast<unsigned char>(c);
    name += (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ? c : '_';
  }
  return (name.empty() ? std::string("unknown") : name) + "-" + std::string(code);
}

std::string programs_directory() {
  const fs::path self = vora::platform::executable_path();
  return self.empty() ? std::string(".") : self.parent_path().string();
}

bool record_laid_out(const std::string &dir, const vora_cli::KitRecord &record) {
  std::error_code ec;
  for (const char *suffix : {"va.csv", ".bin", "rl.csv"}) {
    if (!fs::is_regular_file(dir + "/" + std::string(record.code) + suffix, ec))
      return false;
  }
  return true;
}

std::map<std::string, std::string> run_inputs(const std::string &directory,
                                              const vora_cli::KitRecord &record) {
  // Each program is summed once in a process.
  static std::mutex programs_mutex;
  static std::map<std::string, std::string> programs;
  const std::string code(record.code);
  std::map<std::string, std::string> inputs;
  for (const std::string &name : {code + "va.csv", code + ".bin", code + "rl.csv",
                                  std::string("veldcode.csv"), std::string("postcode.csv"),
                                  std::string("../veldcode.csv"), std::string("../postcode.csv")})
    inputs[name] = checksum_word(directory + "/" + name);
  {
    const std::lock_guard<std::mutex> lock(programs_mutex);
    auto [at, added] = programs.try_emplace(code);
    if (added)
      at->second =
          checksum_word(programs_directory() + "/" + code + vora::platform::executable_suffix());
    inputs["program"] = at->second;
  }
  return inputs;
}

bool last_run_still_holds(const std::string &directory, const vora_cli::KitRecord &record,
                          const std::string &source, const std::string &command, RunStamp &now) {
  now.source = source;
  now.command = command;
  now.inputs = run_inputs(directory, record);
  now.run = checksum_word(directory + "/" + std::string(record.code) + ".INF");
  RunStamp last;
  std::string text, problem;
  if (!file_facts(source, now.size, now.mtime_ns) || !file_checksum(source, now.checksum))
    return false;
  return read_small_file(directory + "/" + std::string(kStampName), text, problem) &&
         parse_stamp(text, last) && same_run(last, now);
}

bool write_run_stamp(const std::string &directory, RunStamp &whole, std::string &problem) {
  // The program is the first word of the command; its record gives the
  // inputs a stamp that lacks them holds.
  const vora_cli::KitRecord *record =
      vora_cli::find_kit_code(std::string_view(whole.command).substr(0, whole.command.find(' ')));
  if (whole.inputs.empty() && record != nullptr)
    whole.inputs = run_inputs(directory, *record);
  if (record != nullptr)
    whole.run = checksum_word(directory + "/" + std::string(record->code) + ".INF");
  return vora_cli::write_file_safely(directory + "/" + std::string(kStampName), stamp_text(whole),
                                     problem);
}

std::string why_no_run(const PoolResult &result) {
  return run_failure(result);
}

void remove_run_stamp(const std::string &directory) {
  ::unlink((directory + "/" + std::string(kStampName)).c_str());
}

} // namespace vora_batch

int batch_main(int argc, char **argv) {
  using namespace vora_batch;
  Options o;
  // The words after "--" are the programs' switches (those that start with
  // '-') and returns.
  const int options_end = vora_cli::double_dash_at(argc, argv);
  vora_cli::OptionReader reader(kBatch, options_end, argv, kOptions);
  while (const int code = reader.next()) {
    const std::string value = reader.value() != nullptr ? reader.value() : "";
    unsigned long n = 0;
    switch (code) {
    case kWork:
      if (value.empty())
        return reader.fail("--work needs a directory");
      o.work = value;
      break;
    case kJobs:
      if (!read_count(value.c_str(), n) || n == 0 || n > 1024)
        return reader.fail("--jobs needs a whole number from 1 to 1024, not '" + value + "'");
      o.jobs = static_cast<unsigned>(n);
      break;
    case kCountry: {
      const std::optional<unsigned> c = read_country(value);
      if (!c)
        return reader.fail("--country needs 1 to 4 (or the country's name), not '" + value + "'");
      o.country = *c;
      break;
    }
    case kCountries:
      o.countries_file = value;
      break;
    case kAll:
      o.all = true;
      break;
    case kQuiet:
      o.quiet = true;
      break;
    case kHtml:
      o.html = value;
      break;
    case kCsv:
      o.csv = value;
      break;
    case kJson:
      o.json = value;
      break;
    case kSpreadsheet:
      o.spreadsheet = true;
      break;
    case kXlsx:
      if (value.empty())
        return reader.fail("--xlsx needs a file");
      o.xlsx = value;
      break;
    default:
      break;
    }
  }
  if (reader.stopped())
    return reader.status();
  for (int k = 0; k < reader.operand_count(); ++k)
    o.inputs.emplace_back(reader.operand(k));
  for (int k = options_end + 1; k < argc; ++k) {
    if (argv[k][0] == '-')
      o.switches.emplace_back(argv[k]);
    else
      o.inputs.emplace_back(argv[k]);
  }
  if (o.country != 0 && !o.countries_file.empty())
    return reader.fail("--country and --countries: one or the other");
  if (o.inputs.empty())
    return reader.fail("no return or directory given");
  if (!o.xlsx.empty() && !vora_workbook::available())
    return reader.fail(std::string("--xlsx: ") + vora_workbook::kUnavailable);
  if (!o.countries_file.empty()) {
    std::string text, problem;
    if (!read_small_file(o.countries_file, text, problem)) {
      std::fprintf(stderr, "vora batch: %s\n", problem.c_str());
      return kStoppedStatus;
    }
    if (!parse_country_list(text, o.countries, problem)) {
      std::fprintf(stderr, "vora batch: %s: %s\n", o.countries_file.c_str(), problem.c_str());
      return kStoppedStatus;
    }
  }
  return batch(o);
}
