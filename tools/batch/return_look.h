// return_look.h - what a batch needs to know of a return before it runs it:
// the export doctor's reading of the whole file (tools/doctor), which
// decides the record, the format and the institution, and whether the
// program can read the return as it stands.
//
// The institution is that of the first record line (a header row or a
// separator line is never one).  A return the doctor finds damaged carries
// the kinds of its findings and the one `vora fix` command that repairs
// what can be repaired, for its row of the index.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records.h"

namespace vora_batch {

struct ReturnLook {
  const vora_cli::KitRecord *record = nullptr; // nullptr when no line holds a kit record
  std::string format_switch;                   // "", "-tt" or "-tf"
  std::string institution;                     // INSTID of the first record line
  unsigned long lines = 0;
  int64_t mtime_ns = 0; // the return's last change
  // Why the program cannot read the return as it stands (fields cut by a
  // separator it does not take, lines of no format it reads, no record,
  // another record than its directory's); empty when it can.
  std::string unreadable;
  std::vector<std::string> kinds;     // kinds of the findings that change a run
  std::vector<std::string> sentences; // the sentences of those that stop it
  std::string fix_command;            // `vora fix` for every repair, or ""
};

// The look as a stamp keeps it (look_words), and back (false when the
// words are not a whole look, or hold what a stamp's line cannot: then the
// next batch reads the return again).
std::map<std::string, std::string> look_words(const ReturnLook &look);
bool look_of_words(const std::map<std::string, std::string> &words, ReturnLook &look);

// The doctor's look at the return at path; expected is the record of its
// working directory (nullptr: any).  False, with problem set, when the
// file cannot be read as a text file at all.
bool look_at_return(const std::string &path, const vora_cli::KitRecord *expected, ReturnLook &look,
                    std::string &problem);

} // namespace vora_batch
