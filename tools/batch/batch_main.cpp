// batch_main.cpp - `vora batch`: from a folder of received returns to the
// index of their runs.
//
//   vora batch [--work DIR] [--jobs N] [--country K | --countries FILE]
//              [--all] [--quiet] [--html FILE] [--csv FILE] [--json FILE]
//              [-- SWITCHES...] RETURN_OR_DIR...
//
// Each return gets a working directory WORK/<institution>-<program>/ laid
// out as `vora init` lays one out, the return linked (or copied) into it,
// and a run of its program with -x, the country switch and the switches
// after "--".  A directory that holds a program's valid-entries file is a
// working directory and is run where it is; any other directory stands for
// the returns in it.  The runs go N at a time; a run whose return has not
// changed since its last run (size, time and checksum, and the same
// command) is not run again unless --all.  Then every run is read as
// `vora report` reads it, each gets a page WORK/<institution>-<program>.html,
// and the index WORK/index.html lists them all.
//
// Exit status: 0 every run clean, 1 some with errors, 2 some could not run
// or stopped early, or the batch was stopped, or a bad command line.
#include "batch_main.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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
#include "index_page.h"
#include "kit_commands.h"
#include "outputs.h"
#include "pool.h"
#include "records.h"
#include "return_look.h"
#include "run_files.h"
#include "safe_file.h"
#include "vora/ini.h"
#include "work_dirs.h"

