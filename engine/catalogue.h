// catalogue.h - the binary message catalogue and the rule list.
#pragma once

#include <cstdint>
#include <string_view>

namespace vora {

// Opens the profile's catalogue file for binary reading ("Can't open: %s\n"
// and internal error 4 on failure) and loads its index.
void open_catalogue();
// Releases the index and closes the catalogue file.
void release_catalogue();
// Reads every message of the open catalogue, so that rule_message no longer
// reads the file (and may be called from several threads); false when one
// cannot be read.
bool preload_catalogue();
// Whether a catalogue is open.
bool catalogue_loaded();

// The short message of a rule for the report (at most 32 characters).
std::string_view rule_message(uint32_t rule);
// The long message of a rule from the rule list (output_files().rule_list).
std::string_view long_rule_message(uint32_t rule);

} // namespace vora
