// line_scanner_test.cpp - the line scanner: the structure fault and the
// fields of each line in the three formats, the same as the run's own
// splitter gives; scanners that share a thread and share nothing; lines
// taken after a longer one; a file read piece by piece.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "line_tokens.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/line_scanner.h"
#include "vora/reader.h"
#include "vora/structure.h"

namespace {

using vora::InputFormat;
using vora::LineFault;

int no_rule() {
  return 0;
}

// A record of four fields: a record type whose third character is '0' (so
// that the field-count test applies), an institution, a key and a name,
// in fixed columns one after another.
struct SmallRecord {
  vora::FLD layout[4];
  vora::RuleDef rules[1] = {{1, 1, 1, 0}};
  vora::RecordProfile profile{};
  vora::RulesVersion version{0, 0, "1.0", "2024-01-01 00:00:00"};

  SmallRecord(const char *code, std::initializer_list<std::pair<const char *, int>> fields) {
    int column = 0;
    int i = 0;
    for (const auto &[name, width] : fields) {
      vora::FLD &f = layout[i];
      f = vora::FLD{};
      f.field_no = i + 1;
      std::strncpy(f.name, name, sizeof f.name - 1);
      f.width = width;
      f.column = column;
      f.validator = no_rule;
      column += width;
      ++i;
    }
    std::strncpy(profile.code, code, sizeof profile.code - 1);
    profile.field_count = i;
    profile.record_length = column;
    profile.rule_count = 1;
  }
  vora::RecordSet set() { return {layout, rules, &profile, &version}; }
};

SmallRecord &four_fields() {
  static SmallRecord r("81047", {{"RECID", 5}, {"INSTID", 4}, {"STAFFID", 13}, {"NAME", 8}});
  return r;
}

struct ScanCase {
  const char *name;
  InputFormat format;
  std::string piece; // as a read gives it
  LineFault fault;
  int fields;                      // the splitter's result
  int position;                    // illegal_character: where
  std::vector<std::string> values; // shown(i) of each field (fault none)
};

const ScanCase kScanCases[] = {
    {"comma line",
     InputFormat::comma,
     "81047,1234,1234567890128,SMITH\n",
     LineFault::none,
     4,
     0,
     {"81047", "1234", "1234567890128", "SMITH"}},
    {"comma line with CR LF",
     InputFormat::comma,
     "81047,1234,1234567890128,SMITH\r\n",
     LineFault::none,
     4,
     0,
     {"81047", "1234", "1234567890128", "SMITH"}},
    {"quoted comma",
     InputFormat::comma,
     "81047,1234,1234567890128,\"SMITH,J\"\n",
     LineFault::none,
     4,
     0,
     {"81047", "1234", "1234567890128", "SMITH,J"}},
    {"quote out of place",
     InputFormat::comma,
     "81047,\"1234\"x,1234567890128,SMITH\n",
     LineFault::quote,
     -1,
     0,
     {}},
    {"too few fields", InputFormat::comma, "81047,1234\n", LineFault::short_line, 2, 0, {}},
    {"too few fields of another record type",
     InputFormat::comma,
     "81147,1234\n",
     LineFault::none,
     2,
     0,
     {"81147", "1234", "", ""}},
    {"zero-length line", InputFormat::comma, "\n", LineFault::empty_line, 0, 0, {}},
    {"zero-length line of a CR LF", InputFormat::comma, "\r\n", LineFault::empty_line, 0, 0, {}},
    {"illegal character",
     InputFormat::comma,
     "81047,12\x01"
     "4,1234567890128,SMITH\n",
     LineFault::illegal_character,
     0,
     9,
     {}},
    {"byte above 127",
     InputFormat::comma,
     "81047,1234,1234567890128,SM\xc9TH\n",
     LineFault::illegal_character,
     0,
     28,
     {}},
    {"tab in a comma line",
     InputFormat::comma,
     "81047\t1234\n",
     LineFault::illegal_character,
     0,
     6,
     {}},
    {"tab line",
     InputFormat::tab,
     "81047\t1234\t1234567890128\tSMITH\n",
     LineFault::none,
     4,
     0,
     {"81047", "1234", "1234567890128", "SMITH"}},
    {"short tab line passes the count",
     InputFormat::tab,
     "81047\t1234\n",
     LineFault::none,
     2,
     0,
     {"81047", "1234", "", ""}},
    {"fixed line",
     InputFormat::fixed,
     "810471234123456789012 SMITH   \n",
     LineFault::none,
     4,
     0,
     {"81047", "1234", "123456789012", "SMITH"}},
    {"short fixed line", InputFormat::fixed, "810471234123\n", LineFault::short_line, 2, 0, {}},
};

class ScannerLines : public testing::TestWithParam<ScanCase> {};

TEST_P(ScannerLines, GivesTheFaultAndTheFieldsOfEachLine) {
  const ScanCase &c = GetParam();
  vora::LineScanner scanner(four_fields().set(), {c.format});
  const vora::LineStructure &s = scanner.scan(c.piece);
  EXPECT_EQ(s.fault, c.fault);
  EXPECT_EQ(s.fields, c.fields);
  EXPECT_EQ(s.position, c.position);
  EXPECT_EQ(scanner.number(), 1u);
  if (c.fault == LineFault::illegal_character) {
    EXPECT_EQ(s.byte, static_cast<unsigned char>(c.piece[static_cast<size_t>(c.position - 1)]));
  }
  for (size_t i = 0; i < c.values.size(); ++i)
    EXPECT_EQ(scanner.shown(static_cast<int>(i)), c.values[i]) << "field " << i;
}

// The run's own path (the thread's scanner, as the driver tests a line) must
// find the same fault and the same fields as a scanner of its own.
TEST_P(ScannerLines, AgreesWithTheRunsOwnSplit) {
  const ScanCase &c = GetParam();
  vora::bind_record(four_fields().set());
  char *line = vora::line_buffer();
  std::memset(line, 0, vora::kLineBufferSize);
  std::memcpy(line, c.piece.data(), c.piece.size());
  const vora::PieceText text = vora::cut_line_end(line, static_cast<int>(c.piece.size()));
  const vora::LineStructure run = vora::check_line_structure(text, c.format);

  vora::LineScanner scanner(four_fields().set(), {c.format});
  const vora::LineStructure &own = scanner.scan(c.piece);
  EXPECT_EQ(own.fault, run.fault);
  EXPECT_EQ(own.fields, run.fields);
  EXPECT_EQ(own.position, run.position);
  if (run.fault == LineFault::none) {
    for (int i = 0; i < scanner.field_count(); ++i) {
      EXPECT_EQ(scanner.field(i), vora::field_view(i)) << "field " << i;
      EXPECT_EQ(scanner.raw(i), vora::field_raw_view(i)) << "field " << i;
    }
  }
  std::memset(line, 0, vora::kLineBufferSize);
  vora::clear_line_tokens();
}

INSTANTIATE_TEST_SUITE_P(Formats, ScannerLines, testing::ValuesIn(kScanCases),
                         [](const testing::TestParamInfo<ScanCase> &info) {
                           std::string name;
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Two scanners of other records and formats, and the thread's own line, in
// one thread: each keeps its own line.
TEST(LineScanner, ScannersInOneThreadShareNothing) {
  static SmallRecord three("81046", {{"RECID", 5}, {"STAFFID", 13}, {"SURNAME", 10}});
  vora::bind_record(four_fields().set());
  char *line = vora::line_buffer();
  std::memset(line, 0, vora::kLineBufferSize);
  const std::string own = "81047,9999,0000000000000,OWN";
  std::memcpy(line, own.data(), own.size());
  ASSERT_EQ(vora::check_line_structure({static_cast<int>(own.size()), static_cast<int>(own.size())},
                                       InputFormat::comma)
                .fault,
            LineFault::none);

  vora::LineScanner a(four_fields().set(), {InputFormat::comma});
  vora::LineScanner b(three.set(), {InputFormat::tab});
  a.scan("81047,1234,1234567890128,SMITH\n");
  b.scan("81046\t2222222222222\tJONES\n");
  EXPECT_EQ(a.field(2), "1234567890128");
  EXPECT_EQ(b.field(1), "2222222222222");
  EXPECT_EQ(b.field(2), "JONES");
  EXPECT_EQ(b.field_count(), 3);
  a.scan("81047,5678,1111111111111,BROWN\n");
  EXPECT_EQ(b.field(2), "JONES"); // b's line is untouched by a's next
  EXPECT_EQ(a.field(3), "BROWN");
  EXPECT_EQ(a.number(), 2u);
  EXPECT_EQ(b.number(), 1u);
  // The thread's line and record are as they were.
  EXPECT_EQ(vora::field_view(3), "OWN");
  EXPECT_EQ(vora::field_view(1), "9999");
  EXPECT_EQ(vora::record().layout, four_fields().layout);
  std::memset(line, 0, vora::kLineBufferSize);
  vora::clear_line_tokens();
}

// A line after a longer one reads nothing of it: in the fixed-length format
// the columns beyond a short line's end are empty, not the line before's.
TEST(LineScanner, ALineAfterALongerOneReadsNothingOfIt) {
  vora::LineScanner fixed(four_fields().set(), {InputFormat::fixed});
  ASSERT_EQ(fixed.scan("810471234123456789012 SMITH   \n").fault, LineFault::none);
  // A record type other than ...0.. passes the field count, so the short
  // line is split and its fields read.
  ASSERT_EQ(fixed.scan("811471234\n").fault, LineFault::none);
  EXPECT_EQ(fixed.raw(1), "1234");
  EXPECT_EQ(fixed.raw(2), "");
  EXPECT_EQ(fixed.raw(3), "");

  vora::LineScanner comma(four_fields().set(), {InputFormat::comma});
  comma.scan("81047,1234,1234567890128,SMITHERSON\n");
  ASSERT_EQ(comma.scan("81147,12\n").fault, LineFault::none);
  EXPECT_EQ(comma.field(1), "12");
  EXPECT_EQ(comma.field(3), "");
  // A zero-length line has no fields.
  ASSERT_EQ(comma.scan("\n").fault, LineFault::empty_line);
  EXPECT_EQ(comma.field(0), "");
}

// The longest piece a read gives is taken whole; anything longer is cut to
// it, never written past the buffer.
TEST(LineScanner, ALongPieceIsCutToTheLongestARead) {
  vora::LineScanner scanner(four_fields().set(), {InputFormat::comma});
  std::string piece = "81047,1234,1234567890128,";
  piece.append(static_cast<size_t>(vora::kPieceRoom) * 2, 'A');
  const vora::LineStructure &s = scanner.scan(piece);
  EXPECT_EQ(s.fault, LineFault::none);
  EXPECT_EQ(scanner.length(), vora::kPieceRoom - 1);
  EXPECT_EQ(scanner.field(3).size(), 1024u); // a delimited field reads at most 1024
  EXPECT_EQ(scanner.split(piece), 4);
  EXPECT_EQ(scanner.length(), vora::kMaxPiece);
  EXPECT_EQ(scanner.split(""), 0);
  EXPECT_EQ(scanner.field(0), "");
}

// A file read piece by piece: numbers and faults line by line.
TEST(LineScanner, ReadsAFileLineByLine) {
  const std::string bytes = "81047,1234,1234567890128,SMITH\n"
                            "\n"
                            "81047,12\x02"
                            "4,1234567890128,SMITH\r\n"
                            "81047,1234\n"
                            "81047,1234,1234567890128,LAST";
  std::FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  auto reader = std::make_unique<vora::PieceReader>(f);
  auto scanner =
      std::make_unique<vora::LineScanner>(four_fields().set(), vora::Dialect{InputFormat::comma});
  std::vector<LineFault> faults;
  std::vector<std::string> last_fields;
  while (scanner->read(*reader)) {
    faults.push_back(scanner->fault());
    last_fields.emplace_back(scanner->field(3));
  }
  std::fclose(f);
  const std::vector<LineFault> want = {LineFault::none, LineFault::empty_line,
                                       LineFault::illegal_character, LineFault::short_line,
                                       LineFault::none};
  EXPECT_EQ(faults, want);
  EXPECT_EQ(scanner->number(), 5u);
  EXPECT_EQ(last_fields.front(), "SMITH");
  EXPECT_EQ(last_fields.back(), "LAST");
}

// A record of forty fields of twenty characters: its lines are long enough
// that the comma splitter takes them a block of characters at a time.
struct WideRecord {
  static constexpr int kFields = 40;
  vora::FLD layout[kFields];
  vora::RuleDef rules[1] = {{1, 1, 1, 0}};
  vora::RecordProfile profile{};
  vora::RulesVersion version{0, 0, "1.0", "2024-01-01 00:00:00"};

  WideRecord() {
    for (int i = 0; i < kFields; ++i) {
      layout[i] = vora::FLD{};
      layout[i].field_no = i + 1;
      std::snprintf(layout[i].name, sizeof layout[i].name, "F%d", i + 1);
      layout[i].width = 20;
      layout[i].column = 20 * i;
      layout[i].validator = no_rule;
    }
    std::strncpy(profile.code, "81047", sizeof profile.code - 1);
    profile.field_count = kFields;
    profile.record_length = 20 * kFields;
    profile.rule_count = 1;
  }
  vora::RecordSet set() { return {layout, rules, &profile, &version}; }
};

// Field i of a comma-separated line as the record reads it: the record's
// last field runs to the end of the line, commas and all, and a field that
// the line does not reach is empty.
std::string expected_field(const std::string &line, int i, int fields) {
  size_t from = 0;
  for (int k = 0; k < i; ++k) {
    const size_t comma = line.find(',', from);
    if (comma == std::string::npos)
      return "";
    from = comma + 1;
  }
  if (i == fields - 1)
    return line.substr(from);
  const size_t comma = line.find(',', from);
  return line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
}

// Lines of many fields, of values of various lengths, with fewer fields than
// the record, exactly as many, and more (whose commas the last field keeps),
// so that the record's last separating comma falls at every place of a block.
TEST(LineScanner, LongCommaLinesSplitAsTheRecordReadsThem) {
  WideRecord record;
  vora::LineScanner scanner(record.set(), vora::Dialect{InputFormat::comma});
  const int n = WideRecord::kFields;
  int lines = 0;
  for (int width : {0, 1, 2, 3, 5, 7, 15}) {
    for (int values : {1, 2, 17, n - 1, n, n + 1, n + 3, n + 30, 2 * n + 10}) {
      std::string line;
      for (int v = 0; v < values; ++v) {
        if (v > 0)
          line += ',';
        line += std::string(static_cast<size_t>((width + v) % (width + 1)),
                            static_cast<char>('a' + v % 26));
      }
      SCOPED_TRACE("values " + std::to_string(values) + " of up to " + std::to_string(width) +
                   " characters: " + line);
      if (line.empty())
        continue;
      ++lines;
      const int got = scanner.split(line);
      EXPECT_EQ(got, std::min(values, n));
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(std::string(scanner.field(i)), expected_field(line, i, n)) << "field " << i + 1;
    }
  }
  EXPECT_GT(lines, 50);
}

} // namespace
