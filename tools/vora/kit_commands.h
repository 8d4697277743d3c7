// kit_commands.h - what `vora init` and `vora inspect` do, as functions
// that other subcommands call: laying out one record's working directory,
// and looking at a return to learn its record, format and institution.
#pragma once

#include <string>
#include <vector>

#include "records.h"

namespace vora_cli {

// Lays out a working directory as `vora init` does: the shared lists
// (veldcode.csv, postcode.csv) in top when shared is set, and the record's
// files in top/dir_name unless dir_name is empty.  Files that are there and differ from the kit's
// copy are kept.  False, with fault set, when the kit is not found or a
// file or directory cannot be made.
bool lay_out_record_directory(const std::string &top, const KitRecord &record,
                              const std::string &dir_name, bool shared, std::string &fault);

// What `vora inspect` learns of a return.
struct ReturnLook {
  const KitRecord *record = nullptr; // nullptr when no line has a known RECID
  std::string format_switch;         // "", "-tt" or "-tf"
  std::string institution;           // INSTID of the first line
  size_t lines = 0;
  size_t bytes = 0;
  bool whole = false; // every line was looked at
  // What the program would stop at, one sentence each ("line 3: ..."); a
  // quick look finds none.
  std::vector<std::string> findings;
};

// Looks at the return at path: with whole, at every line as `vora inspect`
// does; else quickly, the record, format and institution from the first
// lines and the others only counted (line feeds), which is all a run needs.
// False, with problem set, when it cannot be read or is not a regular file.
bool look_at_return(const std::string &path, bool whole, ReturnLook &look, std::string &problem);

} // namespace vora_cli
