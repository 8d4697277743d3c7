// history.cpp - the run history of a working directory.  See history.h.
//
// The file, in little-endian order:
//   "VORAHIS1", the program's code in 5 bytes, the length of the
//   institution's identifier (a byte, at most 32; 0 where it is not known),
//   2 zero bytes, and the identifier;
//   then per run, oldest first: id (u64), time (i64), records (u64),
//   errors (u64), the number of keys (u32), flags (u32: 1 the keys are
//   kept, 2 their record keys follow them), the keys (u64 each,
//   ascending) and, with flag 2, the record key of each (u64 each).
#include "history.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "analyse.h"
#include "cli.h"
#include "safe_file.h"
#include "vora/platform.h"

namespace vora_report {

namespace {

// Keeps a binary history of a program's runs and tells which errors of the current run are new,
// still open, fixed or gone with their record. Errors are matched between runs by a 64-bit hash of
// their record, field and rule, so no text of the data file is stored. follow_run drives the rest:
// it reads the history, chooses the run to compare with, compares, lists the runs in the model,
// and writes the history back with the current run at its end. Most troubles become notes in the
// model instead of stopping the report. Reader and writer share the layout constants below, so a
// change to one must be made in both.
constexpr char kMagic[] = "VORAHIS1";
// The magic takes 8 bytes, the program's code 5, the identifier's length 1 and the zero bytes 2,
// which makes 16.
constexpr size_t kHeaderBytes = 16;
// Four numbers of 8 bytes and two of 4 make 40; the keys that follow a run are not counted here.
constexpr size_t kRunBytes = 40;
constexpr size_t kRunsKept = kHistoryMaxRuns;
constexpr size_t kLongestInstitution = 32;
constexpr size_t kRunsWithKeys = 2; // runs whose errors are kept

// Goes from the highest byte down, so the result is the same whatever the byte order of the
// machine.
uint64_t get64(const unsigned char *p) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k)
    v = (v << 8) | p[k];
  return v;
}

