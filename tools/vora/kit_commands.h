// kit_commands.h - what `vora init` and `vora catalogue` do, as functions
// that other subcommands call: laying out one record's working directory,
// finding the kit's catalogues, reading one message of a catalogue.
#pragma once

#include <cstdint>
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

// The directory of the kit's message catalogues (the .bin files), found as
// `vora init` finds the kit; "" when there is none.
std::string kit_catalogue_dir();

// The short message of rule in the catalogue at path, as the report shows
// it.  False with problem set when the file cannot be read or holds no
// message for the rule.
bool catalogue_message(const std::string &path, uint32_t rule, std::string &message,
                       std::string &problem);

} // namespace vora_cli