namespace vora_batch {
namespace {

namespace fs = std::filesystem;
using vora_report::IndexRow;

constexpr int kErrorsStatus = 1;
constexpr int kStoppedStatus = 2;

constexpr vora_cli::Command kBatch = {
    "batch",
    "usage: vora batch [--work DIR] [--jobs N] [--country K | --countries FILE]\n"
    "                  [--all] [--quiet] [--html FILE] [--csv FILE] [--json FILE]\n"
    "                  [-- SWITCHES...] RETURN_OR_DIR...\n",
    "Validates many returns in one command and writes an index of the runs.\n"
    "Each return gets a working directory WORK/<institution>-<program>/ laid out\n"
    "as vora init does, the return linked (or copied) into it, the original never\n"
    "written, and a run of the program of its record (found as vora inspect finds\n"
    "it) with -x, the country switch and the SWITCHES after \"--\".  A directory\n"
    "that holds 81047va.csv or 81046va.csv is a working directory, run where it\n"
    "is; any other directory stands for the returns in it.\n"
    "\n"
    "  --work DIR        where the working directories and the pages go\n"
    "                    (default vora-batch)\n"
    "  --jobs N          runs at once (default: the usable processors); with\n"
    "                    more than one, each run has VORA_THREADS=1\n"
    "  --country K       -gK for every return: 1 England, 2 Scotland, 3 Wales,\n"
    "                    4 Northern Ireland\n"
    "  --countries FILE  a CSV of institution,country (1 to 4 or the name); a\n"
    "                    return of an institution not in it runs without -g and\n"
    "                    its row says so\n"
    "  --all             run every return, also those that have not changed\n"
    "                    since their last run (by size, time and checksum)\n"
    "  --quiet           no progress, and no table of the runs at the end\n"
    "  --html FILE       the index page (default WORK/index.html); the run pages\n"
    "                    stand beside it as <institution>-<program>.html\n"
    "  --csv FILE        the index as CSV, one row per run (\"-\": standard output)\n"
    "  --json FILE       the index as JSON\n"
    "\n"
    "Progress goes to standard error: on a terminal one line, redrawn (runs done\n"
    "of all, lines per second, failures, time left); otherwise a line per run.\n"
    "Ctrl-C ends the runs and writes no index.\n"
    "\n"
    "Exit status: 0 every run clean, 1 some with errors, 2 some could not run or\n"
    "stopped early (error limit, data structure error), the batch was stopped,\n"
    "or a bad command line.\n"};

enum { kWork = 1000, kJobs, kCountry, kCountries, kAll, kQuiet, kHtml, kCsv, kJson };
constexpr option kOptions[] = {{"work", required_argument, nullptr, kWork},
                               {"jobs", required_argument, nullptr, kJobs},
                               {"country", required_argument, nullptr, kCountry},
                               {"countries", required_argument, nullptr, kCountries},
                               {"all", no_argument, nullptr, kAll},
                               {"quiet", no_argument, nullptr, kQuiet},
                               {"html", required_argument, nullptr, kHtml},
                               {"csv", required_argument, nullptr, kCsv},
                               {"json", required_argument, nullptr, kJson},
                               {nullptr, 0, nullptr, 0}};

struct Options {
  std::string work = "vora-batch";
  unsigned jobs = 0;
  unsigned country = 0; // --country
  std::string countries_file;
  CountryList countries;
  bool all = false;
  bool quiet = false;
  std::string html, csv, json;
  std::vector<std::string> switches; // after "--"
  std::vector<std::string> inputs;
};

// One return of the batch and what became of it.
struct Job {
  std::string input;     // the return (or working directory) as found
  bool in_place = false; // a working directory run where it is
  std::string directory; // where the program runs
  std::string data_name; // the return's name there
  std::string page;      // the run's page, beside the index
  ReturnLook look;
  std::vector<std::string> words; // the program's path, the return, the switches
  std::vector<std::string> notes;
  std::string failure;     // why it cannot run; empty when it can
  RunStamp stamp;          // the return and command as run now
  bool up_to_date = false; // not run: unchanged since its last run
  bool ran = false;
  PoolResult result;
  IndexRow row;
};

// Where both returns of an institution ran in this batch, the crosscheck
// of the pair as a column of the index, in both rows.
void add_crosschecks(const std::vector<Job> &jobs, vora_report::Index &index) {
  std::map<std::string, std::pair<size_t, size_t>> pairs; // institution: person, contract row
  constexpr size_t kNone = static_cast<size_t>(-1);
  for (size_t k = 0; k < index.rows.size(); ++k) {
    const IndexRow &row = index.rows[k];
    if (!row.has_run || row.institution.empty())
      continue;
    auto [at, fresh] = pairs.try_emplace(row.institution, kNone, kNone);
    (row.program == "81046" ? at->second.first : at->second.second) = k;
  }
  bool any = false;
  for (const auto &[institution, rows] : pairs) {
    if (rows.first == kNone || rows.second == kNone)
      continue;
    vora_cross::PairCounts counts;
    std::string problem;
    const std::string cell =
        vora_cross::crosscheck_counts_for_directory_pair(
            jobs[rows.first].directory, jobs[rows.second].directory, counts, problem)
            ? vora_cross::pair_counts_words(counts)
            : "not made: " + problem;
    index.rows[rows.first].extra["crosscheck"] = cell;
    index.rows[rows.second].extra["crosscheck"] = cell;
    any = true;
  }
  if (any)
    index.extra_columns.push_back({"crosscheck", "Crosscheck", false});
}

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0)
      return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

// Calls fn(k) for k below n on up to width threads.
template <typename Fn> void parallel_for(size_t n, unsigned width, Fn fn) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t k; (k = next.fetch_add(1)) < n;)
      fn(k);
  };
  std::vector<std::thread> threads;
  const size_t count = std::min<size_t>(width, n);
  for (size_t t = 1; t < count; ++t)
    threads.emplace_back(worker);
  worker();
  for (std::thread &t : threads)
    t.join();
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
  for (size_t k = 0; k < words.size(); ++k)
    text += (k ? " " : "") +
            vora_cli::shown_bytes(k == 0 ? fs::path(words[k]).filename().string() : words[k]);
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
// not a working directory (its regular files, not hidden, by name).
void find_returns(const Options &o, std::vector<Job> &jobs) {
  for (const std::string &input : o.inputs) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
      Job job;
      job.input = input;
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
      if (job.data_name.empty())
        job.failure = "no return to run in " + input + ": no earlier run of " +
                      std::string(r.code) + " names one, and it holds more or fewer than one";
      jobs.push_back(std::move(job));
    }
    if (working)
      continue;
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(input, ec)) {
      const std::string name = e.path().filename().string();
      if (name.front() != '.' && e.is_regular_file(ec))
        names.push_back(e.path().string());
    }
    std::sort(names.begin(), names.end());
    for (std::string &name : names) {
      Job job;
      job.input = std::move(name);
      jobs.push_back(std::move(job));
    }
  }
}

