// country_trial.cpp - a sample of the return validated under each country
// setting in a temporary directory.  See country_trial.h.
#include "country_trial.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "analyse.h"
#include "cli.h"
#include "data_file.h"
#include "numbers.h"
#include "report_reader.h"
#include "safe_file.h"
#include "vora/platform.h"

namespace vora_report {

namespace {

namespace fs = std::filesystem;

// Rules that break on at least this share of the records are tried.
constexpr unsigned long kTrialShare = 5; // per cent
// A list file copied into the trial is read whole up to this size.
constexpr size_t kLargestList = size_t{64} << 20;

// The settings tried: no country switch, then -g1 to -g4.
constexpr std::array<int, 5> kSettings = {0, 1, 2, 3, 4};

// The error rules that break on a tenth of the records or more.
std::vector<int> rules_to_try(const RunModel &model) {
  const unsigned long base = model.record_base();
  std::vector<int> rules;
  for (const RuleModel &r : model.rules) {
    if (r.severity >= 10 && r.records >= 3 && 100 * r.records >= kTrialShare * base)
      rules.push_back(r.rule);
  }
  return rules;
}

// The switch of a setting: "-g3", or "" for none.
std::string switch_of(int country) {
  return country == 0 ? std::string() : "-g" + std::to_string(country);
}

// The setting in words: "with -g3 (Wales)", "without a country switch".
std::string setting_words(int country) {
  if (country == 0)
    return "without a country switch";
  const std::string words = country_words(country); // "Wales, -g3"
  return "with " + switch_of(country) + " (" + words.substr(0, words.find(',')) + ")";
}

// The run's switches that decide which rules are reported, for a trial:
// the format, -y, the fields and rules left out, the warning level and the
// pool size; the country, the outputs, the limits and the layout are the
// trial's own.
std::vector<std::string> kept_switches(const RunModel &model) {
  std::vector<std::string> out;
  for (size_t k = 1; k < model.run.words.size(); ++k) {
    const std::string &w = model.run.words[k];
    if (w.size() >= 2 && w[0] == '-' && std::string_view("tyinjwa").find(w[1]) != std::string::npos)
      out.push_back(w);
  }
  return out;
}

// Reads a small file whole; false when it is not a regular file or cannot
// be read.
bool read_whole(const std::string &path, std::string &out) {
  std::string why;
  if (!vora_cli::is_regular_input(path, why))
    return false;
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (in == nullptr)
    return false;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0 && out.size() <= kLargestList)
    out.append(buffer, n);
  const bool ok = std::ferror(in) == 0 && out.size() <= kLargestList;
  std::fclose(in);
  return ok;
}

// Copies the file from into the trial directory as name.
bool copy_in(const std::string &from, const std::string &trial, const std::string &name) {
  std::string bytes, problem;
  return read_whole(from, bytes) && vora_cli::write_file_safely(trial + "/" + name, bytes, problem);
}

// Where the run found a shared list: the working directory, else ../, else
// the -p directory.
std::string shared_list(const RunModel &model, const std::string &name) {
  std::string why;
  for (const std::string &at :
       {in_directory(model.directory, name), in_directory(model.directory, "../" + name)}) {
    if (vora_cli::is_regular_input(at, why))
      return at;
  }
  for (size_t k = 1; k < model.run.words.size(); ++k) {
    const std::string &w = model.run.words[k];
    if (w.size() > 2 && w[0] == '-' && w[1] == 'p') {
      const std::string prefix = w.substr(2);
      return prefix.front() == '/' ? prefix + name : in_directory(model.directory, prefix + name);
    }
  }
  return {};
}

// The program of the run beside the running vora, or "".
std::string program_path(const RunModel &model) {
  const fs::path self = vora::platform::executable_path();
  if (self.empty())
    return {};
  const std::string path =
      (self.parent_path() / (model.code + vora::platform::executable_suffix())).string();
  return vora::platform::can_run(path.c_str()) ? path : std::string();
}

// A temporary directory that is removed with its files at the end of the
// scope.
struct TrialDirectory {
  std::string path;
  TrialDirectory() {
    std::string pattern = vora::platform::temporary_directory() + "/vora-country-trial-XXXXXX";
    if (vora::platform::make_temp_directory(pattern))
      path = pattern;
  }
  ~TrialDirectory() {
    if (path.empty())
      return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TrialDirectory(const TrialDirectory &) = delete;
  TrialDirectory &operator=(const TrialDirectory &) = delete;
};

// Lays out one directory a setting under dir: the lists and the sample.
bool lay_out(const RunModel &model, const std::string &dir, const std::string &sample) {
  if (!vora::platform::make_directory(dir.c_str(), 0700))
    return false;
  const std::string va = model.code + "va.csv";
  std::string problem;
  if (!copy_in(in_directory(model.directory, va), dir, va))
    return false;
  for (const char *name : {"veldcode.csv", "postcode.csv"}) {
    const std::string from = shared_list(model, name);
    if (from.empty() || !copy_in(from, dir, name))
      return false;
  }
  return vora_cli::write_file_safely(dir + "/sample.txt", sample, problem);
}

// Starts the program in dir on the sample under a setting, its outputs
// to the null device; false when it cannot.
bool start(const std::string &program, const std::string &dir,
           const std::vector<std::string> &words, vora::platform::Child &child) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), words.begin(), words.end());
  // One thread: a sample is small, and the runs go side by side.
  std::vector<std::string> env;
  for (std::string &e : vora::platform::environment()) {
    if (e.rfind("VORA_", 0) != 0)
      env.push_back(std::move(e));
  }
  env.emplace_back("VORA_THREADS=1");
  return vora::platform::start_quiet_child(argv, dir, env, child);
}

