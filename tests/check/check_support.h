// check_support.h - helpers of the tests of vora check, vora explain and
// vora show: generated returns, the working directory a check names, and
// the JSON reader of the report tests.
#pragma once

#include <string>
#include <vector>

#include "json_check.h"
#include "kit_support.h"
#include "scratch.h"

namespace check_test {

using report_test::Json;
using vora_test::RunResult;
using vora_test::ScratchDir;

// `vora gen KIND --lines N --errors P --seed S --country K [more...]`.
inline std::string generated(const std::string &kind, int lines, int errors, int country,
                             std::vector<std::string> more = {}, int seed = 7) {
  ScratchDir dir;
  std::vector<std::string> args = {"gen",      kind,
                                   "--lines",  std::to_string(lines),
                                   "--errors", std::to_string(errors),
                                   "--seed",   std::to_string(seed)};
  if (country != 0) {
    args.emplace_back("--country");
    args.push_back(std::to_string(country));
  }
  args.insert(args.end(), more.begin(), more.end());
  const RunResult r = vora_test::run_vora(args, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Field k (0-based) of the first line, cut at d.
inline std::string first_line_field(const std::string &text, char d, int k) {
  const std::string line = text.substr(0, text.find('\n'));
  size_t start = 0;
  for (int n = 0; n < k; ++n)
    start = line.find(d, start) + 1;
  return line.substr(start, line.find(d, start) - start);
}

// The directory after "Working directory: " in a check's output.
inline std::string working_directory(const std::string &out) {
  const std::string mark = "Working directory: ";
  const size_t at = out.find(mark);
  if (at == std::string::npos)
    return {};
  const size_t from = at + mark.size();
  return out.substr(from, out.find(" (", from) - from);
}

inline Json parse_json(const std::string &text) {
  Json doc;
  report_test::JsonParser parser(text);
  EXPECT_TRUE(parser.parse(doc)) << parser.error() << "\n" << text.substr(0, 400);
  return doc;
}

// What the schema docs/<schema> finds wrong with each document, written to
// files of dir: status 0 when all follow it, 1 with the faults on err.
inline RunResult schema_faults(const ScratchDir &dir, const std::string &schema,
                               const std::vector<std::string> &documents) {
  std::vector<std::string> args = {vora_test::source_path("tests/cross/schema_check.py"),
                                   vora_test::source_path("docs/" + schema)};
  for (size_t k = 0; k < documents.size(); ++k) {
    const std::string name = "doc" + std::to_string(k) + ".json";
    dir.write(name, documents[k]);
    args.push_back(name);
  }
  return vora_test::run_program("/usr/bin/python3", args, dir.path());
}

// The value of key in an information file (CR LF lines), or "".
inline std::string inf_value(const std::string &inf, const std::string &key) {
  for (std::string line : vora_test::split_lines(inf)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.rfind(key + "=", 0) == 0)
      return line.substr(key.size() + 1);
  }
  return {};
}

} // namespace check_test
