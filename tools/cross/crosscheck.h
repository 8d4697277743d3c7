// crosscheck.h - the two returns of one institution checked against each
// other, and each for duplicate keys (`vora crosscheck`).
//
// A person return and a contract return describe the same staff: every
// contract belongs to a person, each person holds a contract, a key stands
// on one line, and every line names the same institution.  Each file's
// record and format are those the doctor finds at its head.  The returns
// are read as the programs read them: in the programs' pieces (so line
// numbers are the runs'), each line tested for the structure faults that
// stop a run and split by a line scanner over the record's own layout, in
// the format of that file.  A line that a run would stop on is named and
// left out.
//
// The keys are kept compactly, one fixed-size entry a line (digests of the
// key fields and the line number), grouped by hashing in parallel, and the
// texts read back from the file for the findings shown: memory grows by at
// most 48 bytes a line whatever the keys' length.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"
#include "vora/settings.h"

namespace vora_cross {

// The kinds of finding, in the order they are shown.  Each counts lines:
// those of the return it names (see counted_side), both returns' for
// institution, and the pair of returns for different-institutions.
enum class Kind {
  duplicate_person,        // person lines whose STAFFID stands on another person line
  duplicate_contract,      // contract lines whose STAFFID with CONTID stands on another
  contract_without_person, // contract lines whose STAFFID has no person line
  person_without_contract, // person lines whose STAFFID has no contract line (a warning)
  leading_zeros,           // lines whose STAFFID matches the other return's once padded
  institution,             // lines whose INSTID is not the one most lines hold
  different_institutions,  // the two returns are of two institutions
};
constexpr int kKinds = 7;

// The stable word of a kind ("duplicate-person"), a sentence for people and
// the unit of its count ("lines", or "pair" for different-institutions).
std::string_view kind_word(Kind kind);
std::string_view kind_sentence(Kind kind);
std::string_view kind_unit(Kind kind);
// Whether a kind is a warning rather than an error.
constexpr bool is_warning(Kind kind) {
  return kind == Kind::person_without_contract;
}

// The two returns.
enum Side { kPerson = 0, kContract = 1 };
std::string_view side_word(int side); // "person", "contract"

// The format a word names: csv, tab or fixed (as the options of vora gen
// and vora crosscheck write it); nullopt for any other word.
std::optional<vora::InputFormat> format_of_word(std::string_view word);

// One return to read.
struct ReturnFile {
  std::string path;                                    // the data file
  vora::InputFormat format = vora::InputFormat::comma; // how it is split
  std::string directory;                               // its working directory, or empty
  std::string page;                                    // the run's report.html there, or empty
  std::string holds; // the record the doctor finds its lines to hold ("contract"), or empty
};

// Finds the return an argument names: a data file, or a working directory,
// whose information file (the record's, written by its last run, also one
// that stopped) names the data file and its format.  A data file is read
// in format when one is given, else in the format the doctor finds its
// lines written in.  False, with problem set, when neither is there, when
// the doctor cannot read the file as a return (binary data, a line too
// long, fields another separator divides: the finding and its repair), or
// when a format is given for a working directory (the run's is the one).
bool find_return(const std::string &argument, const vora_cli::KitRecord &record,
                 std::optional<vora::InputFormat> format, ReturnFile &out, std::string &problem);

// Whether two returns can be checked against each other: false, with
// problem set, when both arguments name one file, or when a return holds
// the other record's lines (the two given the wrong way round), each said
// with what the doctor finds the files to hold.
bool check_pairing(const ReturnFile &person, const ReturnFile &contract, std::string &problem);

// A line left out: a run would stop on it.
struct StructureLine {
  int side = kPerson;
  unsigned long line = 0;
  std::string text; // in words: "zero-length line", "only 12 fields", ...
};

// One finding: its kind, its key (the texts of its first counted line) and
// the lines of each return that bear the key (ascending).
struct Finding {
  Kind kind = Kind::duplicate_person;
  std::string staff;        // STAFFID (every kind but institution and different-institutions)
  std::string contract;     // CONTID (duplicate-contract)
  std::string instid;       // INSTID (institution; the person return's for different-institutions)
  std::string other_instid; // the contract return's INSTID (different-institutions)
  std::array<std::vector<unsigned long>, 2> lines;
  int counted = kPerson; // the return whose lines the count holds; -1 both (institution)
  std::string fix;       // leading-zeros: the doctor's command that pads the keys
};

// The key fields of one line, read back from its return.
struct KeyTexts {
  std::string staff, contract, instid;
};

class FoundStore; // the compact findings and the returns they are read back from

// What a crosscheck found.  The findings are held compactly (their lines);
// their keys are read back from the returns when a finding is asked for.
struct Result {
  std::array<unsigned long, 2> lines{};       // lines read in each return
  std::array<unsigned long, 2> keyed{};       // lines whose keys were taken
  std::vector<StructureLine> structure;       // lines left out, in file order, person first
  std::string institution;                    // the INSTID most lines hold (of both returns,
                                              // or the person return's when they differ)
  std::array<unsigned long, kKinds> counts{}; // lines counted by each kind
  std::shared_ptr<const FoundStore> store;

