// batch_files.h - the small files of `vora batch`: the list of countries by
// institution that --countries names, the stamp that a finished run leaves
// in its working directory, by which the next batch knows whether anything
// that decides the run changed, and the directories the batch owns (made and
// entered without following links, under the lock of the work directory).
#pragma once

#include <cstdint>
#include <functional>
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

// What a finished run was made of: the return as it was, every other file
// that decides its result, and the command.  A run is reused only while all
// of it is what the next batch would run.
struct RunStamp {
  std::string source;    // the return's path as it was found (bytes shown as \xNN)
  std::string data_file; // the return's name in its working directory
  uint64_t size = 0;     // bytes
  int64_t mtime_ns = 0;  // last change, nanoseconds since the epoch (for people only)
  uint64_t checksum = 0; // of the whole of the return's bytes
  std::string command;   // the program and its words, as shown
  // The other inputs by name ("81047va.csv", "../veldcode.csv", "program"):
  // the checksum of each in hex, or "absent".
  std::map<std::string, std::string> inputs;
  // The checksum of the information file the run left; a run made in the
  // directory since (by a person, or another program) changes it.
  std::string run;
  // What the doctor read in the return (its record, format, institution,
  // findings) by name, so that a return whose bytes are the same is not
  // read again to learn it; no part of the run's identity.
  std::map<std::string, std::string> look;
};

// The stamp's file name in a working directory.
constexpr std::string_view kStampName = ".vora-batch";

// The stamp as text, and read back; false when the text is not a stamp.
std::string stamp_text(const RunStamp &stamp);
bool parse_stamp(std::string_view text, RunStamp &out);

// Whether two stamps describe the same run: the same return (path, name in
// the directory, size and bytes), command, other inputs and information
// file (the look follows from the bytes).  The time is not looked at: a return copied back with its
// old time is a changed return when its bytes differ.
bool same_run(const RunStamp &last, const RunStamp &now);

// The size and time of a file; false when it cannot be read.
bool file_facts(const std::string &path, uint64_t &size, int64_t &mtime_ns);
// A 64-bit checksum of bytes given in pieces of any size: FNV-1a steps on
// eight bytes at a time, then on each byte of the last few.
class ChecksumStream {
public:
  void add(const void *bytes, size_t n);
  uint64_t value() const;

private:
  uint64_t h_ = 0xcbf29ce484222325ULL;
  unsigned char pending_[8] = {}; // bytes of a word not yet whole
  size_t pending_n_ = 0;
};

// The checksum of a file's bytes, as ChecksumStream sums them; false when
// it cannot be read.
bool file_checksum(const std::string &path, uint64_t &checksum);
// The checksum of the file at path in hex, or "absent" when there is none.
std::string checksum_word(const std::string &path);

// Whether a return is as the stamp of its last run saw it: the same size
// and the same bytes, read whole whatever its time says.  now holds the
// return's facts and checksum afterwards; false when the return changed or
// cannot be read.
bool unchanged_since(const RunStamp &last, const std::string &path, RunStamp &now);

// A directory that the batch owns: made when it is missing (mode 0777 less
// the umask) and opened without following a link at its last name.  The
// descriptor, or -1 with problem set when path is a link, not a directory,
// or cannot be made.
int open_own_directory(const std::string &path, std::string &problem);

// The lock of a work directory: one batch at a time lays out, runs and
// indexes there.  The holder's process and start are written beside it, so
// that a second batch can say whom it waits for.
//
//   WorkLock lock;
//   if (!lock.take(work_fd, work, waiting, problem)) ...
//
// The lock ends when the WorkLock is destroyed (or its process ends).
class WorkLock {
public:
  WorkLock() = default;
  WorkLock(const WorkLock &) = delete;
  WorkLock &operator=(const WorkLock &) = delete;
  ~WorkLock();

  // Takes the lock of the work directory open at fd (shown as work).  When
  // another batch holds it, says so once through waiting (the sentence)
  // and waits until it ends, or until give_up() is true.  False, with
  // problem set, when the lock cannot be had.
  bool take(int fd, const std::string &work,
            const std::function<void(const std::string &)> &waiting,
            const std::function<bool()> &give_up, std::string &problem);

private:
  int fd_ = -1;
};

// The name of the file beside the lock that names its holder.
constexpr std::string_view kHolderName = ".vora-batch-holder";

} // namespace vora_batch