// Looks at each return: its record, format and institution.
void look_at_returns(std::vector<Job> &jobs, unsigned width) {
  parallel_for(jobs.size(), width, [&](size_t k) {
    Job &job = jobs[k];
    if (!job.failure.empty())
      return;
    const std::string path = job.in_place ? job.directory + "/" + job.data_name : job.input;
    const vora_cli::KitRecord *known = job.look.record;
    std::string problem;
    if (!look_at_return(path, job.look, problem)) {
      job.failure = problem;
      return;
    }
    if (known != nullptr)
      job.look.record = known;
    if (job.look.lines == 0)
      job.failure = path + ": the file is empty";
    else if (job.look.record == nullptr)
      job.failure = path + ": no line has the RECID of a contract (81047) or person (81046) record";
  });
}

// Gives each return its working directory, page and command.
void plan_runs(const Options &o, const std::string &bin, std::vector<Job> &jobs) {
  std::map<std::string, std::string> taken; // directory name -> the return that has it
  std::set<std::string> pages;
  for (Job &job : jobs) {
    const std::string code = job.look.record ? std::string(job.look.record->code) : "";
    job.row.institution = job.look.record ? job.look.institution : "";
    job.row.program = code;
    if (!job.failure.empty())
      continue;
    const std::string name = working_directory_name(job.look.institution, code);
    if (!job.in_place) {
      const auto [at, added] = taken.try_emplace(name, job.input);
      if (!added) {
        job.failure = "another return of institution " +
                      vora_cli::shown_bytes(job.look.institution) + " for " + code +
                      " is in this batch (" + at->second + "): one of them is run";
        continue;
      }
      job.directory = o.work + "/" + name;
      job.data_name = fs::path(job.input).filename().string();
    }
    job.page = vora_report::run_page_name(job.look.institution, code, pages);
    job.words = {bin + "/" + code, job.data_name};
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
    if (::access(job.words.front().c_str(), X_OK) != 0)
      job.failure = "the program " + job.words.front() + " is not found beside vora";
  }
}

// Places the return in its working directory (work_dirs.h); the original
// is only read.
bool place_return(const Job &job, std::string &problem) {
  return vora_batch::place_return(job.input, job.directory, job.data_name, problem);
}

// Lays out a return's working directory, decides whether the return
// changed since its last run, and places it there when it did.
void prepare_run(const Options &o, Job &job) {
  if (!job.failure.empty())
    return;
  const std::string source = job.in_place ? job.directory + "/" + job.data_name : job.input;
  std::string problem;
  if (!job.in_place && !record_laid_out(job.directory, *job.look.record) &&
      !vora_cli::lay_out_record_directory(
          o.work, *job.look.record, fs::path(job.directory).filename().string(), false, problem)) {
    job.failure = problem;
    return;
  }
  job.stamp.source = source;
  job.stamp.command = join_shown(job.words);
  if (!o.all && last_run_still_holds(job.directory, *job.look.record, job.stamp.source,
                                     job.stamp.command, job.stamp)) {
    job.up_to_date = true;
    return;
  }
  if (!file_facts(source, job.stamp.size, job.stamp.mtime_ns) ||
      !file_checksum(source, job.stamp.checksum)) {
    job.failure = source + ": cannot be read";
    return;
  }
  // A run that is stopped half way leaves no stamp, so the next batch runs
  // it again.
  remove_run_stamp(job.directory);
  if (!job.in_place && !place_return(job, problem))
    job.failure = problem;
}

// The progress of the pool, on standard error.
class Progress {
public:
  Progress(size_t total, unsigned long lines, bool quiet)
      : total_(total), lines_total_(lines), quiet_(quiet), terminal_(::isatty(2) != 0),
        start_(std::chrono::steady_clock::now()) {}

  // A return that will not run after all (from any thread).
  void skip(const Job &job) {
    total_ -= 1;
    lines_total_ -= job.look.lines;
  }

