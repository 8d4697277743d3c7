// kit_commands.h - what `vora init` does, as a function that other
// subcommands call: laying out one record's working directory.
#pragma once

#include <string>

#include "records.h"

namespace vora_cli {

// Lays out a working directory as `vora init` does: the shared lists
// (veldcode.csv, postcode.csv) in top when shared is set, and the record's
// files in top/dir_name unless dir_name is empty.  Files that are there and differ from the kit's
// copy are kept.  False, with fault set, when the kit is not found or a
// file or directory cannot be made.
bool lay_out_record_directory(const std::string &top, const KitRecord &record,
                              const std::string &dir_name, bool shared, std::string &fault);

} // namespace vora_cli