  // Findings by kind, then by the first line concerned.
  size_t finding_count() const;
  Kind finding_kind(size_t k) const;
  Finding finding(size_t k) const;
  std::vector<Finding> findings() const; // every one (for small results)
  // The key fields of a line of a return (side).
  KeyTexts key_texts(int side, unsigned long line) const;

  // Whether a return holds no record: no line a key was taken from and
  // none left out.
  bool empty(int side) const;
  // Whether anything was found: a finding, a line left out or an empty
  // return (an empty return is not a clean one).
  bool found_any() const {
    return finding_count() != 0 || !structure.empty() || empty(kPerson) || empty(kContract);
  }
};

// Reads both returns and checks them.  False, with problem set, when a
// return cannot be read (not a regular file, or a read error).  workers is
// the threads that may read and match (0: as the programs choose: one
// under 1 MB, else about one for each 256 KB up to the processors less
// three; VORA_THREADS sets it).  With progress set, the reading shows the
// progress bar of vora_cli::Progress (on a terminal, after a second).
bool crosscheck(const ReturnFile &person, const ReturnFile &contract, Result &out,
                std::string &problem, int workers = 0, bool progress = false);

// Hands each line of a return that a run would not stop on to fn, with its
// line number, STAFFID, CONTID (empty for a person) and INSTID, as the
// program reads the fields; lines left out go to structure (when given).
// False, with problem set, when the file cannot be read.
using KeyLineFn = std::function<void(unsigned long line, std::string_view staff,
                                     std::string_view contract, std::string_view instid)>;
bool for_each_key_line(const ReturnFile &file, const vora_cli::KitRecord &record,
                       const KeyLineFn &fn, std::vector<StructureLine> *structure,
                       std::string &problem);

// The counts of a crosscheck of the returns last validated in two working
// directories, for the report and the batch index.
struct PairCounts {
  std::array<unsigned long, kKinds> counts{};
  unsigned long structure = 0; // lines left out
};

// What a caller that has read a working directory's return with the
// doctor (the same bytes, as the batch reads each return before its run)
// knows of it: the record its lines hold and the format they are written
// in, so that its head is not read again.  Only for a return of one byte a
// character, which the doctor reads as the programs do.
struct ReturnKnown {
  std::string holds;                                   // "contract" or "person"
  vora::InputFormat format = vora::InputFormat::comma; // as the doctor finds it
};

// The crosscheck counts of the person return validated in person_dir and
// the contract return validated in contract_dir.  False, with problem set,
// when either cannot be found or read.  A side's known facts, when given,
// stand for the doctor's reading of its head.
bool crosscheck_counts_for_directory_pair(const std::string &person_dir,
                                          const std::string &contract_dir, PairCounts &out,
                                          std::string &problem,
                                          const ReturnKnown *person_known = nullptr,
                                          const ReturnKnown *contract_known = nullptr);

// The other working directory of an institution's pair laid out by `vora
// init`: for ".../returns/contract" the sibling ".../returns/person" and
// the other way round, when it exists and holds that program's information
// file; nullopt otherwise.  kind is the record of directory ("contract" or
// "person").
std::optional<std::string> sibling_directory(const std::string &directory, std::string_view kind);

} // namespace vora_cross
