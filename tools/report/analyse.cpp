// analyse.cpp - one working directory after a run, read into a RunModel:
// which program ran, what its information file records, what its error
// report holds, whether the data file is still the one it read, and what
// the outcome was.
#include "analyse.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

#include "country_trial.h"
#include "data_file.h"
#include "diagnosis.h"
#include "explain.h"
#include "numbers.h"
#include "progress.h"
#include "records.h"
#include "run_files.h"
#include "safe_file.h"
#include "structure.h"
#include "vora/platform.h"

namespace vora_report {

namespace {

// Whether anything stands at path (a link to nothing does not).
bool fs_exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

} // namespace

namespace {

// Follows links and accepts regular files only, so a directory named like an information file is
// not taken for one. mtime is written only when the answer is true.
bool file_exists(const std::string &path, time_t *mtime = nullptr) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  if (mtime != nullptr)
    *mtime = st.st_mtime;
  return true;
}

// The name with the third character made "1", as -g6 names the files.
std::string country6_name(const std::string &name) {
  // For example 81047.INF becomes 81147.INF. The name must have at least three characters, which
  // is not checked here.
  std::string out = name;
  out[2] = '1';
  return out;
}

// The part after the last slash: /opt/81047 gives 81047, a path without a slash comes back whole,
// and one that ends in a slash gives an empty string.
std::string base_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Finds the information file: the program's (with or without -g6), the
// newest when both programs ran in the directory and none was asked for.
bool find_program(const std::string &dir, const AnalyseOptions &options, RunModel &model,
                  std::string &problem) {
  struct Found {
    const vora_cli::KitRecord *program;
    std::string inf;
    time_t mtime;
  };
  // Candidates in table order, the plain name before the -g6 name of each program, so one
  // directory can yield several of them.
  std::vector<Found> found;
  for (const vora_cli::KitRecord &p : vora_cli::kKitRecords) {
    if (!options.program.empty() && options.program != p.code)
      continue;
    for (const std::string &inf :
         {std::string(p.code) + ".INF", country6_name(std::string(p.code) + ".INF")}) {
      // Stays 0 unless file_exists succeeds, and then holds the time by which the newest file is
      // chosen below.
      time_t mtime = 0;
      if (file_exists(in_directory(dir, inf), &mtime))
        found.push_back({&p, inf, mtime});
    }
  }
  if (found.empty()) {
    if (!options.program.empty())
      problem = "no information file " + options.program + ".INF in " + dir + ": run " +
                options.program + " there first";
    else
      problem = "no information file (81047.INF or 81046.INF) in " + dir +
                ": run 81047 or 81046 there first";
    return false;
  }
  // The comparison is strict, so of two files with the same time the one found first is kept: the
  // earlier program in the table, or the plain name before the -g6 name.
  size_t pick = 0;
  for (size_t k = 1; k < found.size(); ++k) {
    if (found[k].mtime > found[pick].mtime)
      pick = k;
  }
  // A choice made between several files is reported in the notes, with the files passed over, so
  // that a reader of the wrong run can see why.
  if (found.size() > 1) {
    std::string others;
    for (size_t k = 0; k < found.size(); ++k) {
      if (k != pick)
        others += (others.empty() ? "" : ", ") + found[k].inf;
    }
    model.notes.push_back("reading " + found[pick].inf + ", the newest; " + others +
                          " also in the directory (--program chooses)");
  }
  const vora_cli::KitRecord &p = *found[pick].program;
  model.code = p.code;
  model.record_name = p.kind;
  model.record = &p.rule_set();
  model.inf_file = found[pick].inf;
  // From here on the third character of the information file's name stands for a -g6 run;
  // analyse_run later checks it against the recorded switches.
  const bool country6 = model.inf_file[2] == '1';
  model.err_file = std::string(p.code) + ".err";
  if (country6)
    model.err_file = country6_name(model.err_file);
  // The rule list keeps the plain name even for a -g6 run: with 81147.INF the report is 81147.err
  // but the list is still 81047rl.csv.
  model.rule_list_file = std::string(p.code) + "rl.csv";
  return true;
}

void read_information(const vora::SettingsFile &inf, const std::vector<std::string> &known,
                      RunModel &model) {
  // A key that is missing gives no value, which is kept apart from a recorded count of 0.
  auto count = [&](const char *key) -> std::optional<unsigned long> {
    if (const std::string *v = inf.find("Main", key))
      return read_count(*v);
    return std::nullopt;
  };
  const auto records = count("NumberOfRecords");
  const auto errors = count("NumberOfErrors");
  const auto warnings = count("NumberOfWarnings");
  // All three counts are needed. decide_outcome takes their absence as a run that did not end
  // normally, so a partial set must not pass for a full one.
  model.has_counts = records && errors && warnings;
  if (model.has_counts) {
    model.records = *records;
    model.errors = *errors;
    model.warnings = *warnings;
  }
  // A checksum of 256 or more is left unset, and check_data_file then treats the run as having
  // none.
  if (const auto c = count("Checksum"); c && *c < 256)
    model.checksum = static_cast<unsigned>(*c);
  if (const std::string *flag = inf.find("Flags", "DataStructureError"))
    model.structure_flag = *flag;
  // The words recorded in the information file win; the caller's words fill in only when nothing
  // is recorded. command_source tells which of the two was used, and is empty when there are none.
  std::vector<std::string> words = recorded_words(inf);
  model.command_source = words.empty() ? "" : "information file";
  if (words.empty() && !known.empty()) {
    words = known;
    model.command_source = "caller";
  }
  model.has_command_line = !words.empty();
  // Called even without words, so that model.run is filled in either case; analyse_run then
  // replaces its layout and data file name with what the report shows.
  model.run = interpret_command_line(words, model.record->profile->field_count);
}

// The rules of the rule list in its order, each with its field's number.
void load_rules(const std::string &dir, RunModel &model) {
  std::vector<RuleListEntry> entries;
  // A missing rule list is only a note. The rules that occur are then added to the model as the
  // report is read, with their number, field and severity but no text.
  if (!read_rule_list(in_directory(dir, model.rule_list_file), entries)) {
    model.notes.push_back("no rule list " + model.rule_list_file +
                          " in the directory: rules are shown without messages");
    return;
  }
  const vora::RecordSet &record = *model.record;
  for (const RuleListEntry &e : entries) {
    RuleModel r;
    r.rule = e.rule;
    r.field = e.field;
    // Compares the field's name with the layout, whose index counts from 0 while field_no counts
    // from 1. A name that is not in the layout leaves field_no at its default.
    for (int i = 0; i < record.profile->field_count; ++i) {
      if (e.field == record.layout[i].name)
        r.field_no = i + 1;
    }
    r.severity = e.severity;
    r.short_text = e.short_text;
    r.long_text = e.long_text;
    // Tells a rule of the list from one that analyse_run adds because the report names it.
    r.listed = true;
    model.rules.push_back(std::move(r));
  }
}

// Severity 10 and above is an error; analyse_run counts 1 to 9 as warnings. A report row with rule
// 0 is neither.
bool is_error(const ErrorLine &e) {
  return e.rule != 0 && e.severity >= 10;
}

std::string plural(unsigned long n, const char *one, const char *many) {
  return counted(n, one, many);
}

// The outcome of the run, from the counts, the report and the data file.
void decide_outcome(RunModel &model) {
  // Only a run without counts was stopped by its structure errors. When the counts are there the
  // run went on past them, and that case is handled further down.
  const bool stopped_by_structure =
      !model.has_counts && (model.structure_count > 0 || !model.structure_flag.empty());
  if (stopped_by_structure) {
    model.outcome = Outcome::structure_errors;
    // The report may hold no structure line while the information file's flag is set, so last can
    // be null and the text then names no line.
    const StructureError *last = model.structure.empty() ? nullptr : &model.structure.back();
    if (last != nullptr) {
      model.stopped_at_line = last->line;
      model.validated_lines = last->line - 1;
    }
    model.outcome_text =
        last != nullptr ? "stopped by a data structure error at line " + thousands(last->line) +
                              ": " + last->text + " (the rest of the file was not validated)"
                        : "stopped by a data structure error (the rest of the file was not "
                          "validated)";
    return;
  }
  // Without counts and without a sign of a structure error there is nothing to compare the report
  // with, so the checks below are skipped.
  if (!model.has_counts) {
    model.outcome = Outcome::incomplete;
    model.outcome_text =
        "incomplete: the information file has no counts (the run was interrupted or failed)";
    return;
  }
  // Every error is counted; a report line is written for it unless the
  // warning level hides it (-w above its level; with -h, at its level).
  const ReportLayout &l = model.run.layout;
  // At warning level 10 the standard layout still shows errors of level 10, but the database
  // layout hides them. In the second case the report may hold fewer errors than were counted, so
  // the test below asks only that it holds no more.
  const bool all_errors_shown =
      l.verbose || (l.database ? l.warning_level < 10 : l.warning_level <= 10);
  const bool errors_agree =
      all_errors_shown ? model.error_lines == model.errors : model.error_lines <= model.errors;
  // The test depends on the layout: the database layout may show fewer warnings than were counted,
  // the verbose one may show more, and the others must agree exactly.
  const bool warnings_agree = l.database && !l.verbose ? model.warning_lines <= model.warnings
                              : l.verbose              ? model.warning_lines >= model.warnings
                                                       : model.warning_lines == model.warnings;
  // A report that names a line beyond the recorded number of records cannot belong to this
  // information file, even when the error and warning counts agree.
  if (!errors_agree || !warnings_agree || model.last_line > model.records) {
    model.outcome = Outcome::incomplete;
    model.outcome_text =
        "incomplete: " + model.err_file + " holds " + plural(model.error_lines, "error", "errors") +
        " and " + plural(model.warning_lines, "warning", "warnings") + ", " + model.inf_file +
        " counts " + thousands(model.errors) + " and " + thousands(model.warnings) +
        " (the report is cut short or from another run)";
    return;
  }
  const unsigned long limit = model.run.error_limit;
  // A limit of 0 means no limit, so it must be ruled out before the comparison, which any number
  // of errors would otherwise meet.
  const bool at_limit = limit != 0 && model.errors >= limit;
  // A run that reaches the limit on the very last line has still validated the whole file, and
  // goes on to the outcomes below. When the file cannot be read, more lines are assumed.
  const bool more_lines = model.data_readable ? model.data_lines > model.records : true;
  if (at_limit && more_lines) {
    model.outcome = Outcome::error_limit;
    model.stopped_at_line = model.records;
    model.outcome_text = "stopped at the error limit (" + thousands(limit) +
                         " errors) after line " + thousands(model.records);
    if (model.data_readable)
      model.outcome_text += " of " + thousands(model.data_lines) + ": lines " +
                            thousands(model.records + 1) + " to " + thousands(model.data_lines) +
                            " were not validated";
    else
      model.outcome_text += ": the rest of the file was not validated";
    return;
  }
  if (model.structure_count > 0) {
    model.outcome = Outcome::structure_errors;
    std::string named;
    // Names the first three structure errors at most; the dots added below show that
    // structure_count is higher.
    for (size_t k = 0; k < model.structure.size() && k < 3; ++k)
      named += (k ? "; " : "") + std::string("line ") + thousands(model.structure[k].line) + ": " +
               model.structure[k].text;
    if (model.structure_count > 3)
      named += "; ...";
    model.outcome_text =
        plural(model.structure_count, "data structure error", "data structure errors") +
        " let through by -y (" + named + ")";
    if (model.errors > 0)
      model.outcome_text += ", and " + plural(model.errors, "error", "errors");
    return;
  }
  if (model.errors > 0) {
    model.outcome = Outcome::errors;
    model.outcome_text = "errors found: " + plural(model.errors, "error", "errors");
    // The number of records with errors comes from the report, so it is given only when the report
    // shows every counted error. Otherwise the text says how many it shows and at which warning
    // level.
    if (model.error_lines == model.errors)
      model.outcome_text += " on " + plural(model.error_records, "record", "records") + " of " +
                            thousands(model.records);
    else
      model.outcome_text += ", of which the report shows " + thousands(model.error_lines) +
                            " (warning level " + std::to_string(l.warning_level) + ")";
    return;
  }
  model.outcome = Outcome::clean;
  model.outcome_text = "clean: no errors";
  // Warnings alone leave the outcome clean; they are only mentioned.
  if (model.warnings > 0)
    model.outcome_text += " (" + plural(model.warnings, "warning", "warnings") + ")";
}

ReportFormat format_of(const RunModel &model) {
  ReportFormat format;
  format.record = model.record;
  format.layout = model.run.layout;
  // Without a recorded command line the switches that shaped the report are unknown, so the reader
  // has to take the layout from the heading.
  format.source = model.has_command_line ? LayoutSource::recorded : LayoutSource::from_heading;
  // The messages by rule number, copied: the model's rules may grow while
  // the report is read.
  auto messages = std::make_shared<std::unordered_map<int, std::string>>();
  for (const RuleModel &r : model.rules) {
    if (!r.short_text.empty())
      messages->emplace(r.rule, r.short_text);
  }
  // The function holds a share of the map, so the views it returns stay valid as long as a copy of
  // it exists, even after format_of has returned.
  format.message_of = [messages](int rule) -> std::string_view {
    const auto found = messages->find(rule);
    return found != messages->end() ? std::string_view(found->second) : std::string_view();
  };
  return format;
}

// The path of the data file that the run names, or empty (with the
// model's note saying why) when there is none to read.
std::string data_file_path(const std::string &dir, RunModel &model) {
  // The name is stored before the checks, so the notes and the page can show it even when the file
  // is not read.
  model.data_path = model.run.data_file;
  if (!model.has_command_line) {
    model.data_note = "the information file records no command line: no record view";
    return {};
  }
  if (model.run.data_file.empty()) {
    model.data_note = "the information file does not name the data file";
    return {};
  }
  // A relative name is taken from the run's directory, not from where this program was started.
  // front() needs a name that is not empty, which the check above ensures.
  const std::string path =
      model.data_path.front() == '/' ? model.data_path : in_directory(dir, model.data_path);
  if (!vora_cli::lies_inside(dir, path)) {
    model.data_note = "the data file " + model.data_path + " lies outside " + dir +
                      ": it is not read (a run's data file is read only inside its working "
                      "directory), no record view";
    return {};
  }
  return path;
}

// Checks the data file, as scan read it, against the information file.
void check_data_file(const DataScan &scan, RunModel &model) {
  if (!scan.opened || scan.read_error) {
    model.data_note = "the data file " + model.data_path + " cannot be read: no record view";
    return;
  }
  // Set before the comparison with the run: the line count and institution of a readable file are
  // used even when the record view is refused.
  model.data_readable = true;
  model.data_lines = scan.lines;
  model.institution = scan.institution;
  if (!model.has_counts || !model.checksum) {
    model.data_note = "the information file has no checksum to check " + model.data_path +
                      " against: no record view";
    return;
  }
  // A run stopped at its error limit read only part of the file, so a longer file is then no sign
  // of change: 250 records against 1,000 lines passes. Fewer lines than records is a change in
  // either case, and the checksum must match as well.
  const bool limit_stop = model.run.error_limit != 0 && model.errors >= model.run.error_limit;
  const bool lines_differ =
      scan.lines < model.records || (!limit_stop && scan.lines != model.records);
  if (lines_differ || scan.checksum != *model.checksum) {
    model.data_changed = true;
    model.data_note = "the data file " + model.data_path +
                      " has changed since the run (its checksum or line count differs from " +
                      model.inf_file + "): no record view";
    return;
  }
  // The one place that turns the record view on. Showing records and keying errors by their
  // contract ids both depend on it, as the lines read later must be those the run saw.
  model.record_view = true;
}

// A reported rule of error level as the history knows it; rule 0 for a
// row that is no error.
struct RowKey {
  unsigned long line = 0;
  std::string key;
  int field_no = 0;
  int rule = 0;
};

// The lines' text for the structure errors, and what each shows.
void describe_structure(RunModel &model) {
  if (model.structure.empty())
    return;
  std::vector<unsigned long> lines;
  for (const StructureError &s : model.structure) {
    // Each line is asked for once, in ascending order, even when it has several structure errors.
    if (lines.empty() || lines.back() < s.line)
      lines.push_back(s.line);
  }
  // The offsets have one entry more than there are lines, so a single entry means that there is no
  // line to read.
  if (model.data_readable && model.line_offsets.size() > 1) {
    size_t k = 0;
    read_lines(model.data_full_path, model.line_offsets, lines,
               [&](unsigned long line, std::string_view text) {
                 // Moves k on to the first error of the line just read. The loop after it then
                 // describes each error on that line from the same text, and k stays put until the
                 // next line arrives.
                 while (k < model.structure.size() && model.structure[k].line < line)
                   ++k;
                 for (size_t j = k; j < model.structure.size() && model.structure[j].line == line;
                      ++j)
                   describe_structure_line(text, *model.record, model.run.input_format,
                                           model.structure[j]);
               });
  }
  // Runs for every error, also when its line could not be read, after any description from the
  // text has been filled in.
  for (StructureError &s : model.structure)
    set_structure_fix(model, s);
}

// The number (1-based) of the record's field name, or 0.
int field_named(const vora::RecordSet &record, std::string_view name) {
  // The result counts from 1 so that 0 can mean a record without that field; field_of turns 0 into
  // an empty value.
  for (int i = 0; i < record.profile->field_count; ++i) {
    if (name == record.layout[i].name)
      return i + 1;
  }
  return 0;
}

// Splits the given lines (ascending) of the run's data file in shares side
// by side, each share with a line scanner of its own, and hands each line's
// fields to fn with the line's index in lines (fn runs in several threads,
// each index once).  False when the file cannot be read.
bool split_in_shares(const RunModel &model, const std::vector<unsigned long> &lines,
                     const std::function<void(size_t, const std::vector<std::string_view> &)> &fn) {
  // One thread for each 4,000 lines, between 1 and 8: 7,999 lines use one thread, 8,000 use two,
  // and from 32,000 on there are eight.
  const size_t threads = std::clamp<size_t>(lines.size() / 4000, 1, 8);
  // char and not bool, because vector<bool> packs its elements into shared words and the threads
  // could then not each write their own element without a data race.
  std::vector<char> ok(threads, 0);
  auto read_share = [&](size_t k) {
    // The end of one share is worked out like the start of the next, so no line is left out or
    // read twice: 8,001 lines in two shares give 4,000 and 4,001.
    const size_t first = lines.size() * k / threads;
    const size_t count = lines.size() * (k + 1) / threads - first;
    auto scanner =
        std::make_unique<vora::LineScanner>(*model.record, vora::Dialect{model.run.input_format});
    std::vector<std::string_view> fields;
    size_t at = first;
    ok[k] = read_lines(model.data_full_path, model.line_offsets,
                       std::span<const unsigned long>(lines).subspan(first, count),
                       [&](unsigned long line, std::string_view text) {
                         // Finds the index that belongs to the line number just read, passing over
                         // lines that were not delivered.
                         while (at < first + count && lines[at] < line)
                           ++at;
                         split_shown(*scanner, text, fields);
                         // The fields are views that the next line may overwrite, so fn has to
                         // copy what it wants to keep.
                         fn(at, fields);
                       });
  };
  std::vector<std::thread> helpers;
  for (size_t k = 1; k < threads; ++k)
    helpers.emplace_back(read_share, k);
  // The calling thread does the first share itself. The helpers must be joined before ok is looked
  // at and before the variables they refer to go away.
  read_share(0);
  for (std::thread &t : helpers)
    t.join();
  return std::find(ok.begin(), ok.end(), 0) == ok.end();
}

// The field of number no (1-based) of a split line, or empty.
std::string_view field_of(const std::vector<std::string_view> &fields, int no) {
  // Gives an empty value for number 0, an absent field, and for a line with too few fields, so
  // callers need no check of their own.
  return no > 0 && fields.size() >= static_cast<size_t>(no) ? fields[static_cast<size_t>(no - 1)]
                                                            : std::string_view();
}

// The keys of the errors (RunModel::error_keys): with the CONTID of each
// line where the record has one, read from the data file when it is the
// run's.  None when the contract ids cannot be read.  With the data file
// the run's, the key of each error's record too (RunModel::error_record_keys).
void make_error_keys(const std::vector<RowKey> &rows, RunModel &model) {
  const vora::RecordSet &record = *model.record;
  const int contid = field_named(record, "CONTID");
  const int staffid = field_named(record, "STAFFID");
  // The ids of the lines with errors.
  std::vector<unsigned long> lines;
  std::vector<std::string> ids;
  std::vector<uint64_t> records;
  // Where the record has a CONTID, a key without it would not match one made with it, so no keys
  // are made at all.
  if (contid > 0 && !model.record_view)
    return;
  if (model.record_view) {
    for (const RowKey &r : rows) {
      // Report rows on the same line follow each other, so comparing with the last entry is enough
      // to list each line once. Rows of warnings carry rule 0 and are skipped.
      if (r.rule != 0 && (lines.empty() || lines.back() < r.line))
        lines.push_back(r.line);
    }
    // Both vectors get their full size before the threads start. Each thread then writes only to
    // its own indexes, and no lock is needed.
    ids.resize(lines.size());
    records.resize(lines.size());
    const bool read = split_in_shares(model, lines, [&](size_t at, const auto &fields) {
      ids[at] = std::string(field_of(fields, contid));
      records[at] = record_key(field_of(fields, staffid), ids[at]);
    });
    // A failed read costs the error keys only when they need the contract id. Otherwise just the
    // record keys are dropped.
    if (!read && contid > 0)
      return;
    if (!read)
      records.clear();
  }
  model.error_keys.reserve(rows.size());
  for (const RowKey &r : rows) {
    // A warning still gets an entry, with key 0, so that both key lists keep the same positions as
    // the rows.
    if (r.rule == 0) {
      model.error_keys.push_back(0);
      model.error_record_keys.push_back(0);
      continue;
    }
    std::string_view id;
    size_t at = 0;
    if (!lines.empty()) {
      at =
          static_cast<size_t>(std::lower_bound(lines.begin(), lines.end(), r.line) - lines.begin());
      if (contid > 0)
        id = ids[at];
    }
    // field_no counts from 1 and must not be 0 here, as the layout is indexed with one less.
    model.error_keys.push_back(error_key(r.key, id, record.layout[r.field_no - 1].name, r.rule));
    model.error_record_keys.push_back(records.empty() ? 0 : records[at]);
  }
  // An empty list says that there are no record keys, where a list of zeros would look like keys.
  if (records.empty())
    model.error_record_keys.clear();
}

// The record keys of every line of the run's data file, sorted (none for a
// file without a line); nothing when the file is not the run's or cannot be
// read.
std::optional<std::vector<uint64_t>> return_record_keys(const RunModel &model) {
  if (!model.record_view)
    return std::nullopt;
  // An empty file gives an empty list, which is an answer; offsets that are missing for a file
  // with lines give no value at all.
  if (model.line_offsets.size() < 2)
    return model.data_lines == 0 ? std::optional<std::vector<uint64_t>>(std::vector<uint64_t>())
                                 : std::nullopt;
  const int contid = field_named(*model.record, "CONTID");
  const int staffid = field_named(*model.record, "STAFFID");
  // Four offsets stand for three lines, numbered 1, 2 and 3.
  std::vector<unsigned long> lines(model.line_offsets.size() - 1);
  for (size_t k = 0; k < lines.size(); ++k)
    lines[k] = k + 1;
  std::vector<uint64_t> keys(lines.size());
  if (!split_in_shares(model, lines, [&](size_t at, const auto &fields) {
        keys[at] = record_key(field_of(fields, staffid), field_of(fields, contid));
      }))
    return std::nullopt;
  // The threads place the keys by line, so the sort has to wait until split_in_shares has joined
  // them.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The run's valid-entries file, as -g6 names it.
std::string valid_entries_name(const RunModel &model) {
  // For example 81047va.csv, or 81147va.csv for a -g6 run.
  const std::string name = model.code + "va.csv";
  return model.run.country6 ? country6_name(name) : name;
}

// The switches of the recorded command line in words.
std::string switches_words(const RunModel &model) {
  std::string out;
  // Starts at 1 because the first word is the program. Only words with a leading hyphen are taken,
  // which leaves out file names.
  for (size_t k = 1; k < model.run.words.size(); ++k) {
    const std::string &w = model.run.words[k];
    if (!w.empty() && w.front() == '-')
      out += (out.empty() ? "" : " ") + w;
  }
  return out.empty() ? std::string("none") : out;
}

void add_facts(const std::string &dir, RunModel &model) {
  const std::string absolute = vora::platform::absolute_path(dir.c_str());
  model.directory_path = !absolute.empty() ? absolute : dir;
  const vora::platform::FileInfo err =
      vora::platform::file_info(in_directory(dir, model.err_file).c_str());
  // The time of the run is taken from the error report's modification time, cut from nanoseconds
  // to whole seconds.
  if (err.kind != vora::platform::FileKind::missing)
    model.run_time = time_words(static_cast<time_t>(err.mtime_ns / 1000000000));
  model.switches_text = model.has_command_line ? switches_words(model)
                        : model.structure_count > 0 || !model.structure_flag.empty()
                            ? "not recorded (a run stopped by a data structure error records "
                              "no command line)"
                            : "not recorded";
}

} // namespace

std::string country_words(int country) {
  switch (country) {
  case 1:
    return "England, -g1";
  case 2:
    return "Scotland, -g2";
  case 3:
    return "Wales, -g3";
  case 4:
    return "Northern Ireland, -g4";
  case 6:
    return "-g6";
  default:
    return "none";
  }
}

// The pointer leads into the rules vector and is valid only until a rule is added.
const RuleModel *RunModel::find_rule(int rule) const {
  for (const RuleModel &r : rules) {
    if (r.rule == rule)
      return &r;
  }
  return nullptr;
}

// When the counts are missing, the highest line that the report names stands in for the number of
// records.
unsigned long RunModel::record_base() const {
  return has_counts ? records : last_line;
}

const char *outcome_word(Outcome outcome) {
  switch (outcome) {
  case Outcome::clean:
    return "clean";
  case Outcome::errors:
    return "errors";
  case Outcome::error_limit:
    return "error-limit";
  case Outcome::structure_errors:
    return "structure-errors";
  case Outcome::incomplete:
    return "incomplete";
  case Outcome::empty:
    return "empty";
  }
  return "incomplete";
}

const char *format_word(vora::InputFormat input_format) {
  switch (input_format) {
  case vora::InputFormat::tab:
    return "tab";
  case vora::InputFormat::fixed:
    return "fixed";
  default:
    return "comma";
  }
}

const char *layout_word(const ReportLayout &layout) {
  // The order decides when several switches were given: a database layout that is also verbose is
  // called database.
  if (layout.database)
    return "database";
  if (layout.raw)
    return "raw";
  if (layout.verbose)
    return "verbose";
  if (layout.explain)
    return "explain";
  return "standard";
}

std::string in_directory(const std::string &directory, const std::string &name) {
  // An empty directory or a dot adds nothing, so messages show the bare file name. An absolute
  // name is not recognised here; callers that may have one test for it first.
  if (directory.empty() || directory == ".")
    return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool analyse_run(const std::string &dir, const AnalyseOptions &options, RunModel &model,
                 std::string &problem) {
  // Starts from an empty model, so a model used before carries nothing over.
  model = RunModel();
  model.directory = dir;
  model.page_rows = options.page_rows;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    problem = dir + ": no such directory";
    return false;
  }
  if (!find_program(dir, options, model, problem))
    return false;

  vora::SettingsFile inf;
  if (!inf.read(in_directory(dir, model.inf_file).c_str())) {
    problem = in_directory(dir, model.inf_file) + ": cannot be read";
    return false;
  }
  // Needs model.record, which find_program has set, and has to come before the checks below, which
  // look at the interpreted command line.
  read_information(inf, options.command_words, model);
  const std::string inf_path = in_directory(dir, model.inf_file);
  if (model.run.field_dump) {
    problem = inf_path + ": a run of the field dump mode (-f), which writes no error report";
    return false;
  }
  if (model.has_command_line) {
    const std::string program = base_name(model.run.words.front());
    for (const vora_cli::KitRecord &p : vora_cli::kKitRecords) {
      // Refuses the directory only when the recorded program is another one of the table; a
      // program name that is not in the table is let through.
      if (program == p.code && model.code != p.code) {
        problem = inf_path + ": records a run of " + program + ", not of " + model.code;
        return false;
      }
    }
    // The names of the report and of the valid-entries file follow from the -g6 setting, so a
    // disagreement would mix files of two runs.
    if (model.run.country6 != (model.inf_file[2] == '1')) {
      problem = inf_path + ": its name and the recorded switches disagree about -g6";
      return false;
    }
  }
  // Has to come before format_of, which copies the rule texts as they stand at that moment.
  load_rules(dir, model);

  // The data file is read beside the report, in threads of its own (whose
  // line buffers and bound records are their own); the report's reader
  // reads only the names of the record's layout.
  model.data_full_path = data_file_path(dir, model);
  // A data file that is a FIFO or a device (an Arg001 of /dev/zero) would be
  // waited on or read for ever: it is read as a missing one.
  if (std::string why;
      !model.data_full_path.empty() && !vora_cli::is_regular_input(model.data_full_path, why))
    model.data_full_path.clear();
  DataScan scan;
  std::thread scanner;
  if (!model.data_full_path.empty()) {
    const unsigned long limit = model.has_counts ? model.records : 0;
    // The offsets serve the page's records, the structure errors' lines
    // and the contract ids of the history.
    std::vector<uint64_t> *offsets = &model.line_offsets;
    // Until the thread is joined, scan and model.line_offsets belong to it, and the path, record
    // and input format it reads must not change. The report's callbacks below touch other members
    // only.
    scanner = std::thread([&model, &scan, limit, offsets] {
      scan = scan_data_file(model.data_full_path, *model.record, model.run.input_format, limit,
                            offsets);
    });
  }
  // Joins the thread on every way out, including the early returns below; destroying a std::thread
  // that is still joinable would end the program. It is declared after scan and scanner, so it is
  // destroyed before them.
  struct Joiner {
    std::thread &thread;
    ~Joiner() {
      if (thread.joinable())
        thread.join();
    }
  } joiner{scanner};

  const std::string err_path = in_directory(dir, model.err_file);
  // Opening a FIFO for reading would wait for a writer, so the kind is checked first. A report
  // that does not exist passes on to the clearer message below.
  if (std::string why; fs_exists(err_path) && !vora_cli::is_regular_input(err_path, why)) {
    problem = "the error report " + why;
    return false;
  }
  std::FILE *report = std::fopen(err_path.c_str(), "r");
  if (report == nullptr) {
    problem = "no error report " + err_path + " (" + model.inf_file + " is there): run " +
              model.code + " again";
    return false;
  }
  model.field_records.assign(static_cast<size_t>(model.record->profile->field_count), 0);
  // Maps a rule number to its index in model.rules. An index stays right when the vector grows,
  // where a pointer would not.
  std::unordered_map<int, size_t> rule_at;
  for (size_t k = 0; k < model.rules.size(); ++k)
    rule_at.emplace(model.rules[k].rule, k);
  std::unordered_map<unsigned long, unsigned long> per_line; // when the base is unknown
  unsigned long last_error_line = 0;
  int errors_on_line = 0;
  const int field_count = model.record->profile->field_count;
  const unsigned long base = model.has_counts ? model.records : 0;

  ReportFormat format = format_of(model);
  ReportReader reader;
  ValueTally tally;
  std::vector<RowKey> rows;
  std::optional<vora_cli::Progress> bar;
  if (!options.progress_label.empty()) {
    struct stat st;
    bar.emplace(options.progress_label,
                ::fstat(::fileno(report), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0);
  }
  unsigned long read_lines = 0;
  const bool ok = reader.read(
      report, format,
      [&](const ErrorLine &e) {
        // Where the reading stands, every so many lines of the report.
        if (bar && (++read_lines & 1023) == 0)
          bar->update(static_cast<uint64_t>(std::max<long>(std::ftell(report), 0)), read_lines);
        if (e.rule == 0)
          return;
        // Warnings leave an empty row. make_error_keys turns it into key 0, so the keys still line
        // up with the report's rule rows.
        rows.push_back(is_error(e) ? RowKey{e.line, std::string(e.key), e.field_no, e.rule}
                                   : RowKey{});
        if (e.line > model.last_line)
          model.last_line = e.line;
        // A rule that is not in the list gets the next free index, and the push_back below fills
        // exactly that place: with 40 rules known the new one is number 40, counted from 0.
        auto [at, added] = rule_at.try_emplace(e.rule, model.rules.size());
        if (added) {
          RuleModel r;
          r.rule = e.rule;
          r.field_no = e.field_no;
          r.field = std::string(e.field);
          r.severity = e.severity;
          model.rules.push_back(std::move(r));
        }
        RuleModel &r = model.rules[at->second];
        // Values are collected by rule index here and are worked into the model by tally.finish
        // once the report has been read.
        tally.add(at->second, e.value);
        ++r.records;
        // The severity seen in the report replaces the one from the rule list.
        r.severity = e.severity;
        if (r.first.size() < kExampleLines)
          r.first.push_back({e.line, std::string(e.key), std::string(e.value)});
        // Each rule puts its first page_rows rows on the page. A line that fails several rules in
        // a row is stored once, because it equals the last one added.
        if (r.embedded < model.page_rows) {
          ++r.embedded;
          if (model.embedded_lines.empty() || model.embedded_lines.back() != e.line)
            model.embedded_lines.push_back(e.line);
        }
        // field_no must lie between 1 and the number of fields, as it is the index plus one.
        ++model.field_records[static_cast<size_t>(e.field_no - 1)];
        if (is_error(e)) {
          ++model.error_lines;
          // Counts a record when the line changes, which relies on the report keeping the rows of
          // one line together.
          if (e.line != last_error_line) {
            ++model.error_records;
            errors_on_line = 0;
          }
          last_error_line = e.line;
          // A line whose every other field fails is no record the export
          // meant (a header row, shifted columns): counted once.
          if (++errors_on_line == (field_count + 1) / 2)
            ++model.lines_failing_most_fields;
        } else if (e.severity > 0) {
          ++model.warning_lines;
        }
        if (base > 0 && e.line <= base)
          ++model.distribution[static_cast<size_t>((e.line - 1) * 100 / base)];
        else if (base == 0)
          ++per_line[e.line];
      },
      [&](unsigned long line, std::string_view message) {
        // Every structure error is counted, but only the first kMaxStructureErrors are stored, so
        // the count can be higher than the size of the list.
        ++model.structure_count;
        if (line > model.last_line)
          model.last_line = line;
        if (model.structure.size() < kMaxStructureErrors) {
          StructureError s;
          s.line = line;
          s.text = describe_structure_error(message);
          classify_structure_error(message, s);
          model.structure.push_back(std::move(s));
        }
      });
  if (bar)
    bar->finish();
  std::fclose(report);
  if (!ok) {
    problem = err_path + ": " + reader.problem();
    return false;
  }
  if (!model.has_command_line) {
    // Stores the layout that the reading settled on, so that for_each_error can read the report
    // again without looking at the heading.
    model.run.layout = format.layout;
    model.run.data_file = reader.data_file_name();
    model.data_path = model.run.data_file;
    // A run stopped by a structure error never records its command line.
    if (model.structure_count == 0)
      model.notes.push_back(model.inf_file +
                            " records no command line: the layout is read from the report's "
                            "heading");
    if (!model.data_path.empty()) {
      model.data_full_path =
          model.data_path.front() == '/' ? model.data_path : in_directory(dir, model.data_path);
      // The name is known only now, from the report, so the scan runs here after the reading. No
      // thread was started on this path, and check_data_file is not called, so the record view
      // stays off.
      scan = scan_data_file(model.data_full_path, *model.record, model.run.input_format, 0,
                            &model.line_offsets);
      model.data_readable = scan.opened && !scan.read_error;
      if (model.data_readable) {
        model.data_lines = scan.lines;
        model.institution = scan.institution;
      }
    }
  }
  // The highest line seen takes the place of the number of records, so the last row reported falls
  // into part 99.
  if (base == 0 && model.last_line > 0) {
    for (const auto &[line, n] : per_line)
      model.distribution[static_cast<size_t>((line - 1) * 100 / model.last_line)] += n;
  }
  // scan may be read only after the join. The check sets data_readable and data_lines, which
  // describe_structure and decide_outcome use below.
  if (scanner.joinable()) {
    scanner.join();
    check_data_file(scan, model);
  }
  tally.finish(model);
  describe_structure(model);
  decide_outcome(model);
  add_facts(dir, model);
  const ValidEntries entries = read_valid_entries(in_directory(dir, valid_entries_name(model)));
  suggest_entries(model, entries);
  find_hints(model, entries);
  if (wants_diagnosis(model)) {
    diagnose_data_file(model);
    // A file of no record line has no errors of its own to explain.
    if (model.diagnosed && model.doctor_record_lines > 0)
      find_hints(model, entries, explained_by(model));
  }
  decide_empty(model);
  if (wants_country_trial(model))
    try_countries(model);
  // Reads the contract ids through the line offsets, so it has to run before they are cleared
  // below.
  make_error_keys(rows, model);
  const vora::platform::FileInfo err = vora::platform::file_info(err_path.c_str());
  if (err.kind != vora::platform::FileKind::missing) {
    // Tells one report from another by its time and size together: a time of 1000 and a size of 3
    // give 1000 ^ 6 = 1006.
    const uint64_t id = static_cast<uint64_t>(err.mtime_ns) ^ (err.size << 1);
    model.run_epoch = err.mtime_ns / 1000000000;
    // The record keys are handed over as a function, so the data file is read again for them only
    // if follow_run asks. It too needs the offsets.
    follow_run(options.history, model.run_epoch, id, model,
               [&model] { return return_record_keys(model); });
  }
  // The offsets grow with the data file and are kept only when records will be shown from them.
  if (!model.record_view || !options.want_records) {
    model.line_offsets.clear();
    model.embedded_lines.clear();
  }
  // Without a checksum a stopped run has no record view; its broken line
  // is shown all the same, so that is no warning.
  if (!model.data_note.empty() && model.outcome != Outcome::structure_errors)
    model.notes.push_back(model.data_note);
  return true;
}

bool read_embedded_records(
    const RunModel &model,
    const std::function<void(unsigned long line, std::string_view text)> &fn) {
  // The whole list as one range; the other overload does the checks.
  return read_embedded_records(model, 0, model.embedded_lines.size(), fn);
}

bool read_embedded_records(
    const RunModel &model, size_t first, size_t count,
    const std::function<void(unsigned long line, std::string_view text)> &fn) {
  // Having nothing to show counts as success, so false is left to mean a failed read.
  if (!model.record_view || first >= model.embedded_lines.size())
    return true;
  // Cuts the range at the end of the list: of 10 lines, first 8 and count 5 give the last 2.
  count = std::min(count, model.embedded_lines.size() - first);
  return read_lines(model.data_full_path, model.line_offsets,
                    std::span<const unsigned long>(model.embedded_lines).subspan(first, count), fn);
}

bool for_each_error(const RunModel &model, const std::function<void(const ErrorLine &)> &fn,
                    std::string &problem) {
  // Reads the report a second time instead of keeping all its rows in memory. The model must come
  // from a successful analyse_run.
  const std::string err_path = in_directory(model.directory, model.err_file);
  std::FILE *report = std::fopen(err_path.c_str(), "r");
  if (report == nullptr) {
    problem = err_path + ": cannot be opened again";
    return false;
  }
  ReportFormat format = format_of(model);
  // analyse_run has put the layout into the model, even where it first came from the heading, so
  // it is used as recorded.
  format.source = LayoutSource::recorded;
  ReportReader reader;
  const bool ok = reader.read(
      report, format,
      [&](const ErrorLine &e) {
        // Passes on warnings as well as errors; only rows without a rule are left out.
        if (e.rule != 0)
          fn(e);
      },
      nullptr);
  std::fclose(report);
  if (!ok)
    problem = err_path + ": " + reader.problem();
  return ok;
}

} // namespace vora_report