// The errors of a trial's report: per rule, and in all.
struct TrialCount {
  bool ok = false;
  std::map<int, unsigned long> by_rule;
  unsigned long errors = 0;
};

TrialCount count_errors(const RunModel &model, const std::string &dir) {
  TrialCount count;
  std::string text;
  if (!read_whole(dir + "/" + model.code + ".err", text))
    return count;
  ReportFormat format;
  format.record = model.record;
  format.source = LayoutSource::recorded;
  ReportReader reader;
  count.ok = reader.read_text(
      text, format,
      [&](const ErrorLine &e) {
        if (e.rule == 0 || e.severity < 10)
          return;
        ++count.by_rule[e.rule];
        ++count.errors;
      },
      nullptr);
  return count;
}

// The sample: every line when the return is small, else lines spread
// evenly over it, each with its line end.
bool make_sample(const RunModel &model, std::string &sample, unsigned long &records) {
  const unsigned long lines = model.line_offsets.size() - 1;
  const unsigned long step = (lines + kTrialRecords - 1) / kTrialRecords;
  std::vector<unsigned long> picked;
  for (unsigned long line = 1; line <= lines; line += step)
    picked.push_back(line);
  records = picked.size();
  return read_lines(model.data_full_path, model.line_offsets, picked,
                    [&](unsigned long, std::string_view text) {
                      sample.append(text);
                      sample += '\n';
                    });
}

// The run's command line with the country switch of setting in place of
// the run's.
std::string command_under(const RunModel &model, int country) {
  std::vector<std::string> words;
  bool placed = false;
  for (size_t k = 0; k < model.run.words.size(); ++k) {
    const std::string &w = model.run.words[k];
    const bool is_country = k > 0 && w.size() >= 2 && w[0] == '-' && (w[1] == 'g' || w[1] == 'l');
    if (!is_country) {
      words.push_back(k == 0 ? model.code : w);
      continue;
    }
    if (!placed && country != 0)
      words.push_back(switch_of(country));
    placed = true;
  }
  if (!placed && country != 0)
    words.push_back(switch_of(country));
  return vora_cli::shell_command(words);
}

} // namespace

bool wants_country_trial(const RunModel &model) {
  return model.has_counts && model.record_view && model.has_command_line && !model.run.country6 &&
         model.run.country >= 0 && model.run.country <= 4 && model.line_offsets.size() > 1 &&
         model.outcome != Outcome::structure_errors && !rules_to_try(model).empty();
}