uint32_t get32(const unsigned char *p) {
  // The casts come before the shifts because a byte would otherwise become an int, and p[3] << 24
  // could run into its sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void put64(std::string &out, uint64_t v) {
  for (int k = 0; k < 8; ++k)
    out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void put32(std::string &out, uint32_t v) {
  for (int k = 0; k < 4; ++k)
    out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Reads the file at path into out, at most limit bytes and one more, so
// that a file beyond the limit shows as one.
bool read_bytes(const std::string &path, std::string &out, std::string &problem,
                size_t limit = kHistoryMaxBytes) {
  if (!vora_cli::is_regular_input(path, problem))
    return false;
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  size_t n = 0;
  // Asks for no more than one byte past the limit. With out at exactly the limit, one further byte
  // is requested: if it arrives the size is limit + 1 and the caller can tell that the file is too
  // long. The first test also keeps the subtraction from going below zero.
  while (out.size() <= limit &&
         (n = std::fread(buffer, 1, std::min(sizeof buffer, limit + 1 - out.size()), in)) > 0)
    out.append(buffer, n);
  // The error flag has to be read before fclose, after which the stream may no longer be used.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed)
    problem = path + ": cannot be read";
  return !failed;
}

std::string history_path(const std::string &directory, const std::string &code) {
  return in_directory(in_directory(directory, ".vora"), code + ".history");
}

// The history of program code's runs of one institution, kept apart from
// the directory's history while runs of another institution are followed
// there; empty when the identifier cannot be part of a file's name.
std::string apart_path(const std::string &directory, const std::string &code,
                       const std::string &institution) {
  // Letters and digits alone are let into the name, so an identifier with a slash or a dot cannot
  // lead to another place.
  if (institution.empty() || institution.size() > kLongestInstitution ||
      institution.find_first_not_of(
          "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != std::string::npos)
    return {};
  return in_directory(in_directory(directory, ".vora"), code + "-" + institution + ".history");
}

// The last run with its keys that is not the current one.
const HistoryRun *previous_run(const std::vector<HistoryRun> &runs, uint64_t current) {
  // Runs are stored oldest first, so the search goes from the end. Skipping the current id lets a
  // report made twice on one run compare with the run before it. The pointer is into runs and
  // holds until that vector changes.
  for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
    if (r->id != current && r->has_keys)
      return &*r;
  }
  return nullptr;
}

} // namespace

// The same hash with an empty field and rule 0. Stored record keys are compared with newly made
// ones, so both must be built this way.
uint64_t record_key(std::string_view staffid, std::string_view contid) {
  return error_key(staffid, contid, {}, 0);
}

uint64_t error_key(std::string_view key, std::string_view contid, std::string_view field,
                   int rule) {
  // This is the 64-bit FNV-1a hash with its usual starting value and prime. The keys are kept in
  // files, so a change to the hash or to the order of the parts would make earlier errors look
  // fixed and the same ones look new.
  uint64_t h = 14695981039346656037ULL;
  const auto mix = [&](std::string_view text) {
    for (const char c : text) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ULL;
    }
    // A separator after each part keeps the boundaries in the hash: without it, the parts ab and c
    // would give the same key as a and bc.
    h ^= 0x1F;
    h *= 1099511628211ULL;
  };
  mix(key);
  mix(contid);
  mix(field);
  mix(std::to_string(rule));
  return h == 0 ? 1 : h; // 0 marks a row that is no error
}

bool read_history(const std::string &path, std::string_view program, std::vector<HistoryRun> &runs,
                  std::string &problem) {
  HistoryContents contents;
  const bool ok = read_history(path, program, contents, problem);
  // Taken over on failure too; the other overload leaves no runs in that case, so the caller's
  // list ends up empty.
  runs = std::move(contents.runs);
  return ok;
}

bool read_history(const std::string &path, std::string_view program, HistoryContents &contents,
                  std::string &problem) {
  contents = HistoryContents{};
  std::vector<HistoryRun> &runs = contents.runs;
  const vora::platform::FileInfo st = vora::platform::file_info(path.c_str(), false);
  // No file yet means a first run, which is a success with no runs and an empty institution.
  if (st.kind == vora::platform::FileKind::missing)
    return true;
  // Refused by its size before anything is read. The length is tested again after reading, since
  // the file may have grown in between.
  if (st.kind == vora::platform::FileKind::regular && st.size > kHistoryMaxBytes) {
    problem = path + " is larger than a history can be (" +
              vora_cli::with_commas(static_cast<unsigned long long>(st.size)) + " bytes)";
    contents.beyond_bound = true;
    return false;
  }
  std::string bytes;
  if (!read_bytes(path, bytes, problem))
    return false;
  if (bytes.size() > kHistoryMaxBytes) {
    problem = path + " is larger than a history can be";
    contents.beyond_bound = true;
    return false;
  }
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  if (bytes.size() < kHeaderBytes || bytes.compare(0, 8, kMagic) != 0) {
    problem = path + " is not a history of vora report";
    return false;
  }
  // The five stored bytes are compared with the whole of program, so a code of another length does
  // not match.
  if (bytes.compare(8, 5, program) != 0) {
    problem =
        path + " is the history of " + bytes.substr(8, 5) + ", not of " + std::string(program);
    return false;
  }
  const size_t named = p[13];
  // The header's length was checked above, so the subtraction cannot wrap; it makes sure that the
  // identifier lies within the file.
  if (named > kLongestInstitution || p[14] != 0 || p[15] != 0 ||
      bytes.size() - kHeaderBytes < named) {
    problem = path + " is damaged";
    return false;
  }
  contents.institution = bytes.substr(kHeaderBytes, named);
  size_t at = kHeaderBytes + named;
  size_t with_keys = 0;
  while (at < bytes.size()) {
    // Checked before the next run is read, so a file with exactly kHistoryMaxRuns runs still
    // passes.
    if (runs.size() == kHistoryMaxRuns) {
      problem =
          path + " holds more runs than a history keeps (" + std::to_string(kHistoryMaxRuns) + ")";
      contents.beyond_bound = true;
      runs.clear();
      return false;
    }
    if (bytes.size() - at < kRunBytes) {
      problem = path + " is cut short";
      runs.clear();
      return false;
    }
    HistoryRun run;
    run.id = get64(p + at);
    run.time = static_cast<int64_t>(get64(p + at + 8));
    run.records = get64(p + at + 16);
    run.errors = get64(p + at + 24);
    const uint32_t count = get32(p + at + 32);
    const uint32_t flags = get32(p + at + 36);
    run.has_keys = (flags & 1) != 0;
    const size_t words = (flags & 2) != 0 ? 2 : 1; // keys, and record keys after them
    at += kRunBytes;
    // Upholds what write_history produces: no more than kRunsWithKeys runs carry keys, and a run
    // without keys has a count of 0.
    if ((run.has_keys && ++with_keys > kRunsWithKeys) || (!run.has_keys && count != 0)) {
      problem = path + " is damaged";
      runs.clear();
      return false;
    }
    // The count comes from the file and is checked before resize allocates for it. Dividing the
    // bytes left avoids a product that could overflow: 80 bytes with two words a key have room for
    // 5 keys.
    if ((bytes.size() - at) / 8 / words < count) {
      problem = path + " is cut short";
      runs.clear();
      return false;
    }
    run.keys.resize(count);
    for (uint32_t k = 0; k < count; ++k)
      run.keys[k] = get64(p + at + 8 * size_t{k});
    at += 8 * size_t{count};
    if (words == 2) {
      run.record_keys.resize(count);
      for (uint32_t k = 0; k < count; ++k)
        run.record_keys[k] = get64(p + at + 8 * size_t{k});
      at += 8 * size_t{count};
    }
    // compare_runs joins equal neighbours and searches by halves, and both need ascending keys.
    if (!std::is_sorted(run.keys.begin(), run.keys.end())) {
      problem = path + " is damaged";
      runs.clear();
      return false;
    }
    runs.push_back(std::move(run));
  }
  return true;
}

bool write_history(const std::string &path, std::string_view program,
                   const std::vector<HistoryRun> &runs, std::string &problem,
                   std::string_view institution) {
  std::string out(kMagic, 8);
  out.append(program.substr(0, 5));
  // Fills a code shorter than five bytes with zeros, so that the length byte lands at offset 13,
  // where read_history looks for it.
  out.append(13 - out.size(), '\0');
  const std::string_view named = institution.substr(0, kLongestInstitution);
  out += static_cast<char>(named.size());
  out.append(kHeaderBytes - out.size(), '\0');
  out.append(named);
  // Drops the oldest runs beyond the bound, as read_history refuses a file that holds more.
  const size_t first = runs.size() > kRunsKept ? runs.size() - kRunsKept : 0;
  for (size_t k = first; k < runs.size(); ++k) {
    const HistoryRun &r = runs[k];
    // Of 10 runs, those at 8 and 9 keep their keys. Two are needed because previous_run passes
    // over the current run: when its report is made again, the run before it must still have keys
    // to compare with.
    const bool keys = r.has_keys && k + kRunsWithKeys >= runs.size();
    // Record keys are written when there is one for each key, since the reader takes the same
    // count for both lists.
    const bool records = keys && r.record_keys.size() == r.keys.size();
    put64(out, r.id);
    put64(out, static_cast<uint64_t>(r.time));
    put64(out, r.records);
    put64(out, r.errors);
    // Must be 0 when the keys are dropped, as the reader calls a count without the keys flag
    // damaged.
    put32(out, keys ? static_cast<uint32_t>(r.keys.size()) : 0);
    put32(out, (keys ? 1 : 0) | (records ? 2 : 0));
    if (keys) {
      for (const uint64_t key : r.keys)
        put64(out, key);
    }
    if (records) {
      for (const uint64_t key : r.record_keys)
        put64(out, key);
    }
  }
  return vora_cli::write_file_safely(path, out, problem);
}

// Searches the text for the members it needs instead of parsing the JSON, so it depends on the
// exact spelling that the row writer uses, with no spaces around the colons and the record key
// straight after the error key.
bool read_json_keys(const std::string &path, HistoryRun &run, std::string &problem) {
  std::string text;
  if (!read_bytes(path, text, problem))
    return false;
  if (text.find("\"schema\":\"vora-report/") == std::string::npos) {
    problem = path + " is not a --json file of vora report";
    return false;
  }
  const std::string_view time_key = "\"run_epoch\":";
  // When the member is missing, run.time keeps the value it came with.
  if (const size_t at = text.find(time_key); at != std::string::npos)
    run.time = std::strtoll(text.c_str() + at + time_key.size(), nullptr, 10);
  // Each error's key, and the key of its record when the row gives one
  // (it stands right after the error key).
  const std::string_view key = "\"error_key\":\"";
  const std::string_view record = "\"record_key\":\"";
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  bool all_records = true;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const size_t value = at + key.size();
    const uint64_t v = std::strtoull(text.c_str() + value, nullptr, 16);
    if (v == 0)
      continue;
    // The digits stand at value to value + 15 and the closing quote at value + 16, so value + 17
    // is where a comma shows that another member follows.
    const size_t next = value + 17; // 16 digits and the closing quote
    uint64_t r = 0;
    if (text.compare(next, 1, ",") == 0 && text.compare(next + 1, record.size(), record) == 0)
      r = std::strtoull(text.c_str() + next + 1 + record.size(), nullptr, 16);
    // One error without a record key makes the record keys of the whole run be left out. A partial
    // list would no longer line up with the keys.
    all_records = all_records && r != 0;
    pairs.emplace_back(v, r);
  }
  // Sorting as pairs brings the keys into the order compare_runs needs and keeps the record of
  // each beside it.
  std::sort(pairs.begin(), pairs.end());
  for (const auto &[v, r] : pairs) {
    run.keys.push_back(v);
    if (all_records)
      run.record_keys.push_back(r);
  }
  run.has_keys = true;
  return true;
}

