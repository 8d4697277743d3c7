// fuzz_support.h - pieces shared by the fuzz targets: a scratch working
// directory, a small record whose fields hold the texts under test, and a
// check that stops the process with a message naming the broken property.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vora_fuzz {

constexpr int kMaxFields = 40; // fields of the small record

// Makes a fresh directory the working directory for the rest of the process:
// under $VORA_FUZZ_TMP when it is set, else /dev/shm (where file writes are
// cheap), else /tmp.  The directory and its files are removed at exit.
void enter_scratch_dir();

// Binds the small record with field_count fields of the given widths
// (contiguous fixed-length columns from position 0) and resets the run
// settings.  Its fields have no rules.
void bind_small_record(int field_count, const int *widths);

// Puts texts into the line buffer as the tokens of fields 0, 1, ... of the
// bound record, as a delimited splitter leaves them (each ended by a NUL),
// and selects comma-separated input.  Each text is cut at its first NUL and
// the whole at the buffer's size; fields without a text read as empty.
void put_tokens(std::initializer_list<std::string_view> texts);

// Writes a file of the working directory with the given bytes.
void write_file(const char *name, const void *data, size_t size);

// Reads a file of the working directory whole; empty when it is missing.
std::string read_file(const char *name);

// Writes the message to standard error and aborts, so that libFuzzer keeps
// the input as a crash.
[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace vora_fuzz

// Stops the run with the message when the condition does not hold.
#define FUZZ_CHECK(cond, ...)                                                                      \
  do {                                                                                             \
    if (!(cond))                                                                                   \
      ::vora_fuzz::fail(__VA_ARGS__);                                                              \
  } while (0)
