// crosscheck.cpp - reading the keys of the two returns and matching them.
//
// Each return is read once, in the programs' pieces, and each line that a
// run would not stop on leaves one fixed-size entry: the first characters
// of its key fields (NUL-padded) and its line number.  A key field longer
// than its place in the entry (a delimited value may be) is kept whole in a
// side table by line, and the line number carries a mark, so that keys are
// always compared whole.  The entries are sorted by key, and one merge of
// the two sorted lists finds every kind of finding but the institution's,
// which comes from a tally of the INSTID values taken while reading.
#include "crosscheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>

#include "analyse.h"
#include "data_file.h"
#include "run_files.h"
#include "safe_file.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/reader.h"
#include "vora/split.h"
#include "vora/structure.h"

namespace vora_cross {

namespace {

constexpr std::string_view kKindWords[kKinds] = {"duplicate-person", "duplicate-contract",
                                                 "contract-without-person",
                                                 "person-without-contract", "institution"};
constexpr std::string_view kKindSentences[kKinds] = {
    "a STAFFID on more than one person line",
    "a STAFFID with CONTID on more than one contract line",
    "a contract whose STAFFID has no person line",
    "a person with no contract line",
    "an INSTID other than the one most lines hold",
};

// The places of the key fields in an entry: the record's widths.
constexpr size_t kStaffBytes = vora_cli::kStaffIdWidth;
constexpr size_t kContractBytes = vora_cli::kContractIdWidth;
constexpr size_t kInstBytes = vora_cli::kInstitutionWidth;
// The mark of a line whose key fields are kept whole in the side table.
constexpr uint32_t kLongMark = uint32_t{1} << 31;

// One line's keys: STAFFID (and, for a contract, CONTID after it) and
// INSTID, each NUL-padded, and the line number.
template <size_t KeyBytes> struct Entry {
  char key[KeyBytes];
  char inst[kInstBytes];
  uint32_t line; // with kLongMark when the texts are in the side table

  unsigned long number() const { return line & ~kLongMark; }
  bool is_long() const { return (line & kLongMark) != 0; }
};
using PersonEntry = Entry<kStaffBytes>;
using ContractEntry = Entry<kStaffBytes + kContractBytes>;
static_assert(sizeof(ContractEntry) <= 44, "a contract line's entry stays small");

// The key texts of the lines whose fields do not fit their places.
struct LongKeys {
  std::string staff, contract, instid;
};
using LongTable = std::unordered_map<uint32_t, LongKeys>;

// The eight bytes at p as a number that orders as the bytes do.
inline uint64_t ordered_word(const char *p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::little)
    x = __builtin_bswap64(x);
  return x;
}

// Orders the N bytes (at least 8) at a and b as memcmp does, eight at a
// time; the last eight may overlap the eight before them, whose bytes are
// then known to be equal.
template <size_t N> [[gnu::always_inline]] inline int compare_bytes(const char *a, const char *b) {
  static_assert(N >= 8);
  for (size_t k = 0;; k += 8) {
    const size_t at = k + 8 <= N ? k : N - 8;
    const uint64_t x = ordered_word(a + at);
    const uint64_t y = ordered_word(b + at);
    if (x != y)
      return x < y ? -1 : 1;
    if (at + 8 >= N)
      return 0;
  }
}

std::string_view padded(const char *text, size_t n) {
  return {text, strnlen(text, n)};
}

// The keys of one return, as read.
template <size_t KeyBytes> struct Keys {
  std::vector<Entry<KeyBytes>> entries; // in line order until sorted
  LongTable long_keys;

  std::string_view staff(const Entry<KeyBytes> &e) const {
    return e.is_long() ? std::string_view(long_keys.at(e.line).staff) : padded(e.key, kStaffBytes);
  }
  std::string_view contract(const Entry<KeyBytes> &e) const {
    if constexpr (KeyBytes == kStaffBytes)
      return {};
    else
      return e.is_long() ? std::string_view(long_keys.at(e.line).contract)
                         : padded(e.key + kStaffBytes, kContractBytes);
  }
  std::string_view instid(const Entry<KeyBytes> &e) const {
    return e.is_long() ? std::string_view(long_keys.at(e.line).instid) : padded(e.inst, kInstBytes);
  }

  // Adds a line's keys.
  void add(unsigned long line, std::string_view staff_text, std::string_view contract_text,
           std::string_view inst_text) {
    Entry<KeyBytes> e;
    std::memset(&e, 0, sizeof e);
    e.line = static_cast<uint32_t>(line);
    const size_t contract_room = KeyBytes - kStaffBytes;
    // An empty view may have no data at all.
    auto put = [](char *to, std::string_view text, size_t room) {
      if (!text.empty())
        std::memcpy(to, text.data(), std::min(text.size(), room));
    };
    put(e.key, staff_text, kStaffBytes);
    put(e.key + kStaffBytes, contract_text, contract_room);
    put(e.inst, inst_text, kInstBytes);
    if (staff_text.size() > kStaffBytes || contract_text.size() > contract_room ||
        inst_text.size() > kInstBytes) {
      e.line |= kLongMark;
      long_keys[e.line] = {std::string(staff_text), std::string(contract_text),
                           std::string(inst_text)};
    }
    entries.push_back(e);
  }

  // Orders two entries by STAFFID; 0 when they hold the same one.
  int compare_staff(const Entry<KeyBytes> &a, const Entry<KeyBytes> &b) const {
    const int c = compare_bytes<kStaffBytes>(a.key, b.key);
    if (c != 0 || !(a.is_long() || b.is_long()))
      return c;
    return staff(a).compare(staff(b));
  }
  // Orders two entries by STAFFID, then CONTID.
  int compare_key(const Entry<KeyBytes> &a, const Entry<KeyBytes> &b) const {
    // The texts fit their places: STAFFID and CONTID side by side order as
    // the pair.
    if (!(a.is_long() || b.is_long()))
      return compare_bytes<KeyBytes>(a.key, b.key);
    if (const int c = compare_staff(a, b); c != 0)
      return c;
    if constexpr (KeyBytes == kStaffBytes)
      return 0;
    else {
      const int c = std::memcmp(a.key + kStaffBytes, b.key + kStaffBytes, kContractBytes);
      if (c != 0 || !(a.is_long() || b.is_long()))
        return c;
      return contract(a).compare(contract(b));
    }
  }
  // Sorts the entries by key, then by line; many of them in two halves side
  // by side, merged after.
  void sort() {
    auto before = [this](const auto &a, const auto &b) {
      const int c = compare_key(a, b);
      return c != 0 ? c < 0 : a.line < b.line;
    };
    constexpr size_t kHalvesFrom = size_t{1} << 16;
    if (entries.size() < kHalvesFrom) {
      std::sort(entries.begin(), entries.end(), before);
      return;
    }
    const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(entries.size() / 2);
    std::thread first([&] { std::sort(entries.begin(), middle, before); });
    std::sort(middle, entries.end(), before);
    first.join();
    std::inplace_merge(entries.begin(), middle, entries.end(), before);
  }
};

// Orders STAFFIDs of a person entry and a contract entry.
int compare_staff_across(const Keys<kStaffBytes> &persons, const PersonEntry &p,
                         const Keys<kStaffBytes + kContractBytes> &contracts,
                         const ContractEntry &c) {
  const int d = compare_bytes<kStaffBytes>(p.key, c.key);
  if (d != 0 || !(p.is_long() || c.is_long()))
    return d;
  return persons.staff(p).compare(contracts.staff(c));
}

// The structure fault of a line in words.
std::string describe(const vora::LineStructure &s, vora::InputFormat format) {
  char text[80];
  switch (s.fault) {
  case vora::LineFault::illegal_character:
    std::snprintf(text, sizeof text, "illegal character 0x%02X at position %d",
                  static_cast<unsigned>(s.byte), s.position);
    return text;
  case vora::LineFault::zero_length:
    return "zero-length line";
  case vora::LineFault::quote:
    return "a double quote out of place";
  case vora::LineFault::too_few_fields:
    std::snprintf(text, sizeof text, "only %d %s", s.fields,
                  format == vora::InputFormat::fixed ? "full fields" : "fields");
    return text;
  case vora::LineFault::none:
    break;
  }
  return {};
}

// The layout index of the field named name, or -1.
int index_of(const char *name) {
  const int i = vora::field_index(name);
  return std::strcmp(vora::record().layout[i].name, name) == 0 ? i : -1;
}

// The field as the program reads it: the raw field in the fixed-length
// format, the whole token otherwise.
std::string_view field_value(int i, vora::InputFormat format) {
  if (i < 0)
    return {};
  return format == vora::InputFormat::fixed ? vora::field_raw_view(i) : vora::field_view(i);
}

bool is_directory(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string &path, time_t *mtime) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  *mtime = st.st_mtime;
  return true;
}