// Matches errors as counted sets, because one key can occur several times. If a key stood twice in
// the earlier run and stands three times now, two rows are open and the third is new; the other
// way round, two are open and one is fixed or removed. The counts and marks are set afresh on each
// call, so it can be run again with more knowledge.
void compare_runs(const HistoryRun &earlier, const std::vector<uint64_t> *records,
                  RunModel &model) {
  // The earlier run's keys with how many of each are still unmatched, and
  // the record of each.
  std::vector<std::pair<uint64_t, unsigned long>> left;
  std::vector<uint64_t> left_record;
  const bool with_records = earlier.record_keys.size() == earlier.keys.size();
  for (size_t k = 0; k < earlier.keys.size(); ++k) {
    // The keys are ascending, so repeats are neighbours and one look at the last entry finds them.
    // The first one's record stands for them all.
    if (!left.empty() && left.back().first == earlier.keys[k]) {
      ++left.back().second;
      continue;
    }
    left.emplace_back(earlier.keys[k], 1);
    left_record.push_back(with_records ? earlier.record_keys[k] : 0);
  }
  model.error_new.assign(model.error_keys.size(), 0);
  SinceModel &since = model.since;
  since.added = since.open = 0;
  for (size_t row = 0; row < model.error_keys.size(); ++row) {
    const uint64_t k = model.error_keys[row];
    if (k == 0)
      continue;
    // left keeps its order and size while the counts go down, so the search stays valid through
    // the loop.
    const auto found = std::lower_bound(
        left.begin(), left.end(), k,
        [](const std::pair<uint64_t, unsigned long> &e, uint64_t v) { return e.first < v; });
    if (found != left.end() && found->first == k && found->second > 0) {
      --found->second;
      ++since.open;
    } else {
      model.error_new[row] = 1;
      ++since.added;
    }
  }
  since.fixed = since.removed = 0;
  for (size_t k = 0; k < left.size(); ++k) {
    // An unmatched error counts as removed only when its record is known and missing from records,
    // which must be sorted for this search. With records null or the record key 0, it counts as
    // fixed.
    const bool gone = left_record[k] != 0 && records != nullptr &&
                      !std::binary_search(records->begin(), records->end(), left_record[k]);
    (gone ? since.removed : since.fixed) += left[k].second;
  }
  since.present = true;
}

