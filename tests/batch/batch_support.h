// batch_support.h - what the tests of `vora batch` share: runs of the
// built vora, returns of institutions of their own, the index's JSON by
// return, and the progress lines.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../report/json_check.h"
#include "scratch.h"

namespace batch_test {

namespace fs = std::filesystem;
using report_test::Json;
using report_test::JsonParser;
using vora_test::RunResult;

inline RunResult run_vora(const std::vector<std::string> &args, const std::string &dir) {
  return vora_test::run_program(vora_test::bin_path("vora"), args, dir);
}

// The second field of the first line: the institution of a generated return.
inline std::string institution_of(const std::string &text) {
  const size_t a = text.find(',');
  return text.substr(a + 1, text.find(',', a + 1) - a - 1);
}

// A return of the record with its own institution: the seeds are tried from
// seed on until the institution is one not in used.
inline std::string return_of_new_institution(const std::string &record, int lines, int errors,
                                             int seed, std::set<std::string> &used,
                                             const std::string &country = "1") {
  for (int s = seed;; ++s) {
    const vora_test::ScratchDir scratch;
    const RunResult r =
        run_vora({"gen", record, "--lines", std::to_string(lines), "--errors",
                  std::to_string(errors), "--seed", std::to_string(s), "--country", country},
                 scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    if (used.insert(institution_of(r.out)).second)
      return r.out;
  }
}

inline Json parse_json(const std::string &text) {
  Json doc;
  JsonParser parser(text);
  EXPECT_TRUE(parser.parse(doc)) << parser.error();
  return doc;
}

// The rows of the index by the base name of their return (pointers into
// doc, which must outlive them).
inline std::map<std::string, const Json *> rows_by_return(const Json &&doc) = delete;
inline std::map<std::string, const Json *> rows_by_return(const Json &doc) {
  std::map<std::string, const Json *> rows;
  for (const Json &row : doc["index"].items)
    rows[fs::path(row["data_file"].text).filename().string()] = &row;
  return rows;
}

// The progress lines of a batch that is not on a terminal: one per run.
inline std::vector<std::string> progress_lines(const std::string &err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  for (std::string l; std::getline(in, l);) {
    if (l.starts_with("vora batch: ["))
      out.push_back(l);
  }
  return out;
}

} // namespace batch_test
