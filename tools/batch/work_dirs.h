// work_dirs.h - the working directories of `vora batch`, for the commands
// that lay out and reuse them as the batch does (`vora check`): their
// names, the record's files, the place of the return, and whether the
// last run there is still the return's (by the bytes of every input that
// decides it).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "batch_files.h"
#include "pool.h"
#include "records.h"

namespace vora_batch {

// The name of a working directory: <institution>-<program>, with bytes
// that are not letters or digits written as '_' ("unknown" for no
// institution).
std::string working_directory_name(std::string_view institution, std::string_view code);

// The directory of the vora program, where 81047 and 81046 stand.
std::string programs_directory();

// Whether dir holds the record's files already (valid entries, catalogue,
// rule list), which a lay-out keeps as they are.
bool record_laid_out(const std::string &dir, const vora_cli::KitRecord &record);

// Places a copy of the return input in directory as data_name, through a
// temporary file and a rename, and its checksum (of the bytes copied, those
// the run reads) in checksum when given.  input is only read; the copy is
// never a link that a write could reach.  With known, the checksum of the
// return's bytes as the caller read them, a copy there of the return's size
// whose bytes have that checksum stays without the return being read again.
// False with problem set.
bool place_return(const std::string &input, const std::string &directory,
                  const std::string &data_name, std::string &problem, uint64_t *checksum = nullptr,
                  const uint64_t *known = nullptr);

// The files other than the return that decide a run of record in
// directory, as a stamp keeps them (RunStamp::inputs): the record's
// valid-entries file, catalogue and rule list, the shared lists where the
// program looks for them (its directory, then the one above), and the
// program beside vora.
std::map<std::string, std::string> run_inputs(const std::string &directory,
                                              const vora_cli::KitRecord &record);

// Whether the last finished run of record in directory is what a run of
// source with command would be now (by the stamp the run left): the same
// bytes of source (read whole), the same command and other inputs, and no
// run made there since.  now holds the return's facts, checksum and inputs
// afterwards when they could be read.
bool last_run_still_holds(const std::string &directory, const vora_cli::KitRecord &record,
                          const std::string &source, const std::string &command, RunStamp &now);

// The stamp of a finished run, for last_run_still_holds: written after
// the run, with its inputs when the stamp lacks them and the checksum of
// the information file the run left (both set in stamp), and removed
// before it (a run stopped half way leaves none).
bool write_run_stamp(const std::string &directory, RunStamp &stamp, std::string &problem);
void remove_run_stamp(const std::string &directory);

// Why a run of the pool gave no run to report (not started, ended by a
// signal, a status other than the programs' 0 and 1, with the last words
// it wrote), or empty.
std::string why_no_run(const PoolResult &result);

} // namespace vora_batch
