// return_look.h - what a batch needs to know of a return before it runs it,
// and what `vora inspect` says of one that the program stopped on.
//
// Before a run the batch takes a quick look at the head of each return: the
// record (by RECID), the format (tabs, commas, or fixed-length lines) and the
// institution of line 1, which give the working directory and the switches;
// the other lines are only counted.  Many returns are looked at side by
// side, so the look reads a block and holds nothing of the engine.  The full
// inspection of the export doctor (tools/doctor), whose findings and `vora
// fix` command a row carries, is made for a return whose run met a data
// structure error; it runs one at a time.
#pragma once

#include <string>
#include <vector>

#include "records.h"

namespace vora_batch {

struct ReturnLook {
  const vora_cli::KitRecord *record = nullptr; // nullptr when no line has a known RECID
  std::string format_switch;                   // "", "-tt" or "-tf"
  std::string institution;                     // INSTID of the first line
  unsigned long lines = 0;
};

// The quick look at the return at path.  False, with problem set, when it
// cannot be read or is not a regular file.
bool look_at_return(const std::string &path, ReturnLook &look, std::string &problem);

// What `vora inspect` finds that stops a run, one sentence each, and the
// `vora fix` command that repairs what can be repaired (empty when nothing).
// False, with problem set, when the return cannot be inspected.
bool inspect_findings(const std::string &path, std::vector<std::string> &findings,
                      std::string &fix_command, std::string &problem);

} // namespace vora_batch
