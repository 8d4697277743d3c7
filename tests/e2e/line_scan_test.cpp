// line_scan_test.cpp - the line scan at every length across the groups of
// characters that it tests at once: the checksum of a sound line, and the
// position of an illegal character at the end of the text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

constexpr int kLongest = 49; // three groups of sixteen and a bit

// A text of n characters from a pattern with blanks in it; tabs only where
// they separate fields.
std::string text_of(int n, bool tabs) {
  const std::string pattern = tabs ? "A1 b,\tZ~9" : "A1 b,Z~9 \x7f";
  std::string t;
  for (int k = 0; k < n; ++k)
    t += pattern[static_cast<size_t>(k) % pattern.size()];
  return t;
}

unsigned checksum_of(const std::string &text) {
  unsigned x = 0;
  for (char c : text) {
    if (c != ' ' && c != '\t')
      x ^= static_cast<unsigned char>(c);
  }
  return x;
}

class LineScan : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    dir.write("81099va.csv", "INSTID,1001,a\n");
    dir.write("veldcode.csv", "V,1001,Physics\n");
    dir.write("postcode.csv", "P,AB1,Town\n");
  }
  RunResult run(const std::string &line, std::vector<std::string> args) {
    dir.write("data.csv", line + "\n");
    args.insert(args.begin(), {"data.csv", "-q", "-z"});
    if (GetParam())
      args.push_back("-tt");
    return run_program("testrec", args, dir.path());
  }
  ScratchDir dir;
};

TEST_P(LineScan, ChecksumOfASoundLineOfEveryLength) {
  for (int n = 1; n <= kLongest; ++n) {
    const std::string text = text_of(n, GetParam());
    const RunResult r = run(text, {});
    EXPECT_EQ(r.status, 1) << n << " characters";
    EXPECT_NE(dir.read("81099.INF").find(fmt("Checksum=%u\r\n", checksum_of(text))),
              std::string::npos)
        << n << " characters";
  }
}

TEST_P(LineScan, IllegalCharacterAtTheEndOfALineOfEveryLength) {
  const char illegal[] = {'\x01', '\x80', '\x1f', '\xff'};
  for (int n = 1; n <= kLongest; ++n) {
    const char c = illegal[n % 4];
    const RunResult r = run(text_of(n - 1, GetParam()) + c, {});
    EXPECT_EQ(r.status, 0) << n << " characters";
    const std::string message =
        fmt("\nIllegal character (%c) in Data File, Line 1 at position %d.\nProcessing terminated "
            "due to illegal character.\n",
            c, n);
    EXPECT_NE(dir.read("81099.err").find(message), std::string::npos) << n << " characters";
  }
}

INSTANTIATE_TEST_SUITE_P(CommasAndTabs, LineScan, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Tabs" : "Commas");
                         });

} // namespace
} // namespace vora_test
