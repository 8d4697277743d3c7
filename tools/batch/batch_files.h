// batch_files.h - the small files of `vora batch`: the list of countries by
// institution that --countries names, and the stamp that a finished run
// leaves in its working directory, by which the next batch knows whether
// the return changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vora_batch {

// The country of each institution: 1 England ... 4 Northern Ireland.
using CountryList = std::map<std::string, unsigned>;

// A country as a list writes it: its digit or its name, without case
// ("1", "england", "Northern Ireland"); nullopt for anything else.
std::optional<unsigned> read_country(std::string_view text);

// Parses a list of lines "institution,country" (a value may stand in
// double quotes; a first line whose country is not one is a heading; blank
// lines are passed over).  False, with problem set to "line N: ...", on a
// line that is neither.
bool parse_country_list(std::string_view text, CountryList &out, std::string &problem);

// What a finished run was made of: the return as it was, and the command.
struct RunStamp {
  std::string source;    // the return's path as it was found
  uint64_t size = 0;     // bytes
  int64_t mtime_ns = 0;  // last change, nanoseconds since the epoch
  uint64_t checksum = 0; // FNV-1a of the bytes
  std::string command;   // the program and its words, as shown
};

// The stamp's file name in a working directory.
constexpr std::string_view kStampName = ".vora-batch";

// The stamp as text, and read back; false when the text is not a stamp.
std::string stamp_text(const RunStamp &stamp);
bool parse_stamp(std::string_view text, RunStamp &out);

// The size and time of a file; false when it cannot be read.
bool file_facts(const std::string &path, uint64_t &size, int64_t &mtime_ns);
// A 64-bit checksum of a file's bytes (FNV-1a steps on eight bytes at a
// time); false when it cannot be read.
bool file_checksum(const std::string &path, uint64_t &checksum);

// Whether a return is as the stamp of its last run saw it: the same size
// and the same bytes (the time is only a shortcut: when size and time
// agree, the bytes are not read again).  now holds the return's facts and
// checksum afterwards; false when the return changed or cannot be read.
bool unchanged_since(const RunStamp &last, const std::string &path, RunStamp &now);

} // namespace vora_batch