std::string time_words(int64_t time) {
  const time_t t = static_cast<time_t>(time);
  // A time that cannot be converted gives a phrase instead of a text made from an unset tm.
  struct tm tm;
  if (!vora::platform::local_time(t, tm))
    return "an unknown time";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

void follow_run(const HistoryOptions &options, int64_t run_time, uint64_t run_id, RunModel &model,
                const std::function<std::optional<std::vector<uint64_t>>()> &records) {
  // A run that stopped early, or whose report disagrees with its counts,
  // would show errors as fixed that were never looked for.
  // A run of a file of no record validated all of it: it is kept, and an
  // earlier run's errors are gone with their records.
  const bool complete =
      model.has_counts &&
      (model.outcome == Outcome::clean || model.outcome == Outcome::errors ||
       model.outcome == Outcome::structure_errors || model.outcome == Outcome::empty);
  // Errors that were counted but have no keys cannot be matched; comparing anyway would show the
  // earlier run's errors as fixed.
  const bool keyed = !model.error_keys.empty() || model.error_lines == 0;
  // The errors' keys, sorted, each with its record's key when every one is
  // known.
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  // Turns false at the first error without a record key, or from the start when the lists differ
  // in length; the second case also keeps the index below within bounds.
  bool all_records = model.error_record_keys.size() == model.error_keys.size();
  for (size_t row = 0; row < model.error_keys.size(); ++row) {
    if (model.error_keys[row] == 0)
      continue;
    const uint64_t r = all_records ? model.error_record_keys[row] : 0;
    all_records = all_records && r != 0;
    pairs.emplace_back(model.error_keys[row], r);
  }
  // The sorted order is what read_history demands of the keys once they are written.
  std::sort(pairs.begin(), pairs.end());
  std::vector<uint64_t> keys, record_keys;
  for (const auto &[k, r] : pairs) {
    keys.push_back(k);
    if (all_records)
      record_keys.push_back(r);
  }

  std::vector<HistoryRun> runs;
  const std::string path = history_path(model.directory, model.code);
  std::string taken_up; // the history kept apart that this run's continues
  if (options.use_history) {
    std::string problem;
    HistoryContents contents;
    if (read_history(path, model.code, contents, problem)) {
      runs = std::move(contents.runs);
    } else if (contents.beyond_bound) {
      // A history too large to read is renamed rather than lost, since the write at the end puts a
      // new file at this path. One that fails for another reason is noted and left for that write
      // to replace.
      const std::string aside = path + ".set-aside";
      model.notes.push_back(problem +
                            (std::rename(path.c_str(), aside.c_str()) == 0
                                 ? ": set aside as " + aside
                                 : std::string(": it cannot be set aside")) +
                            "; the history is started again");
    } else {
      model.notes.push_back(problem + ": the history is started again");
    }
    // A history holds the runs of one institution: another's is kept
    // apart, and this institution's own taken up again.
    const std::string &theirs = contents.institution;
    const std::string &ours = model.institution;
    bool first_here = false;
    // An identifier that is not known on either side starts no separation: the runs then go on in
    // the same history.
    if (!theirs.empty() && !ours.empty() && theirs != ours) {
      const std::string apart = apart_path(model.directory, model.code, theirs);
      if (!apart.empty() && std::rename(path.c_str(), apart.c_str()) == 0)
        model.notes.push_back("the history of institution " + theirs + " is kept apart in " +
                              in_directory(".vora", model.code + "-" + theirs + ".history"));
      runs.clear();
      first_here = true;
    }
    // Reached after another institution's history was moved away, and also when the directory's
    // history was missing, unreadable or empty.
    if (runs.empty() && !ours.empty()) {
      const std::string own = apart_path(model.directory, model.code, ours);
      HistoryContents kept;
      std::string ignored;
      // The file's name is not enough: the identifier stored inside must be this institution's
      // too, and there must be runs to take up. Otherwise it is passed over without a note.
      if (!own.empty() && read_history(own, model.code, kept, ignored) &&
          kept.institution == ours && !kept.runs.empty()) {
        runs = std::move(kept.runs);
        // Remembered so that the file can be removed at the end, once its runs have been written
        // to the directory's history.
        taken_up = own;
        first_here = false;
      }
    }
    if (first_here)
      model.notes.push_back("this is the first run of institution " + ours + " here (" +
                            model.code + "): it starts the institution's own history");
  }

  // The run to compare with.
  HistoryRun chosen;
  bool have = false;
  if (!options.since.empty()) {
    std::string problem;
    struct stat st;
    // A directory stands for the history kept in it, and anything else is read as a --json file of
    // an earlier report.
    if (::stat(options.since.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::vector<HistoryRun> theirs;
      if (!read_history(history_path(options.since, model.code), model.code, theirs, problem)) {
        model.notes.push_back(problem + ": --since ignored");
      } else if (const HistoryRun *r = previous_run(theirs, run_id)) {
        // Copied, because r points into theirs, which ends with this block.
        chosen = *r;
        have = true;
        model.since.source = options.since;
      } else {
        model.notes.push_back("no run of " + model.code + " in the history of " + options.since +
                              ": --since ignored");
      }
    } else if (read_json_keys(options.since, chosen, problem)) {
      have = true;
      model.since.source = options.since;
    } else {
      model.notes.push_back(problem + ": --since ignored");
    }
  } else if (const HistoryRun *r = previous_run(runs, run_id)) {
    chosen = *r;
    have = true;
    model.since.source = in_directory(".vora", model.code + ".history");
  }
  if (have && complete && keyed) {
    // The return's records are read only when an earlier error is gone.
    compare_runs(chosen, nullptr, model);
    // The first comparison counted what is gone as fixed. Reading the data file's records can move
    // some of that to removed, and is worth its cost just when there is something to move and the
    // earlier run has its record keys. If the records cannot be had, the first result stands.
    if (model.since.fixed > 0 && chosen.record_keys.size() == chosen.keys.size()) {
      if (const std::optional<std::vector<uint64_t>> now = records())
        compare_runs(chosen, &*now, model);
    }
    model.since.run_time = time_words(chosen.time);
    model.since.records = chosen.records;
    model.since.errors = chosen.errors;
  }

  // The current run's earlier entry is left out here and the run is added last, so making a report
  // again does not list it twice.
  for (const HistoryRun &r : runs) {
    if (r.id != run_id)
      model.history.push_back({time_words(r.time), static_cast<unsigned long>(r.records),
                               static_cast<unsigned long>(r.errors)});
  }
  if (complete)
    model.history.push_back({time_words(run_time), model.record_base(), model.error_lines});

  // With the history off, nothing has been read from it and nothing is written; a comparison asked
  // for with --since has still been made.
  if (!options.use_history)
    return;
  // The run stays out of the file, because the next run would be compared with an incomplete list
  // and show errors as new that were there before.
  if (!complete || !keyed) {
    model.notes.push_back(std::string(!complete ? "the run did not validate the whole file"
                                                : "the errors' records cannot be read") +
                          ": it is not kept in the history");
    return;
  }
  // An earlier entry of the same run is replaced, not repeated, and the run moves to the end,
  // where the newest is expected.
  runs.erase(
      std::remove_if(runs.begin(), runs.end(), [&](const HistoryRun &r) { return r.id == run_id; }),
      runs.end());
  HistoryRun current;
  current.id = run_id;
  current.time = run_time;
  current.records = model.record_base();
  current.errors = model.error_lines;
  current.has_keys = true;
  // The keys can be moved from here, as the comparison worked on the model's own lists and nothing
  // below reads these again.
  current.keys = std::move(keys);
  current.record_keys = std::move(record_keys);
  runs.push_back(std::move(current));
  const std::string dir = in_directory(model.directory, ".vora");
  // The directory is made at the first write, so a run that is not kept leaves none behind.
  if (vora::platform::file_info(dir.c_str(), false).kind == vora::platform::FileKind::missing &&
      !vora::platform::make_directory(dir.c_str())) {
    model.notes.push_back(dir + ": cannot be made (" + std::strerror(errno) +
                          "): the history is not kept");
    return;
  }
  if (const vora::platform::FileKind kind = vora::platform::file_info(dir.c_str(), false).kind;
      kind != vora::platform::FileKind::missing && kind != vora::platform::FileKind::directory) {
    model.notes.push_back(dir + " is not a directory: the history is not kept");
    return;
  }
  std::string problem;
  // The history kept apart is removed only after this write succeeds, so a failed write leaves its
  // runs where they were.
  if (!write_history(path, model.code, runs, problem, model.institution))
    model.notes.push_back(problem + ": the history is not kept");
  else if (!taken_up.empty())
    std::remove(taken_up.c_str()); // its runs are in the directory's history now
}

} // namespace vora_report
