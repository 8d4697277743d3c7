// catalogue_test.cpp - short messages from the binary catalogue, damaged
// catalogues, and long messages from the rule list.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_bytes.h"

#include "catalogue.h"
#include "catalogue_file.h"
#include "line_harness.h"
#include "report.h"
#include "scratch.h"
#include "vora/layout.h"
#include "vora/settings.h"

namespace {

using namespace vora;

FLD layout[1] = {{1, "RECID", 0, 5, 0, 1, nullptr, {}, 0}};
RuleDef rules[1] = {{1, 24001, 99, 0}};
RecordProfile profile{};
const RulesVersion version{0, 0, "1.0", "2004-01-01 00:00:00"};

using vora_test::catalogue_bytes;

// Runs in a scratch directory that holds the catalogue "99999.bin".
class Catalogue : public ::testing::Test {
protected:
  vora_test::ScratchDir dir;
  std::string old_cwd;

  void SetUp() override {
    std::strcpy(profile.code, "99999");
    std::strcpy(profile.catalogue_file, "99999.bin");
    profile.field_count = 1;
    profile.rule_count = 1;
    vora_test::bind_test_record({layout, rules, &profile, &version});
    run_settings().explain = 1;
    char buf[4096];
    old_cwd = getcwd(buf, sizeof buf);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    release_catalogue();
    output_files().rule_list = nullptr;
    ASSERT_EQ(chdir(old_cwd.c_str()), 0);
  }

