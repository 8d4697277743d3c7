// fuzz_support.cpp - the scratch directory, the small record and the
// failure report of the fuzz targets.
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "line_harness.h"
#include "vora/engine.h"
#include "vora/layout.h"
#include "vora/settings.h"
#include "vora/split.h"

namespace vora_fuzz {

namespace {

// Stays empty until enter_scratch_dir succeeds, which makes a second call there return at once.
std::string scratch; // the scratch directory, once made

// Removes the scratch directory with its files (at exit).
void remove_scratch() {
  if (scratch.empty())
    return;
  // The process must leave the directory before deleting it; if that fails, nothing is removed.
  if (chdir("/") != 0)
    return;
  // With an error code remove_all reports most failures instead of throwing, and an exception
  // leaving an exit handler would end the process.
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

// The validator of every field of the small record: no rule.
int no_rule() {
  vora::current_severity = 0;
  return 0;
}

// The small record: up to 40 fields named F01 to F40, one rule.
vora::FLD small_layout[kMaxFields];
vora::RuleDef small_rules[1] = {{1, 1, 99, 0}};
vora::RecordProfile small_profile = {
    99,          "81099",   0,           1,          1,      "81099va.csv", "81099.err",
    "81099.bin", ".ERRORS", ".WARNINGS", ".SUMMARY", ".INF", "81099rl.csv", 0,
    {1, 1},      "../"};
const vora::RulesVersion small_version = {0, 0, "0.1", "2004-01-01 00:00:00"};

} // namespace

void enter_scratch_dir() {
  if (!scratch.empty())
    return;
  const char *base = std::getenv("VORA_FUZZ_TMP");
  if (base == nullptr || *base == '\0')
    base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  // mkdtemp overwrites the six X characters in place, so the template has to be a writable string.
  std::string tmpl = std::string(base) + "/vora-fuzz-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) {
    std::perror("vora fuzz: scratch directory");
    std::abort();
  }
  scratch = tmpl;
  // Exit handlers do not run on std::abort, so a run that ends in fail() keeps its directory.
  std::atexit(remove_scratch);
}

void bind_small_record(int field_count, const int *widths) {
  // A count of 0 or less becomes 1, so widths must hold at least one entry even then.
  if (field_count < 1)
    field_count = 1;
  if (field_count > kMaxFields)
    field_count = kMaxFields;
  int position = 0;
  // Entries past field_count are rewritten too, so no width or column of an earlier, larger layout
  // survives.
  for (int i = 0; i < kMaxFields; ++i) {
    vora::FLD &f = small_layout[i];
    f.field_no = i + 1;
    std::snprintf(f.name, sizeof f.name, "F%02d", i + 1);
    f.type_code = 1;
    f.width = i < field_count ? widths[i] : 1;
    // Columns are running sums: widths 5, 4, 6, 2 give columns 0, 5, 9, 15 and a record length of
    // 17.
    f.column = position;
    f.dump_flag = 1;
    f.validator = no_rule;
    f.skip = 0;
    if (i < field_count)
      position += f.width;
  }
  small_profile.field_count = field_count;
  small_profile.record_length = position;
  vora_test::bind_test_record({small_layout, small_rules, &small_profile, &small_version});
}

// Lays the texts out as an already split line. With five fields, "ab", "" and "c" start at 0, 3
// and 4; the other two start at 6, on a zeroed byte, and so are empty.
void put_tokens(std::initializer_list<std::string_view> texts) {
  char *line = vora::line_buffer();
  std::memset(line, 0, vora::kLineBufferSize);
  const int n = vora::record().profile->field_count;
  int starts[kMaxFields] = {};
  int at = 0;
  int i = 0;
  for (std::string_view t : texts) {
    if (i == n)
      break;
    const size_t nul = t.find('\0');
    if (nul != std::string_view::npos)
      t = t.substr(0, nul);
    // Holding back one byte keeps the buffer's last byte NUL however long the texts are.
    const size_t room = static_cast<size_t>(vora::kLineBufferSize - 1 - at);
    if (t.size() > room)
      t = t.substr(0, room);
    std::memcpy(line + at, t.data(), t.size());
    starts[i++] = at;
    at += static_cast<int>(t.size());
    if (at < vora::kLineBufferSize - 1)
      ++at; // the NUL that ends the token
  }
  for (; i < n; ++i)
    starts[i] = at;
  vora::run_counters().line_length = at;
  vora::run_settings().input_format = vora::InputFormat::comma;
  vora::take_field_starts(starts, n);
}

void write_file(const char *name, const void *data, size_t size) {
  FILE *f = std::fopen(name, "wb");
  if (f == nullptr) {
    std::perror(name);
    std::abort();
  }
  // The size test lets an empty input come with a null pointer.
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
    std::perror(name);
    std::abort();
  }
  std::fclose(f);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const char *name) {
  std::ifstream f(name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Takes printf arguments and never returns; the abort signal is what makes libFuzzer keep the
// failing input.
void fail(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::fputs("\nvora fuzz: property broken: ", stderr);
  std::vfprintf(stderr, format, ap);
  std::fputc('\n', stderr);
  va_end(ap);
  std::abort();
}

} // namespace vora_fuzz