// The count of an INSTID value's lines and when it was first seen.
struct Tally {
  unsigned long count = 0;
  unsigned long order = 0;
};

// The INSTID values of one return as they are read; the last value is held
// on to, as most lines repeat it.
class InstitutionTally {
public:
  void add(std::string_view instid) {
    if (last_ == nullptr || instid != last_value_) {
      last_value_.assign(instid);
      auto [at, added] = values_.try_emplace(last_value_);
      if (added)
        at->second.order = values_.size();
      last_ = &at->second;
    }
    ++last_->count;
  }
  const std::map<std::string, Tally, std::less<>> &values() const { return values_; }

private:
  std::map<std::string, Tally, std::less<>> values_;
  Tally *last_ = nullptr;
  std::string last_value_;
};

// What reading one return gives besides its keys.
struct SideRead {
  InstitutionTally tally;
  std::vector<StructureLine> structure; // its lines left out
  unsigned long lines = 0;              // its lines
  unsigned long keyed = 0;              // those whose keys were taken
  bool ok = true;
  std::string problem;
};

// Reads one return's keys into keys.
template <size_t KeyBytes>
void read_side(int side, const ReturnFile &file, Keys<KeyBytes> &keys, SideRead &read) {
  const vora_cli::KitRecord &record = vora_cli::kit_record(
      side == kPerson ? vora_cli::KitKind::person : vora_cli::KitKind::contract);
  read.ok = for_each_key_line(
      file, record,
      [&](unsigned long line, std::string_view staff, std::string_view contract_id,
          std::string_view instid) {
        read.lines = line;
        if (line >= kLongMark)
          return; // beyond what an entry numbers; no return comes near it
        ++read.keyed;
        keys.add(line, staff, contract_id, instid);
        read.tally.add(instid);
      },
      &read.structure, read.problem);
  if (!read.structure.empty() && read.structure.back().line > read.lines)
    read.lines = read.structure.back().line;
}

} // namespace

