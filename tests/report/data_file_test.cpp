// data_file_test.cpp - the data file read in shares side by side gives what
// the piece reader gives, and records split in several threads at once are
// the ones split in one.
#include <thread>

#include <gtest/gtest.h>

#include "contract.h"
#include "data_file.h"
#include "report_support.h"

namespace report_test {
namespace {

using vora_report::DataScan;
using vora_report::ScanShares;

std::string repeated(char c, size_t n) {
  return std::string(n, c);
}

struct ScanCase {
  const char *name;
  std::string text;
};

// Files whose lines end in every way the piece reader knows, with lines at
// and past the length of a piece (which the shares leave to it).
const ScanCase kScanCases[] = {
    {"lines", "81047,ABCD,1\n81047,EFGH,2\n81047,IJKL,3\n"},
    {"no final line feed", "81047,ABCD,1\n81047,EFGH,2"},
    {"crlf and lone cr", "81047,AB CD\r\n\r\n81047,\rX\r\r\n\n\n"},
    {"blanks and high bytes", "a\tb\vc\fd e\n\xa0\x8b\x89\xe9\xff\x7f\n" + std::string("\0x\0", 3)},
    {"only line feeds", "\n\n\n\n"},
    {"one byte", "x"},
    {"longest piece", repeated('a', 4093) + "\n" + repeated('b', 10) + "\n"},
    {"longest tail", "x\n" + repeated('c', 4094)},
    {"a piece too long", repeated('a', 4094) + "\n" + "81047,ABCD\n"},
    {"cr lf at a piece's end", repeated('a', 4093) + "\r\n" + "b\n"},
    {"long tail", "x\n" + repeated('d', 9000)},
    {"many short lines",
     [] {
       std::string s;
       for (int k = 0; k < 3000; ++k)
         s += "81047," + std::to_string(k * 7919 % 1000) + (k % 3 == 0 ? ",\r\n" : " ,x\n");
       return s;
     }()},
};

void expect_same_scan(const DataScan &got, const std::vector<uint64_t> &got_offsets,
                      const DataScan &want, const std::vector<uint64_t> &want_offsets,
                      const std::string &what) {
  EXPECT_EQ(got.opened, want.opened) << what;
  EXPECT_EQ(got.read_error, want.read_error) << what;
  EXPECT_EQ(got.lines, want.lines) << what;
  EXPECT_EQ(got.checksum, want.checksum) << what;
  EXPECT_EQ(got.checksum_lines, want.checksum_lines) << what;
  EXPECT_EQ(got.institution, want.institution) << what;
  EXPECT_EQ(got_offsets, want_offsets) << what;
}

TEST(ReportDataScan, SharesSideBySideGiveWhatThePieceReaderGives) {
  const vora::RecordSet &record = contract_record();
  const ScanShares shares[] = {{8, 1}, {3, 5}, {2, 4096}, {8, uint64_t{4} << 20}};
  for (const ScanCase &c : kScanCases) {
    ScratchDir dir;
    dir.write("data.csv", c.text);
    for (const unsigned long limit : {0ul, 1ul, 2ul, 1000ul}) {
      std::vector<uint64_t> want_offsets;
      const DataScan want =
          vora_report::scan_data_file(dir.file("data.csv"), record, vora::InputFormat::comma, limit,
                                      &want_offsets, ScanShares{0, 1});
      ASSERT_TRUE(want.opened) << c.name;
      for (const ScanShares &s : shares) {
        const std::string what = std::string(c.name) + ", limit " + std::to_string(limit) + ", " +
                                 std::to_string(s.threads) + " threads of " +
                                 std::to_string(s.least_bytes) + " bytes";
        std::vector<uint64_t> offsets;
        const DataScan got = vora_report::scan_data_file(
            dir.file("data.csv"), record, vora::InputFormat::comma, limit, &offsets, s);
        expect_same_scan(got, offsets, want, want_offsets, what);
        // Without the offsets, the same counts.
        const DataScan bare = vora_report::scan_data_file(
            dir.file("data.csv"), record, vora::InputFormat::comma, limit, nullptr, s);
        expect_same_scan(bare, {}, want, {}, what + ", no offsets");
      }
    }
  }
}

// The checksum is the exclusive-or of the bytes that are not white space
// (space, tab, line feed, vertical tab, form feed, carriage return): every
// byte value, at every place of a block of the fold.
TEST(ReportDataScan, ChecksumLeavesOutExactlyTheWhiteSpace) {
  const vora::RecordSet &record = contract_record();
  ScratchDir dir;
  for (int b = 0; b < 256; ++b) {
    // The byte once at each of 23 places (an odd count, so it stays in the
    // fold), each line a tab-filled line of its own, and a Q at the end.
    std::string text;
    for (size_t at = 0; at < 69; at += 3) {
      std::string line = repeated('\t', 100) + "\n";
      line[at] = static_cast<char>(b);
      text += line;
    }
    text += "Q";
    const bool blank = b == ' ' || (b >= 9 && b <= 13);
    const unsigned want = (blank ? 0u : static_cast<unsigned>(b)) ^ 'Q';
    dir.write("data.csv", text);
    const DataScan scan = vora_report::scan_data_file(dir.file("data.csv"), record,
                                                      vora::InputFormat::comma, 0, nullptr);
    EXPECT_EQ(scan.checksum, want) << "byte " << b;
  }
}

TEST(ReportDataScan, MissingAndEmptyFiles) {
  ScratchDir dir;
  const vora::RecordSet &record = contract_record();
  EXPECT_FALSE(vora_report::scan_data_file(dir.file("none.csv"), record, vora::InputFormat::comma,
                                           0, nullptr)
                   .opened);
  dir.write("empty.csv", "");
  std::vector<uint64_t> offsets;
  const DataScan empty = vora_report::scan_data_file(dir.file("empty.csv"), record,
                                                     vora::InputFormat::comma, 0, &offsets);
  EXPECT_TRUE(empty.opened);
  EXPECT_EQ(empty.lines, 0u);
  EXPECT_EQ(offsets, std::vector<uint64_t>{0});
}

// Threads that split lines at once each have their engine's line buffer and
// token table over the one record: every field is the one that a lone split
// gives, and the record's table is left byte for byte as it was built.
TEST(ReportDataSplit, ThreadsSplitLinesAtOnceAsOneThreadDoes) {
  const vora::RecordSet &record = contract_record();
  const auto table_bytes = [&record] {
    const auto *bytes = reinterpret_cast<const unsigned char *>(record.layout);
    return std::vector<unsigned char>(bytes,
                                      bytes + sizeof(vora::FLD) * record.profile->field_count);
  };
  const std::vector<unsigned char> built = table_bytes();
  for (const char *format : {"csv", "fixed"}) {
    const vora::InputFormat input_format =
        std::string(format) == "fixed" ? vora::InputFormat::fixed : vora::InputFormat::comma;
    const std::string text = generated_return("contract", format, 400, 20, 5);
    std::vector<std::string> lines;
    for (size_t p = 0; p < text.size();) {
      const size_t e = text.find('\n', p);
      lines.push_back(text.substr(p, e - p));
      p = e + 1;
    }
    std::vector<std::vector<std::string>> alone;
    for (const std::string &line : lines)
      alone.push_back(vora_report::split_record(record, input_format, line));

    constexpr size_t kThreads = 4;
    std::vector<std::vector<std::vector<std::string>>> split(kThreads);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < kThreads; ++k) {
      threads.emplace_back([&, k] {
        auto scanner = std::make_unique<vora::LineScanner>(record, vora::Dialect{input_format});
        std::vector<std::string_view> fields;
        // Each thread takes every line, starting at a place of its own.
        for (size_t n = 0; n < lines.size(); ++n) {
          const std::string &line = lines[(n + k * 97) % lines.size()];
          vora_report::split_shown(*scanner, line, fields);
          split[k].emplace_back(fields.begin(), fields.end());
        }
      });
    }
    for (std::thread &t : threads)
      t.join();
    for (size_t k = 0; k < kThreads; ++k) {
      for (size_t n = 0; n < lines.size(); ++n)
        ASSERT_EQ(split[k][n], alone[(n + k * 97) % lines.size()])
            << format << ": thread " << k << ", line " << n;
    }
    EXPECT_TRUE(table_bytes() == built) << format;
  }
}

} // namespace
} // namespace report_test