void try_countries(RunModel &model) {
  const std::vector<int> rules = rules_to_try(model);
  const std::string program = program_path(model);
  TrialDirectory trial;
  std::string sample;
  unsigned long sampled = 0;
  if (program.empty() || trial.path.empty() || !make_sample(model, sample, sampled))
    return;
  std::vector<std::string> words = {"sample.txt", "-q", "-e0"};
  const std::vector<std::string> kept = kept_switches(model);
  words.insert(words.end(), kept.begin(), kept.end());

  // All settings side by side, each in a directory of its own.
  std::array<vora::platform::Child, kSettings.size()> runs{};
  std::array<bool, kSettings.size()> started{};
  for (size_t k = 0; k < kSettings.size(); ++k) {
    const std::string dir = trial.path + "/" + std::to_string(kSettings[k]);
    std::vector<std::string> line = words;
    if (kSettings[k] != 0)
      line.push_back(switch_of(kSettings[k]));
    started[k] = lay_out(model, dir, sample) && start(program, dir, line, runs[k]);
  }
  std::array<TrialCount, kSettings.size()> counts;
  bool all = true;
  for (size_t k = 0; k < kSettings.size(); ++k) {
    int status = -1, signal = 0;
    if (started[k])
      vora::platform::wait_child(runs[k], status, signal);
    const bool ran = started[k] && signal == 0 && (status == 0 || status == 1);
    if (ran)
      counts[k] = count_errors(model, trial.path + "/" + std::to_string(kSettings[k]));
    all = all && counts[k].ok;
  }
  if (!all)
    return;

  // The errors of the rules tried under each setting; the run's own and the
  // fewest.
  const auto of_rules = [&](const TrialCount &c) {
    unsigned long n = 0;
    for (const int r : rules)
      n += c.by_rule.count(r) != 0 ? c.by_rule.at(r) : 0;
    return n;
  };
  const size_t own = static_cast<size_t>(model.run.country);
  size_t best = own;
  for (size_t k = 0; k < kSettings.size(); ++k) {
    if (of_rules(counts[k]) < of_rules(counts[best]) ||
        (of_rules(counts[k]) == of_rules(counts[best]) && counts[k].errors < counts[best].errors))
      best = k;
  }
  // Another setting counts only when it removes most of those errors and
  // adds none elsewhere.
  if (best == own || 2 * of_rules(counts[best]) > of_rules(counts[own]) ||
      counts[best].errors > counts[own].errors)
    return;
  // Every setting as good as the best one is named, a country first.
  std::vector<size_t> equal;
  for (size_t k = kSettings.size(); k-- > 0;) {
    if (k != own && of_rules(counts[k]) == of_rules(counts[best]) &&
        counts[k].errors == counts[best].errors)
      equal.push_back(k);
  }
  std::reverse(equal.begin(), equal.end());
  std::stable_partition(equal.begin(), equal.end(), [](size_t k) { return kSettings[k] != 0; });
  best = equal.front();
  Hint hint;
  hint.kind = "country-trial";
  std::string gone;
  std::vector<int> named;
  for (const int r : rules) {
    const unsigned long b = counts[own].by_rule.count(r) ? counts[own].by_rule.at(r) : 0;
    const unsigned long a = counts[best].by_rule.count(r) ? counts[best].by_rule.at(r) : 0;
    if (a >= b)
      continue;
    named.push_back(r);
    hint.fields.push_back(model.find_rule(r) != nullptr ? model.find_rule(r)->field : "");
    const bool first = gone.empty();
    gone += (first ? "" : "; ") + thousands(a) + (first ? " errors of rule " : " of rule ") +
            std::to_string(r) + " (" + thousands(b) + " as run" +
            (first ? ", " + setting_words(kSettings[own]) : std::string()) + ")";
  }
  if (named.empty())
    return;
  hint.rules = named;
  std::string settings;
  for (size_t k = 0; k < equal.size(); ++k) {
    if (k > 0)
      settings += k + 1 == equal.size() ? " or " : ", ";
    settings += setting_words(kSettings[equal[k]]);
  }
  const std::string sample_words =
      sampled == model.record_base() ? "The return (" + counted(sampled, "record", "records") + ")"
                                     : "A sample of " + thousands(sampled) + " of the " +
                                           thousands(model.record_base()) + " records";
  hint.message = sample_words +
                 " validated under each country switch in a directory of its own: " + settings +
                 ": " + gone + ". Check which is your institution's country.";
  hint.command = command_under(model, kSettings[best]);
  // The trial's evidence takes the place of the guess from the messages.
  model.hints.erase(std::remove_if(model.hints.begin(), model.hints.end(),
                                   [](const Hint &h) { return h.kind == "country-switch"; }),
                    model.hints.end());
  model.hints.push_back(std::move(hint));
}

} // namespace vora_report