std::string_view kind_word(Kind kind) {
  return kKindWords[static_cast<int>(kind)];
}

std::string_view kind_sentence(Kind kind) {
  return kKindSentences[static_cast<int>(kind)];
}

std::optional<vora::InputFormat> format_of_word(std::string_view word) {
  if (word == "csv")
    return vora::InputFormat::comma;
  if (word == "tab")
    return vora::InputFormat::tab;
  if (word == "fixed")
    return vora::InputFormat::fixed;
  return std::nullopt;
}

std::string_view side_word(int side) {
  return side == kPerson ? "person" : "contract";
}

bool find_return(const std::string &argument, const vora_cli::KitRecord &record,
                 std::optional<vora::InputFormat> format, ReturnFile &out, std::string &problem) {
  out = ReturnFile();
  if (!is_directory(argument)) {
    out.path = argument;
    out.format = format.value_or(vora::InputFormat::comma);
    return vora_cli::is_regular_input(argument, problem);
  }
  // The record's information file; with -g6 the third character of its
  // name is "1".  The newer when both are there.
  std::string inf_name;
  time_t newest = 0;
  std::string names[2] = {std::string(record.code) + ".INF", std::string(record.code) + ".INF"};
  names[1][2] = '1';
  for (const std::string &name : names) {
    time_t mtime = 0;
    if (is_file(vora_report::in_directory(argument, name), &mtime) &&
        (inf_name.empty() || mtime > newest)) {
      inf_name = name;
      newest = mtime;
    }
  }
  if (inf_name.empty()) {
    problem = argument + ": no information file " + std::string(record.code) + ".INF: run " +
              std::string(record.code) + " there first";
    return false;
  }
  const std::string inf_path = vora_report::in_directory(argument, inf_name);
  vora::SettingsFile inf;
  if (!inf.read(inf_path.c_str())) {
    problem = inf_path + ": cannot be read";
    return false;
  }
  const vora_report::RecordedRun run = vora_report::interpret_command_line(
      vora_report::recorded_words(inf), record.rule_set().profile->field_count);
  if (run.data_file.empty()) {
    problem = inf_path + ": names no data file";
    return false;
  }
  if (format) {
    problem = argument + ": a working directory's return is read in the format of its run; "
                         "the format options are for data files";
    return false;
  }
  out.directory = argument;
  out.path = run.data_file.front() == '/' ? run.data_file
                                          : vora_report::in_directory(argument, run.data_file);
  out.format = run.input_format;
  time_t mtime = 0;
  if (const std::string page = vora_report::in_directory(argument, "report.html");
      is_file(page, &mtime))
    out.page = page;
  return vora_cli::is_regular_input(out.path, problem);
}