  void finished(const Job &job, const std::string &label) {
    ++done_;
    lines_done_ += job.look.lines;
    failed_ += job.result.started && (job.result.status == 0 || job.result.status == 1) ? 0 : 1;
    if (quiet_)
      return;
    if (terminal_) {
      draw(false);
      return;
    }
    std::fprintf(stderr, "vora batch: [%zu/%zu] %s %s: %s (%.1f s)\n", done_, total_.load(),
                 vora_cli::shown_bytes(job.row.institution).c_str(), job.row.program.c_str(),
                 label.c_str(), job.result.seconds);
  }
  void tick() {
    if (!quiet_ && terminal_)
      draw(false);
  }
  void end() {
    if (!quiet_ && terminal_ && total_.load() > 0)
      draw(true);
  }

private:
  void draw(bool last) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(lines_done_) / seconds : 0;
    char left[32] = "";
    if (last) {
      std::snprintf(left, sizeof left, "%.1f s in all", seconds);
    } else if (const unsigned long all = lines_total_.load(); rate > 0 && all >= lines_done_) {
      const auto s = static_cast<unsigned long>(static_cast<double>(all - lines_done_) / rate);
      std::snprintf(left, sizeof left, "%lu:%02lu left", s / 60, s % 60);
    } else {
      std::snprintf(left, sizeof left, "time left not known yet");
    }
    std::fprintf(stderr, "\r\033[Kvora batch: %zu of %zu runs, %s lines/s, %zu failed, %s%s", done_,
                 total_.load(),
                 vora_cli::with_commas(static_cast<unsigned long long>(rate)).c_str(), failed_,
                 left, last ? "\n" : "");
    std::fflush(stderr);
  }

  std::atomic<size_t> total_;
  std::atomic<unsigned long> lines_total_;
  bool quiet_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  size_t done_ = 0;
  size_t failed_ = 0;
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
           strsignal(r.signal) + ")";
  if (r.status == 0 || r.status == 1)
    return {};
  std::string text = "the program stopped with status " + std::to_string(r.status);
  const std::string said = last_words(r.output);
  return said.empty() ? text : text + ": " + said;
}

// Reads a run as `vora report` does, writes its page, and makes its row.
void read_run(const std::string &index_dir, Job &job) {
  {
    if (vora_batch::stop_requested())
      return;
    const std::string institution = job.row.institution, program = job.row.program;
    std::string failure = job.failure;
    if (failure.empty() && job.ran)
      failure = run_failure(job.result);
    if (failure.empty()) {
      vora_report::RunModel model;
      vora_report::AnalyseOptions analyse;
      analyse.program = program;
      analyse.command_words = job.words; // what a stopped run's information file lacks
      std::string problem;
      const std::string page_path = index_dir + job.page;
      std::error_code ec;
      analyse.want_records = job.ran || !fs::exists(page_path, ec);
      if (vora_report::analyse_run(job.directory, analyse, model, problem)) {
        job.row = vora_report::index_row_of(model);
        // A run stopped by a data structure error records no command line:
        // what the batch knows of the return stands in for it.
        if (job.row.institution.empty())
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
      } else {
        failure = problem;
      }
    }
    if (!failure.empty()) {
      job.row = vora_report::index_row_without_run(
          job.directory.empty() ? job.input : job.directory, "not-run", failure);
      job.row.institution = institution;
      job.row.program = program;
      job.row.lines = job.look.lines;
    }
    if (job.row.data_file.empty())
      job.row.data_file = job.input;
    if (job.row.record.empty() && job.look.record != nullptr)
      job.row.record = std::string(job.look.record->kind);
    // What inspect finds that stops a run, and the command that repairs it,
    // for a return whose run met a data structure error.
    if (job.row.outcome == "structure-error" || job.row.outcome == "structure-errors") {
      std::vector<std::string> findings;
      std::string fix, problem;
      if (inspect_findings(job.in_place ? job.directory + "/" + job.data_name : job.input, findings,
                           fix, problem)) {
        for (const std::string &f : findings)
          job.row.notes.push_back("inspect: " + f);
        if (!fix.empty())
          job.row.notes.push_back("fix: " + fix);
      }
    }
    job.row.notes.insert(job.row.notes.end(), job.notes.begin(), job.notes.end());
    if (!job.row.has_run)
      return;
    if (job.up_to_date)
      job.row.notes.push_back("not run again: the return has not changed since its last run");
  }
}

