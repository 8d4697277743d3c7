// fuzz_catalogue.cpp - fuzz target: the message catalogue loader,
// rule_message and long_rule_message on arbitrary files.
//
// Each input is a rule list and a catalogue file.  The catalogue is loaded
// as the engine loads it with -x; then the short message of every rule
// number that the file announces, and of a few others, is compared with a
// model of the format that uses only the entries lying wholly inside the
// file (the first occurrence of a number wins); a file too short for the
// rule numbers it announces is refused by the loader and left out.  The long message of the same
// numbers is looked up in the rule list and must stay within its line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue.h"
#include "fuzz_support.h"
#include "report.h"
#include "vora/settings.h"

namespace {

// The big-endian number of the four bytes of b at at.
uint32_t be32(const std::string &b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// The short message of rule in a catalogue of these bytes, as the report
// shows it.
std::string model_message(const std::string &file, uint32_t rule, bool dump_mode) {
  if (rule == 65535)
    return "Data too long for field.";
  if (file.size() >= 4) {
    const uint64_t n = be32(file, 0);
    for (uint64_t k = 0; k < n; ++k) {
      const uint64_t message = 4 + 4 * n + 32 * k;
      if (message + 32 > file.size())
        break;
      if (be32(file, 4 + 4 * k) != rule)
        continue;
      const std::string m = file.substr(message, 32);
      return m.substr(0, m.find('\0'));
    }
  }
  if (dump_mode)
    return "";
  char text[40];
  std::snprintf(text, sizeof text, "No error for %08lx           ",
                static_cast<unsigned long>(rule));
  return text;
}

} // namespace

// Works in a scratch directory with the small record bound.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vora_fuzz::enter_scratch_dir();
  // The load messages go to standard output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr)
    return 1;
  const int widths[1] = {5};
  vora_fuzz::bind_small_record(1, widths);
  return 0;
}

// Loads one catalogue and rule list and checks every lookup.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  vora::RunSettings &s = vora::run_settings();
  s.explain = 1;
  s.field_dump = in.ConsumeBool() ? 1 : 0;
  const uint32_t extra = in.ConsumeIntegral<uint32_t>();
  const std::string rule_list = in.ConsumeRandomLengthString(2048);
  const std::string file = in.ConsumeRemainingBytesAsString();
  vora_fuzz::write_file("81099.bin", file.data(), file.size());
  vora_fuzz::write_file("81099rl.csv", rule_list.data(), rule_list.size());

  // A count whose rule numbers the file cannot hold ends the run with
  // "Can't open" (the end-to-end tests hold that): it is not loaded here.
  if (file.size() >= 4 && 4 + 4 * uint64_t{be32(file, 0)} > file.size())
    return 0;
  vora::open_catalogue();
  FILE *list = std::fopen("81099rl.csv", "r");
  FUZZ_CHECK(list != nullptr, "the rule list cannot be opened");
  vora::output_files().rule_list = list;

  // Every announced number that the file holds, then a few others.
  std::string rules;
  const uint64_t n = file.size() >= 4 ? be32(file, 0) : 0;
  for (uint64_t k = 0; k < n && k < 64 && 8 + 4 * k <= file.size(); ++k)
    rules += file.substr(4 + 4 * k, 4);
  for (uint32_t r : {extra, 0u, 65535u, 4294967295u})
    for (int b = 3; b >= 0; --b)
      rules += static_cast<char>(r >> (8 * b));
  for (size_t at = 0; at + 4 <= rules.size(); at += 4) {
    const uint32_t rule = be32(rules, at);
    const std::string_view got = vora::rule_message(rule);
    FUZZ_CHECK(got.size() <= 32 && got.data()[got.size()] == '\0',
               "rule_message(%u) is longer than 32 or not terminated", rule);
    const std::string want = model_message(file, rule, s.field_dump != 0);
    FUZZ_CHECK(got == want, "rule_message(%u) is \"%.*s\", the model \"%s\"", rule,
               static_cast<int>(got.size()), got.data(), want.c_str());
    const std::string_view text = vora::long_rule_message(rule);
    FUZZ_CHECK(text.size() < 1024 && text.data()[text.size()] == '\0',
               "long_rule_message(%u) is longer than a line", rule);
  }

  vora::output_files().rule_list = nullptr;
  std::fclose(list);
  vora::release_catalogue();
  FUZZ_CHECK(!vora::catalogue_loaded(), "the catalogue is still open after its release");
  return 0;
}