bool for_each_key_line(const ReturnFile &file, const vora_cli::KitRecord &record,
                       const KeyLineFn &fn, std::vector<StructureLine> *structure,
                       std::string &problem) {
  if (!vora_cli::is_regular_input(file.path, problem))
    return false;
  std::FILE *in = std::fopen(file.path.c_str(), "rb");
  if (in == nullptr) {
    problem = file.path + ": " + std::strerror(errno);
    return false;
  }
  struct Closer {
    std::FILE *file;
    ~Closer() { std::fclose(file); }
  } closer{in};
  const int side = record.kind == "person" ? kPerson : kContract;
  vora_report::BoundRecord bound(record.rule_set());
  const int staff = index_of("STAFFID");
  const int contract = side == kContract ? index_of("CONTID") : -1;
  const int instid = index_of("INSTID");
  auto reader = std::make_unique<vora::PieceReader>(in);
  char *line = vora::line_buffer();
  std::memset(line, 0, vora::kLineBufferSize);
  unsigned long line_no = 0;
  for (int got = reader->read_piece(line); got > 0; got = reader->read_piece(line)) {
    ++line_no;
    const vora::PieceText text = vora::cut_line_end(line, got);
    const vora::LineStructure s = vora::check_line_structure(text, file.format);
    if (s.fault != vora::LineFault::none) {
      if (structure != nullptr)
        structure->push_back({side, line_no, describe(s, file.format)});
    } else {
      fn(line_no, field_value(staff, file.format), field_value(contract, file.format),
         field_value(instid, file.format));
    }
    std::memset(line, 0, static_cast<size_t>(got) + 1);
  }
  std::memset(line, 0, vora::kLineBufferSize);
  if (std::ferror(in) != 0) {
    problem = file.path + ": cannot be read";
    return false;
  }
  return true;
}

