// report_support.h - working directories after real runs of 81047 and
// 81046, for the report tests.
#pragma once

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.h"

namespace report_test {

using vora_test::ScratchDir;

inline std::string source_file(const std::string &relative) {
  return std::string(VORA_SOURCE_DIR) + "/" + relative;
}

inline std::string read_path(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A working directory with the kit's files of the program (code) and the
// shared lists.
inline void lay_out_kit(const ScratchDir &dir, const std::string &code) {
  for (const char *name : {"va.csv", "rl.csv"})
    dir.copy_from_source("kit/" + code + name, code + name);
  dir.copy_from_source("kit/veldcode.csv", "veldcode.csv");
  dir.copy_from_source("kit/postcode.csv", "postcode.csv");
  dir.write(code + ".bin", read_path(std::string(VORA_BUILD_DIR) + "/kit/" + code + ".bin"));
}

// A generated return: record "contract" or "person", format csv, tab or fixed.
inline std::string generated_return(const std::string &record, const std::string &format, int lines,
                                    int errors, int seed) {
  // The output is captured in a directory of its own: tests run side by side.
  const ScratchDir scratch;
  const vora_test::RunResult r = vora_test::run_program(
      vora_test::bin_path("vora"),
      {"gen", record, "--lines", std::to_string(lines), "--errors", std::to_string(errors), "--seed",
       std::to_string(seed), "--format", format},
      scratch.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Runs the program in dir on data.csv with the switches (one word each).
inline vora_test::RunResult run_validation(const ScratchDir &dir, const std::string &code,
                                           const std::vector<std::string> &switches,
                                           const std::string &data_name = "data.csv") {
  std::vector<std::string> args{data_name, "-q"};
  args.insert(args.end(), switches.begin(), switches.end());
  return vora_test::run_program(vora_test::bin_path(code), args, dir.path());
}

// A count of the information file, read with a pattern of its own.
inline long inf_count(const std::string &inf_text, const std::string &key) {
  std::smatch m;
  if (!std::regex_search(inf_text, m, std::regex(key + "=([0-9]+)")))
    return -1;
  return std::stol(m[1]);
}

} // namespace report_test