// Threads that read the runs as they end, beside the runs still going.
class Readers {
public:
  Readers(const std::string &index_dir, std::vector<Job> &jobs, unsigned width)
      : index_dir_(index_dir), jobs_(jobs) {
    for (unsigned t = 0; t < width; ++t)
      threads_.emplace_back([this] { work(); });
  }
  ~Readers() { finish(); }
  // Job k is ready to be read.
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
    }
  }

  const std::string &index_dir_;
  std::vector<Job> &jobs_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<size_t> queue_;
  bool closing_ = false;
};

// The label of a finished run for the progress lines.
std::string result_label(const Job &job) {
  const std::string failure = run_failure(job.result);
  if (!failure.empty())
    return "could not run: " + failure;
  return job.result.status == 1 ? "no error found" : "errors found";
}

int batch(Options &o) {
  if (o.jobs == 0)
    o.jobs = usable_processors();
  if (o.html.empty())
    o.html = o.work + "/index.html";
  const std::string index_dir = fs::path(o.html).parent_path().string();
  const std::string page_dir = index_dir.empty() ? std::string() : index_dir + "/";
  catch_stop_signals();

  std::vector<Job> jobs;
  find_returns(o, jobs);
  if (jobs.empty()) {
    std::fprintf(stderr, "vora batch: no return found in %s\n", o.inputs.front().c_str());
    return kStoppedStatus;
  }
  std::string problem;
  {
    // No output is written over a received return.
    std::vector<vora_cli::FileRole> outputs, inputs;
    for (const auto &[path, what] :
         {std::pair{&o.html, "the --html page"}, std::pair{&o.csv, "the --csv file"},
          std::pair{&o.json, "the --json file"}})
      outputs.push_back({*path == "-" ? std::string() : *path, what});
    for (const Job &job : jobs)
      inputs.push_back(
          {job.in_place ? job.directory + "/" + job.data_name : job.input, "a received return"});
    if (!vora_cli::refuse_outputs_over_inputs(outputs, inputs, problem)) {
      std::fprintf(stderr, "vora batch: %s\n", problem.c_str());
      return kStoppedStatus;
    }
  }
  std::error_code ec;
  fs::create_directories(o.work, ec);
  if (!index_dir.empty())
    fs::create_directories(index_dir, ec);
  const unsigned width = o.jobs;
  look_at_returns(jobs, width);
  plan_runs(o, programs_directory(), jobs);
  // The shared lists once, before the record directories go up side by side.
  bool any_fresh = false;
  for (const Job &job : jobs)
    any_fresh = any_fresh || (job.failure.empty() && !job.in_place);
  if (std::string fault; any_fresh && !vora_cli::lay_out_record_directory(
                                          o.work, vora_cli::kit_record(vora_cli::KitKind::contract),
                                          "", true, fault)) {
    // No return can run without the kit: each is a row that says so.
    for (Job &job : jobs) {
      if (job.failure.empty() && !job.in_place)
        job.failure = fault;
    }
  }
  std::vector<PoolJob> pool_jobs(jobs.size());
  size_t runnable = 0;
  unsigned long lines = 0;
  for (size_t k = 0; k < jobs.size(); ++k) {
    pool_jobs[k] = {jobs[k].directory, jobs[k].words};
    if (jobs[k].failure.empty()) {
      ++runnable;
      lines += jobs[k].look.lines;
    }
  }
  Progress progress(runnable, lines, o.quiet);
  // The runs are read as they end, beside the runs still going, and the
  // returns are made ready beside them too: each run starts as soon as its
  // directory is.
  Readers readers(page_dir, jobs, width);
  std::mutex ready_mutex;
  std::deque<size_t> ready;
  std::atomic<size_t> prepared{0};
  std::atomic<size_t> next{0};
  std::vector<std::thread> preparers;
  for (unsigned t = 0; t < std::min<size_t>(width, jobs.size()); ++t)
    preparers.emplace_back([&] {
      for (size_t k; (k = next.fetch_add(1)) < jobs.size();) {
        Job &job = jobs[k];
        const bool planned = job.failure.empty();
        if (!stop_requested())
          prepare_run(o, job);
        if (planned && (job.up_to_date || !job.failure.empty() || stop_requested()))
          progress.skip(job);
        if (job.failure.empty() && !job.up_to_date && !stop_requested()) {
          const std::lock_guard<std::mutex> lock(ready_mutex);
          ready.push_back(k);
        } else {
          readers.push(k);
        }
        ++prepared;
        wake_pool();
      }
    });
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
      [&] { return prepared.load() == jobs.size(); }, results,
      [&](size_t k) {
        Job &job = jobs[k];
        job.ran = true;
        job.result = results[k];
        if (run_failure(job.result).empty()) {
          std::string problem;
          if (!write_run_stamp(job.directory, job.stamp, problem))
            job.notes.push_back("no stamp: " + problem);
        }
        progress.finished(job, result_label(job));
        readers.push(k);
      },
      [&] { progress.tick(); });
  for (std::thread &t : preparers)
    t.join();
  progress.end();
  if (!finished) {
    readers.finish();
    std::fprintf(stderr, "vora batch: stopped: the runs under way were ended; no index written\n");
    return kStoppedStatus;
  }

  readers.finish();
  if (stop_requested()) {
    std::fprintf(stderr, "vora batch: stopped; no index written\n");
    return kStoppedStatus;
  }
  vora_report::Index index;
  index.title =
      "vora batch: " + std::to_string(jobs.size()) + (jobs.size() == 1 ? " return" : " returns");
  int status = 0;
  for (Job &job : jobs) {
    const IndexRow &row = job.row;
    if (!row.has_run || row.stopped_early)
      status = kStoppedStatus;
    else if (row.errors > 0 && status == 0)
      status = kErrorsStatus;
    index.rows.push_back(std::move(job.row));
  }
  add_crosschecks(jobs, index);
  // The table on standard output, unless a view of the index goes there.
  const bool to_stdout = o.csv == "-" || o.json == "-";
  if (!o.quiet && !to_stdout) {
    vora_report::write_index_console(stdout, index);
    std::fflush(stdout);
  }
  if (!vora_report::write_index_html(o.html, index, problem) ||
      (!o.csv.empty() && !vora_report::write_index_csv(o.csv, index, problem)) ||
      (!o.json.empty() && !vora_report::write_index_json(o.json, index, problem))) {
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
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

bool record_laid_out(const std::string &dir, const vora_cli::KitRecord &record) {
  std::error_code ec;
  for (const char *suffix : {"va.csv", ".bin", "rl.csv"}) {
    if (!fs::is_regular_file(dir + "/" + std::string(record.code) + suffix, ec))
      return false;
  }
  return true;
}

bool place_return(const std::string &input, const std::string &directory,
                  const std::string &data_name, std::string &problem) {
  const std::string target = directory + "/" + data_name;
  const std::string temp = directory + "/.vora-batch-link-" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  if (::link(input.c_str(), temp.c_str()) == 0) {
    // A rename onto another link of the same file leaves both: the temporary
    // name goes either way.
    const bool renamed = ::rename(temp.c_str(), target.c_str()) == 0;
    ::unlink(temp.c_str());
    if (renamed)
      return true;
  }
  std::string text;
  if (!read_small_file(input, text, problem))
    return false;
  return vora_cli::write_file_safely(target, text, problem);
}

bool last_run_still_holds(const std::string &directory, const vora_cli::KitRecord &record,
                          const std::string &source, const std::string &command, RunStamp &now) {
  RunStamp last;
  std::string text, problem;
  std::error_code ec;
  const bool had_run = fs::exists(directory + "/" + std::string(record.code) + ".INF", ec);
  return had_run && read_small_file(directory + "/" + std::string(kStampName), text, problem) &&
         parse_stamp(text, last) && last.source == source && last.command == command &&
         unchanged_since(last, source, now);
}

bool write_run_stamp(const std::string &directory, const RunStamp &stamp, std::string &problem) {
  return vora_cli::write_file_safely(directory + "/" + std::string(kStampName), stamp_text(stamp),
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
  int options_end = argc;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--") == 0) {
      options_end = k;
      break;
    }
  }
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