bool crosscheck(const ReturnFile &person, const ReturnFile &contract, Result &out,
                std::string &problem) {
  out = Result();
  Keys<kStaffBytes> persons;
  Keys<kStaffBytes + kContractBytes> contracts;

  // The returns side by side (each is split in its own input format, and
  // the engine's line state is each thread's own); the persons are sorted
  // while the contracts are read.
  SideRead reads[2];
  {
    std::thread person_side([&] {
      read_side(kPerson, person, persons, reads[kPerson]);
      persons.sort();
    });
    read_side(kContract, contract, contracts, reads[kContract]);
    person_side.join();
  }
  for (int side = kPerson; side <= kContract; ++side) {
    if (!reads[side].ok) {
      problem = reads[side].problem;
      return false;
    }
    out.lines[side] = reads[side].lines;
    out.keyed[side] = reads[side].keyed;
    out.structure.insert(out.structure.end(), reads[side].structure.begin(),
                         reads[side].structure.end());
  }

  // The INSTID values of both returns with their lines' count, in the order
  // they were first seen: the person return's first.
  std::map<std::string, Tally, std::less<>> tallies = reads[kPerson].tally.values();
  for (const auto &[value, t] : reads[kContract].tally.values()) {
    auto [at, added] = tallies.try_emplace(value, t);
    if (added)
      at->second.order += kLongMark;
    else
      at->second.count += t.count;
  }

  // The institution: the value most lines hold (the first seen of equals);
  // each other value is a finding with the lines that hold it.
  if (!tallies.empty()) {
    auto best = tallies.begin();
    for (auto at = tallies.begin(); at != tallies.end(); ++at) {
      if (at->second.count > best->second.count ||
          (at->second.count == best->second.count && at->second.order < best->second.order))
        best = at;
    }
    out.institution = best->first;
    std::map<std::string, Finding, std::less<>> others;
    auto note = [&](std::string_view instid, int side, unsigned long line) {
      if (instid == out.institution)
        return;
      auto at = others.find(instid);
      if (at == others.end()) {
        at = others.try_emplace(std::string(instid)).first;
        at->second.kind = Kind::institution;
        at->second.instid = at->first;
      }
      at->second.lines[side].push_back(line);
    };
    for (const PersonEntry &e : persons.entries)
      note(persons.instid(e), kPerson, e.number());
    for (const ContractEntry &e : contracts.entries)
      note(contracts.instid(e), kContract, e.number());
    for (auto &[value, finding] : others) {
      for (std::vector<unsigned long> &lines : finding.lines)
        std::sort(lines.begin(), lines.end());
      out.findings.push_back(std::move(finding));
    }
  }

  // One merge of the sorted persons and contracts, STAFFID by STAFFID.
  contracts.sort();
  const auto &p = persons.entries;
  const auto &c = contracts.entries;
  // The lines of the STAFFID at hand in each return; kept from one STAFFID
  // to the next, so that only a finding allocates.
  std::vector<unsigned long> person_lines, contract_lines;
  std::string staff;
  auto add_finding = [&](Kind kind) {
    Finding f;
    f.kind = kind;
    f.staff = staff;
    f.lines[kPerson] = person_lines;
    f.lines[kContract] = contract_lines;
    out.findings.push_back(std::move(f));
  };
  size_t i = 0, j = 0;
  while (i < p.size() || j < c.size()) {
    int order = 0;
    if (i == p.size())
      order = 1;
    else if (j == c.size())
      order = -1;
    else
      order = compare_staff_across(persons, p[i], contracts, c[j]);
    person_lines.clear();
    contract_lines.clear();
    if (order <= 0) {
      staff.assign(persons.staff(p[i]));
      const size_t from = i;
      for (; i < p.size() && persons.compare_staff(p[from], p[i]) == 0; ++i)
        person_lines.push_back(p[i].number());
    } else {
      staff.assign(contracts.staff(c[j]));
    }
    if (order >= 0) {
      const size_t from = j;
      for (; j < c.size() && contracts.compare_staff(c[from], c[j]) == 0; ++j)
        contract_lines.push_back(c[j].number());
      // The duplicated contracts of the STAFFID: equal keys stand together.
      for (size_t k = from; k != j;) {
        size_t run_end = k + 1;
        while (run_end != j && contracts.compare_key(c[k], c[run_end]) == 0)
          ++run_end;
        if (run_end - k > 1) {
          Finding f;
          f.kind = Kind::duplicate_contract;
          f.staff = staff;
          f.contract.assign(contracts.contract(c[k]));
          for (size_t e = k; e != run_end; ++e)
            f.lines[kContract].push_back(c[e].number());
          f.lines[kPerson] = person_lines;
          out.findings.push_back(std::move(f));
        }
        k = run_end;
      }
      std::sort(contract_lines.begin(), contract_lines.end());
    }
    if (person_lines.size() > 1)
      add_finding(Kind::duplicate_person);
    if (order > 0)
      add_finding(Kind::contract_without_person);
    else if (order < 0)
      add_finding(Kind::person_without_contract);
  }

  // By kind, then by the first line concerned: the person line for the
  // kinds of persons, the contract line for those of contracts.
  auto first_line = [](const Finding &f) {
    const bool contract_first = f.kind == Kind::duplicate_contract ||
                                f.kind == Kind::contract_without_person ||
                                (f.kind == Kind::institution && f.lines[kPerson].empty());
    const auto &lines = f.lines[contract_first ? kContract : kPerson];
    const unsigned long side_order = f.kind == Kind::institution && contract_first ? 1 : 0;
    return std::pair(side_order, lines.empty() ? 0 : lines.front());
  };
  std::stable_sort(out.findings.begin(), out.findings.end(),
                   [&](const Finding &a, const Finding &b) {
                     if (a.kind != b.kind)
                       return a.kind < b.kind;
                     return first_line(a) < first_line(b);
                   });
  for (const Finding &f : out.findings)
    ++out.counts[static_cast<int>(f.kind)];
  return true;
}

