// fuzz_ini.cpp - fuzz target: the settings file store on arbitrary file
// contents, in a scratch directory.
//
// Each input is a section and key name (from the names the engine uses, in
// varied letter case), a value, a buffer size and the old content of the
// file.  The target checks that
//   - ini_get never writes more than its buffer and answers the length of
//     what it copied;
//   - after ini_set the key reads back as the value with its line ends
//     flattened (once a second write has brought the file's occurrences of a
//     repeated section or key into order);
//   - repeated writes of the same key settle: the fourth write leaves the same
//     bytes as the second (each write reverses the order of sections and keys);
//   - a write leaves no temporary file behind.
#include <fuzzer/FuzzedDataProvider.h>

#include <dirent.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "vora/ini.h"

namespace {

constexpr char kFile[] = "store.ini";

// The value as the store writes it: line ends at its start and end dropped,
// each one inside (CR, LF or a CR LF pair) one space.
std::string flattened(std::string_view v) {
  auto is_end = [](char c) { return c == '\r' || c == '\n'; };
  size_t first = 0;
  size_t last = v.size();
  while (first < last && is_end(v[first]))
    ++first;
  while (last > first && is_end(v[last - 1]))
    --last;
  std::string out;
  for (size_t i = first; i < last; ++i) {
    if (!is_end(v[i])) {
      out += v[i];
      continue;
    }
    if (v[i] == '\r' && i + 1 < last && v[i + 1] == '\n')
      ++i;
    out += ' ';
  }
  return out;
}

// The names of the files in the working directory other than the store.
std::string other_files() {
  std::string names;
  DIR *d = opendir(".");
  if (d == nullptr)
    return "(unreadable directory)";
  while (dirent *e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
        std::strcmp(e->d_name, kFile) != 0)
      names += std::string(e->d_name) + " ";
  }
  closedir(d);
  return names;
}

// ini_get of section and key with room bytes; its answer must be the
// length of what it copied.
std::string get(const char *section, const char *key, size_t room) {
  std::string out(room + 8, '#');
  const size_t n = vora::ini_get(section, key, "", out.data(), room, kFile);
  FUZZ_CHECK(n == std::strlen(out.c_str()), "ini_get answered %zu for a text of %zu", n,
             std::strlen(out.c_str()));
  return out.substr(0, n);
}

} // namespace

// Works in a scratch directory.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vora_fuzz::enter_scratch_dir();
  return 0;
}

// One old file, one lookup and four writes of one key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const kSections[] = {"Main", "MAIN", "main", "Flags", "Contact", "Args", "x"};
  static const char *const kKeys[] = {"ExitCode", "EXITCODE", "Name", "Arg000", "nArgs", "k"};
  FuzzedDataProvider in(data, size);
  const char *section = kSections[in.ConsumeIntegralInRange<size_t>(0, 6)];
  const char *key = kKeys[in.ConsumeIntegralInRange<size_t>(0, 5)];
  std::string value = in.ConsumeRandomLengthString(300);
  value = value.substr(0, value.find('\0'));
  const size_t room = in.ConsumeIntegralInRange<size_t>(0, 40);
  const std::string old = in.ConsumeRemainingBytesAsString();
  vora_fuzz::write_file(kFile, old.data(), old.size());

  // ini_get writes at most room bytes, the terminator included.
  std::string out(room + 8, '#');
  const size_t n = vora::ini_get(section, key, "default", out.data(), room, kFile);
  if (room == 0) {
    FUZZ_CHECK(n == 0, "ini_get with no room answered %zu", n);
  } else {
    FUZZ_CHECK(n < room && out[n] == '\0', "ini_get overran a buffer of %zu", room);
    FUZZ_CHECK(n == std::strlen(out.c_str()), "ini_get answered the wrong length");
  }
  for (size_t k = room; k < out.size(); ++k)
    FUZZ_CHECK(out[k] == '#', "ini_get wrote past its buffer of %zu", room);

  const std::string want = flattened(value);
  std::string after[5];
  for (int write = 1; write <= 4; ++write) {
    FUZZ_CHECK(vora::ini_set(section, key, value.c_str(), kFile) == 1, "ini_set did not answer 1");
    after[write] = vora_fuzz::read_file(kFile);
    FUZZ_CHECK(other_files().empty(), "a write left files behind: %s", other_files().c_str());
    if (write >= 2)
      FUZZ_CHECK(get(section, key, want.size() + 1) == want,
                 "after write %d the key does not read back as its value", write);
  }
  FUZZ_CHECK(after[4] == after[2], "the fourth write differs from the second");
  return 0;
}
