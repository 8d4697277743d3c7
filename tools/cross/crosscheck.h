// crosscheck.h - the two returns of one institution checked against each
// other, and each for duplicate keys (`vora crosscheck`).
//
// A person return and a contract return describe the same staff: every
// contract belongs to a person, each person holds a contract, a key stands
// on one line, and every line names the same institution.  The returns are
// read as the programs read them: in the programs' pieces (so line numbers
// are the runs'), each line tested for the structure faults that stop a run
// and split with the engine's splitter over the record's own layout, in the
// format of that file.  A line that a run would stop on is named and left
// out.
//
// The keys are kept compactly, one fixed-size entry a line (the key fields'
// first characters and the line number), sorted, and matched in one merge:
// memory grows by at most 44 bytes a line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"
#include "vora/settings.h"

namespace vora_cross {

// The kinds of finding, in the order they are shown.
enum class Kind {
  duplicate_person,        // a STAFFID on more than one person line
  duplicate_contract,      // a STAFFID with CONTID on more than one contract line
  contract_without_person, // a contract whose STAFFID has no person line
  person_without_contract, // a person with no contract line (a warning)
  institution,             // an INSTID other than the one most lines hold
};
constexpr int kKinds = 5;

// The stable word of a kind ("duplicate-person") and a sentence for people.
std::string_view kind_word(Kind kind);
std::string_view kind_sentence(Kind kind);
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
};

// Finds the return an argument names: a data file (read in format, comma-
// separated when none is given), or a working directory, whose information
// file (the record's, written by its last run) names the data file and its
// format.  False, with problem set, when neither is there; a format given
// for a working directory is refused (the run's is the one).
bool find_return(const std::string &argument, const vora_cli::KitRecord &record,
                 std::optional<vora::InputFormat> format, ReturnFile &out, std::string &problem);

// A line left out: a run would stop on it.
struct StructureLine {
  int side = kPerson;
  unsigned long line = 0;
  std::string text; // in words: "zero-length line", "only 12 fields", ...
};

// One finding: its kind, its key and the lines of each return that bear the
// key (ascending).
struct Finding {
  Kind kind = Kind::duplicate_person;
  std::string staff;    // STAFFID (every kind but institution)
  std::string contract; // CONTID (duplicate-contract)
  std::string instid;   // INSTID (institution)
  std::array<std::vector<unsigned long>, 2> lines;
};

// What a crosscheck found.
struct Result {
  std::array<unsigned long, 2> lines{};       // lines read in each return
  std::array<unsigned long, 2> keyed{};       // lines whose keys were taken
  std::vector<StructureLine> structure;       // lines left out, in file order, person first
  std::string institution;                    // the INSTID most lines hold
  std::array<unsigned long, kKinds> counts{}; // findings of each kind
  std::vector<Finding> findings;              // by kind, then by the first line concerned

  // Whether anything was found: a finding or a line left out.
  bool found_any() const { return !findings.empty() || !structure.empty(); }
};

// Reads both returns and checks them.  False, with problem set, when a
// return cannot be read (not a regular file, or a read error).
bool crosscheck(const ReturnFile &person, const ReturnFile &contract, Result &out,
                std::string &problem);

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

// The crosscheck counts of the person return validated in person_dir and
// the contract return validated in contract_dir.  False, with problem set,
// when either cannot be found or read.
bool crosscheck_counts_for_directory_pair(const std::string &person_dir,
                                          const std::string &contract_dir, PairCounts &out,
                                          std::string &problem);

// The other working directory of an institution's pair laid out by `vora
// init`: for ".../returns/contract" the sibling ".../returns/person" and
// the other way round, when it exists and holds that program's information
// file; nullopt otherwise.  kind is the record of directory ("contract" or
// "person").
std::optional<std::string> sibling_directory(const std::string &directory, std::string_view kind);

} // namespace vora_cross