bool crosscheck_counts_for_directory_pair(const std::string &person_dir,
                                          const std::string &contract_dir, PairCounts &out,
                                          std::string &problem) {
  out = PairCounts();
  ReturnFile person, contract;
  if (!find_return(person_dir, vora_cli::kit_record(vora_cli::KitKind::person), std::nullopt,
                   person, problem) ||
      !find_return(contract_dir, vora_cli::kit_record(vora_cli::KitKind::contract), std::nullopt,
                   contract, problem))
    return false;
  Result result;
  if (!crosscheck(person, contract, result, problem))
    return false;
  out.counts = result.counts;
  out.structure = result.structure.size();
  return true;
}

std::optional<std::string> sibling_directory(const std::string &directory, std::string_view kind) {
  const vora_cli::KitRecord *other = nullptr;
  for (const vora_cli::KitRecord &r : vora_cli::kKitRecords) {
    if (r.kind != kind)
      other = &r;
  }
  if (other == nullptr || vora_cli::find_kit_record(kind) == nullptr)
    return std::nullopt;
  // The directory's own name, also when it is given as "." or "../x/.".
  namespace fs = std::filesystem;
  const fs::path given = fs::path(directory).lexically_normal();
  std::error_code ec;
  fs::path named = fs::absolute(given, ec).lexically_normal();
  if (ec)
    return std::nullopt;
  if (!named.has_filename())
    named = named.parent_path();
  if (named.filename() != kind)
    return std::nullopt;
  const std::string sibling = (given / ".." / std::string(other->kind)).lexically_normal().string();
  if (!is_directory(sibling))
    return std::nullopt;
  ReturnFile found;
  std::string problem;
  if (!find_return(sibling, *other, std::nullopt, found, problem))
    return std::nullopt;
  return sibling;
}

} // namespace vora_cross