  // Opens and loads the catalogue made of bytes; returns what loading wrote
  // to standard output.
  std::string load(const std::string &bytes) {
    dir.write("99999.bin", bytes);
    testing::internal::CaptureStdout();
    open_catalogue();
    return testing::internal::GetCapturedStdout();
  }
};

std::string not_found(const char *hex) {
  return std::string("No error for ") + hex + "           ";
}

TEST_F(Catalogue, ShortMessages) {
  const std::string nul_inside = std::string("0123456789") + '\0' + "hidden";
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"; // all 32 bytes, no NUL
  std::string out = load(catalogue_bytes({{24001, "Staff identifier invalid"},
                                          {24002, nul_inside},
                                          {24003, full},
                                          {24001, "Second message for 24001"},
                                          {10, "Rule ten"}}));
  EXPECT_EQ(out, "Loading 5 Error Strings...Done reading 5 strings.\n\n");
  EXPECT_TRUE(catalogue_loaded());
  struct Case {
    uint32_t rule;
    std::string expected;
  };
  const Case cases[] = {
      {24001, "Staff identifier invalid"}, // the first of two entries wins
      {24002, "0123456789"},               // a NUL ends the message early
      {24003, full},                       // a full message has no terminator in the file
      {10, "Rule ten"},
      {65535, "Data too long for field."},
      {99, not_found("00000063")},
      {0, not_found("00000000")},
      {0xabcdef12u, not_found("abcdef12")},
  };
  for (int round = 0; round < 2; ++round) { // the second round is answered from memory
    for (const Case &c : cases) {
      std::string_view m = rule_message(c.rule);
      EXPECT_EQ(std::string(m), c.expected) << "rule " << c.rule << ", round " << round;
      EXPECT_EQ(m.data()[m.size()], '\0') << "rule " << c.rule << ": text not terminated";
    }
  }
  EXPECT_EQ(not_found("00000000").size(), 32u);
}

// Many entries and many repeated numbers: still the first occurrence in the
// file gives the message.
TEST_F(Catalogue, FirstOccurrenceWinsInLargeCatalogue) {
  std::vector<std::pair<uint32_t, std::string>> entries;
  for (uint32_t k = 0; k < 500; ++k)
    entries.push_back({(k * 7919u) % 23u + 24000u, "message " + std::to_string(k)});
  load(catalogue_bytes(entries));
  for (uint32_t rule = 24000; rule < 24023; ++rule) {
    std::string expected;
    for (const auto &e : entries) {
      if (e.first == rule) {
        expected = e.second;
        break;
      }
    }
    EXPECT_EQ(rule_message(rule), expected) << "rule " << rule;
  }
}

TEST_F(Catalogue, DumpModeIsQuietAndHasNoNotFoundText) {
  run_settings().field_dump = 1;
  EXPECT_EQ(load(catalogue_bytes({{24001, "Staff identifier invalid"}})), "");
  EXPECT_EQ(rule_message(24001), "Staff identifier invalid");
  std::string_view missing = rule_message(24999);
  EXPECT_EQ(missing, "");
  ASSERT_NE(missing.data(), nullptr);
  EXPECT_EQ(missing.data()[0], '\0');
}

TEST_F(Catalogue, WithoutExplainEveryMessageIsEmpty) {
  load(catalogue_bytes({{24001, "Staff identifier invalid"}}));
  run_settings().explain = 0;
  for (uint32_t rule : {24001u, 65535u, 7u}) {
    std::string_view m = rule_message(rule);
    EXPECT_EQ(m, "") << "rule " << rule;
    ASSERT_NE(m.data(), nullptr) << "rule " << rule;
  }
}

TEST_F(Catalogue, EmptyCatalogueLoadsQuietly) {
  EXPECT_EQ(load(catalogue_bytes({})), "");
  EXPECT_EQ(rule_message(24001), not_found("00005dc1"));
}

// A catalogue whose messages are cut short is read as far as whole
// entries go, without a crash and without room for the phantom entries.
TEST_F(Catalogue, DamagedCatalogues) {
  struct Case {
    const char *name;
    std::string bytes;
    std::string stdout_text;
    std::vector<std::pair<uint32_t, std::string>> lookups;
  };
  const std::string three = catalogue_bytes({{1, "one"}, {2, "two"}, {3, "three"}});
  const Case cases[] = {
      {"messages cut in the second",
       three.substr(0, 4 + 12 + 32 + 10),
       "Loading 3 Error Strings...Done reading 3 strings.\n\n",
       {{1, "one"}, {2, not_found("00000002")}, {3, not_found("00000003")}}},
      {"last message one byte short",
       three.substr(0, three.size() - 1),
       "Loading 3 Error Strings...Done reading 3 strings.\n\n",
       {{2, "two"}, {3, not_found("00000003")}}},
      {"header cut", std::string("\0\0", 2), "", {{1, not_found("00000001")}}},
      {"empty file", "", "", {{1, not_found("00000001")}}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(load(c.bytes), c.stdout_text) << c.name;
    for (const auto &[rule, expected] : c.lookups)
      EXPECT_EQ(rule_message(rule), expected) << c.name << ", rule " << rule;
    release_catalogue();
    EXPECT_FALSE(catalogue_loaded()) << c.name;
  }
}

// A count whose rule numbers the file cannot hold is no catalogue: it is
// refused as a catalogue that cannot be read, before anything is allocated.
TEST_F(Catalogue, CountBeyondTheFileIsRefusedAsUnreadable) {
  std::string huge;
  vora_test::append_be32(huge, 0xFFFFFFFFu);
  vora_test::append_be32(huge, 1);
  std::string index_cut;
  vora_test::append_be32(index_cut, 4);
  vora_test::append_be32(index_cut, 1);
  vora_test::append_be32(index_cut, 2);
  for (const std::string &bytes : {huge, index_cut}) {
    dir.write("99999.bin", bytes);
    EXPECT_EXIT(open_catalogue(), ::testing::ExitedWithCode(255),
                "^Can't open: 99999.bin\n.*Internal Error: #4\n$");
  }
}

TEST_F(Catalogue, ReadBe32IsBigEndian) {
  std::string bytes;
  vora_test::append_be32(bytes, 0); // an empty catalogue, then more numbers to read
  bytes += std::string("\x01\x02\x03\x04\xff\xfe\xfd\xfc", 8);
  load(bytes);
  EXPECT_EQ(read_be32(), 0x01020304u);
  EXPECT_EQ(read_be32(), 0xfffefdfcu);
  EXPECT_EQ(read_be32(), 0u) << "past the end of the file";
}

// The rule list: header, then Rule,Field,Severity,Short,"Long" lines.
class RuleList : public Catalogue {
protected:
  FILE *list = nullptr;

  void use(const std::string &text) {
    dir.write("99999rl.csv", text);
    list = std::fopen("99999rl.csv", "r");
    ASSERT_NE(list, nullptr);
    output_files().rule_list = list;
  }
  void TearDown() override {
    if (list != nullptr)
      std::fclose(list);
    Catalogue::TearDown();
  }
};

TEST_F(RuleList, LongMessages) {
  // A piece of an over-long line that looks like a line of its own.
  const std::string long_line =
      "24010,a,b,c,\"" + std::string(1010, 'x') + "24011,a,b,c,\"fake\"\n";
  use("24001,Field,Severity,Short,\"Header text\"\n"
      "240011,1,99,S,\"Longer number\"\n"
      "24001,1,99,Short,\"Staff identifier, as given, is wrong\"\n"
      "24002,1,99,Short,\"Quoted \"\"inner\"\" text\"\n"
      "24003,1,99,Short\n"
      "24004,1,99,Short,\n"
      "24005,1,99,Short,\"\"\n"
      "24006,1,99,Short,\"First of two\"\n"
      "24006,1,99,Short,\"Second of two\"\n"
      "abc,1,99,Short,\"Not a number\"\n"
      "24007,1,99,Short,\"Line with CR LF\"\r\n" +
      long_line +
      "24011,1,99,Short,\"Real 24011\"\n"
      "24008,1,99,Short,\"Last line without line end\"");
  struct Case {
    uint32_t rule;
    const char *expected;
  };
  const Case cases[] = {
      {24001, "Staff identifier, as given, is wrong"},        // the header is never matched
      {24002, "Quoted \"\"inner\"\" text"},                   // quotes inside are not parsed
      {24003, "Long Error Message not found for Rule 24003"}, // no fifth column
      {24004, ""},                                            // empty fifth column
      {24005, ""},                                            // empty quoted text
      {24006, "First of two"},
      {24007, "Line with CR LF"},
      {24011, "Real 24011"},
      {24008, "Last line without line end"},
      {240011, "Longer number"},
      {24950, "Long Error Message not found for Rule 24950"},
      {85, "Long Error Message not found for Rule 085"},
      {998, "Long Error Message not found for Rule 0998"},
      {999, "Long Error Message not found for Rule 999"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case &c : cases)
      EXPECT_EQ(long_rule_message(c.rule), c.expected) << "rule " << c.rule << ", round " << round;
  }
  // A line over 1023 characters is cut there; its text runs to the cut.
  EXPECT_EQ(long_rule_message(24010), std::string(1010, 'x'));
}

TEST_F(RuleList, WithoutRuleListEveryRuleFallsBack) {
  output_files().rule_list = nullptr;
  EXPECT_EQ(long_rule_message(24001), "Long Error Message not found for Rule 24001");
}

} // namespace
