// reference_test.cpp - the string pool, list growth and lookup, and loading
// the reference files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue.h"
#include "line_harness.h"
#include "scratch.h"
#include "vora/code_key.h"
#include "vora/layout.h"
#include "vora/reference.h"
#include "vora/settings.h"

namespace {

using namespace vora;

FLD layout[3] = {
    {1, "RECID", 0, 5, 0, 1, nullptr, {}, 0},
    {2, "GENDER", 0, 1, 5, 1, nullptr, {}, 0},
    {3, "ACCDIS1", 0, 4, 6, 1, nullptr, {}, 0},
};
RuleDef rules[1] = {{1, 24001, 99, 0}};
RecordProfile profile{};
RulesVersion version{1, 1, "1.0", "2004-01-01 00:00:00"};

std::vector<std::string> codes(const ValidEntryList &list) {
  std::vector<std::string> out;
  for (uint32_t k = 0; k < list.count; ++k)
    out.emplace_back(list.items[k]);
  return out;
}

// A record of three fields and empty lists, run in a scratch directory.
class Reference : public ::testing::Test {
protected:
  vora_test::ScratchDir dir;
  std::string old_cwd;

  void SetUp() override {
    std::strcpy(profile.code, "99999");
    std::strcpy(profile.valid_entries_file, "99999va.csv");
    std::strcpy(profile.catalogue_file, "99999.bin");
    std::strcpy(profile.reference_dir, "../");
    profile.field_count = 3;
    profile.rule_count = 1;
    version.load_postcodes = 1;
    version.load_subject_codes = 1;
    vora_test::bind_test_record({layout, rules, &profile, &version});
    for (FLD &f : layout)
      f.valid_entries = ValidEntryList{};
    subject_codes.valid_entries = ValidEntryList{};
    postcode_list.valid_entries = ValidEntryList{};
    char buf[4096];
    old_cwd = getcwd(buf, sizeof buf);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    release_catalogue();
    ASSERT_EQ(chdir(old_cwd.c_str()), 0);
  }

  // Loads the reference data; returns what went to standard output.
  std::string load() {
    testing::internal::CaptureStdout();
    load_reference_data();
    return testing::internal::GetCapturedStdout();
  }
};

// Stores one-character strings until one starts a new pool block, and
// returns it: the block is then of the current unit with 2 bytes used.
const char *start_fresh_block() {
  const char *previous = stralloc("q");
  for (int k = 0; k < 100000; ++k) {
    const char *current = stralloc("q");
    if (current != previous + 2)
      return current;
    previous = current;
  }
  ADD_FAILURE() << "no new pool block";
  return previous;
}

TEST_F(Reference, PoolBlockNeverFillsToItsLastByte) {
  run_settings().alloc_unit = 8;
  const char *start = start_fresh_block();
  const char *a = stralloc("abc"); // bytes 2 to 5
  const char *b = stralloc("");    // byte 6
  const char *c = stralloc("");    // byte 7 is the last: a new block
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(a, start + 2) << "strings follow each other within a block";
  EXPECT_EQ(b, a + 4);
  EXPECT_NE(c, b + 1) << "the last byte of a block stays unused";
}

TEST_F(Reference, CodeLongerThanBlockIsStoredWhole) {
  run_settings().alloc_unit = 16;
  for (size_t length : {15u, 16u, 40u, 5000u}) { // 15 + NUL already fills a block
    start_fresh_block();
    const char *a = stralloc("ab");
    const std::string big(length, 'L');
    const char *copy = stralloc(big.c_str());
    const char *b = stralloc("cd");
    EXPECT_EQ(std::string(copy), big) << "length " << length;
    EXPECT_EQ(b, a + 3) << "length " << length << ": the long code must not take the block";
  }
}

// An -a value that can serve neither as block size nor as growth step
// stands for the default of 128.
TEST_F(Reference, UnusableAllocUnitMeansDefault) {
  for (int unit : {0, -5, 128}) {
    run_settings().alloc_unit = unit;
    const char *start = start_fresh_block();
    const char *a = stralloc(std::string(120, 'x').c_str()); // bytes 2 to 122
    const char *b = stralloc("abcd");                        // 123 + 5 reach 128: new block
    const char *c = stralloc(std::string(121, 'y').c_str()); // a new block: bytes 5 to 126
    const char *d = stralloc("");                            // byte 127 is the last
    EXPECT_EQ(a, start + 2) << "unit " << unit;
    EXPECT_NE(b, a + 121) << "unit " << unit;
    EXPECT_EQ(c, b + 5) << "unit " << unit;
    EXPECT_NE(d, c + 122) << "unit " << unit;
    ValidEntryList list;
    for (int k = 0; k < 129; ++k)
      add_valid_entry(list, "c");
    EXPECT_EQ(list.capacity, 256u) << "unit " << unit;
  }
}

// The diagnostic line of each pooled code shows from -d9 on, at most 511
// characters of it.
TEST_F(Reference, PooledCodesAreShownFromDiagnosticLevelNine) {
  const std::string big(600, 'b');
  struct Case {
    unsigned level;
    std::string code, shown;
  };
  const Case cases[] = {{8, "abc", ""},
                        {9, "abc", "stralloc: abc\n"},
                        {9, big, "stralloc: " + big.substr(0, 511 - 10) + "\n"}};
  for (const Case &c : cases) {
    run_settings().diagnostic_level = c.level;
    testing::internal::CaptureStdout();
    const char *copy = stralloc(c.code.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown) << "-d" << c.level;
    EXPECT_EQ(copy, c.code) << "the code itself is stored whole";
  }
}

TEST_F(Reference, ListsGrowByAllocUnitAndAreCutToCount) {
  struct Case {
    int unit;
    int codes;
    uint32_t capacity;
  };
  const Case cases[] = {{128, 1, 128},   {128, 128, 128}, {128, 129, 256},
                        {128, 300, 384}, {10, 25, 30},    {1, 3, 3}};
  for (const Case &c : cases) {
    run_settings().alloc_unit = c.unit;
    ValidEntryList list;
    std::vector<std::string> expected;
    for (int k = 0; k < c.codes; ++k) {
      expected.push_back(std::to_string(k));
      EXPECT_EQ(add_valid_entry(list, expected.back().c_str()), 1);
    }
    EXPECT_EQ(list.capacity, c.capacity) << "unit " << c.unit << ", " << c.codes << " codes";
    ASSERT_TRUE(finish_list(list));
    EXPECT_EQ(list.capacity, c.capacity) << "finishing keeps the capacity";
    EXPECT_EQ(codes(list), expected) << "unit " << c.unit << ", " << c.codes << " codes";
  }
}

TEST_F(Reference, LookupsMatchWholeCodesWithAndWithoutIndex) {
  // The same codes twice: one list is left as loaded, the other is finished.
  ValidEntryList scanned;
  ValidEntryList finished;
  for (const char *c : {"M", "F", "10", "3\n", "ab", "", "F", "Z9"}) {
    add_valid_entry(scanned, c);
    add_valid_entry(finished, c);
  }
  ASSERT_TRUE(finish_list(finished));
  ASSERT_NE(finished.index, nullptr);
  EXPECT_EQ(scanned.index, nullptr);
  struct Probe {
    const char *text;
    bool expected;
  };
  const Probe probes[] = {{"M", true},    {"F", true},  {"10", true},   {"1", false},
                          {"100", false}, {"3", false}, {"3\n", true},  {"m", false},
                          {"", true},     {"Z9", true}, {"ab ", false}, {"b", false}};
  for (const Probe &p : probes) {
    const std::string shown = testing::PrintToString(std::string(p.text));
    EXPECT_EQ(list_contains(scanned, p.text), p.expected) << "scan: " << shown;
    EXPECT_EQ(list_contains(finished, p.text), p.expected) << "index: " << shown;
  }
  for (int c = 0; c < 256; ++c) {
    const bool expected = c != 0 && std::strchr("MF103\nabZ9", c) != nullptr;
    EXPECT_EQ(list_has_char(scanned, static_cast<unsigned char>(c)), expected) << "scan: " << c;
    EXPECT_EQ(list_has_char(finished, static_cast<unsigned char>(c)), expected) << "index: " << c;
  }
  // Adding after finishing drops the index; lookups then scan and see the new code.
  add_valid_entry(finished, "Q");
  EXPECT_EQ(finished.index, nullptr);
  EXPECT_TRUE(list_contains(finished, "Q"));
  EXPECT_TRUE(list_has_char(finished, 'Q'));
  EXPECT_FALSE(list_has_char(finished, 'q'));
  EXPECT_FALSE(list_has_char(finished, 0));
  EXPECT_EQ(finished.count, 9u);
}

TEST_F(Reference, ShortCodesAtTheEdgesOfTheDirectTable) {
  // Codes of one and two characters are looked up in a direct table over
  // the characters 32 to 127; any other character, and any longer text, is
  // looked up in the hash index.  A scan of the same codes is the reference.
  const std::string codes[] = {
      " ",  "~",  "\x7f", "\x1f", "\x80", "\xff\x20", std::string(" \x7f"), "\x7f\x7f", "A\x1f",
      "~ ", "AB", "ABC",  "9",    "99",   "XXXX"};
  ValidEntryList scanned;
  ValidEntryList finished;
  for (const std::string &c : codes) {
    add_valid_entry(scanned, c.c_str());
    add_valid_entry(finished, c.c_str());
  }
  ASSERT_TRUE(finish_list(finished));
  std::vector<std::string> probes(std::begin(codes), std::end(codes));
  for (const char *p :
       {"",    "!", "}",  "\x7e\x7f", "\x7f ", "\x1e", "\x81", "\xff", "A",  "B", "BA",
        "AB ", "A", "AC", "ab",       "9 ",    " 9",   "999",  "XXX",  "XX", "X"})
    probes.emplace_back(p);
  for (int c = 0; c < 256; ++c) {
    probes.emplace_back(1, static_cast<char>(c == 0 ? 1 : c));
    probes.push_back(std::string("A") + static_cast<char>(c == 0 ? 1 : c));
  }
  for (const std::string &p : probes) {
    const bool expected = list_contains(scanned, p);
    EXPECT_EQ(list_contains(finished, p), expected) << testing::PrintToString(p);
  }
  EXPECT_TRUE(list_contains(finished, "\x7f"));
  EXPECT_TRUE(list_contains(finished, "\x1f"));
  EXPECT_TRUE(list_contains(finished, "\xff "));
  EXPECT_FALSE(list_contains(finished, ""));
  EXPECT_FALSE(list_contains(finished, "A"));
  // The empty code is found only in a list that holds it.
  ValidEntryList with_empty;
  add_valid_entry(with_empty, "");
  add_valid_entry(with_empty, "Q");
  ASSERT_TRUE(finish_list(with_empty));
  EXPECT_TRUE(list_contains(with_empty, ""));
  EXPECT_TRUE(list_contains(with_empty, "Q"));
  EXPECT_FALSE(list_contains(with_empty, " "));
}

// Texts that lie close to the codes: every code, with a character more or
// less at either end, with each character one up or down or replaced by
// another, and with its places mixed with those of another code of its
// length; texts of each length from 0 to 9 of zeros, digits and letters; and
// the extra texts (another list's codes).
std::vector<std::string> texts_near(const std::vector<std::string> &codes,
                                    const std::vector<std::string> &extra) {
  std::vector<std::string> texts(extra);
  for (size_t n = 0; n <= 9; ++n) {
    for (const char *run : {"000000000", "123456789", "810470000", "999999999", "XXXXXXXXX",
                            "M10000000", "abcdefghi"})
      texts.emplace_back(run, n);
    texts.push_back("0" + std::string(n, '9'));
  }
  texts.push_back(std::string("81") + '\0' + "47"); // a NUL inside the text
  for (const std::string &code : codes) {
    texts.push_back(code);
    texts.push_back(code + " ");
    texts.push_back(" " + code);
    texts.push_back("0" + code);
    if (!code.empty()) {
      texts.push_back(code.substr(1));
      texts.push_back(code.substr(0, code.size() - 1));
    }
    for (size_t k = 0; k < code.size(); ++k) {
      for (const char c : {static_cast<char>(code[k] + 1), static_cast<char>(code[k] - 1), 'X', '0',
                           '\xff', '\x01'}) {
        std::string near = code;
        near[k] = c;
        texts.push_back(near);
      }
    }
    for (const std::string &other : codes) {
      if (other.size() != code.size())
        continue;
      for (size_t k = 1; k < code.size(); ++k)
        texts.push_back(code.substr(0, k) + other.substr(k));
    }
  }
  return texts;
}

// The direct table of a list's codes of three to five characters holds the
// lengths that fit its limits and answers, for every text of a length that it
// holds, exactly as a scan of the list does; list_contains agrees with the
// scan for every text.
TEST_F(Reference, MidCodesAgreeWithAScan) {
  const auto run = [](const char *alphabet, size_t count, size_t length) {
    std::vector<std::string> codes;
    for (size_t k = 0; k < count; ++k)
      codes.emplace_back(length, alphabet[k]);
    return codes;
  };
  const char *forty = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
  std::vector<std::string> budget = run(forty, 40, 3); // 64000 bits
  for (const std::string &c : run(forty, 15, 4))       // 50625 bits
    budget.push_back(c);
  for (const std::string &c : run(forty, 9, 5)) // 59049 bits: 3 and 5 together pass 2^17
    budget.push_back(c);
  std::vector<std::string> wide = run("abcdefghij", 10, 5); // 10^5 bits: too many
  wide.push_back("1001");
  struct Case {
    const char *name;
    std::vector<std::string> codes;
    bool held[MidCodeTable::kLengths]; // lengths 3, 4 and 5
  };
  const Case cases[] = {
      {"record ids", {"81047", "81147", "81947"}, {true, true, true}},
      {"institutions",
       {"1001", "1002", "1010", "1199", "2001", "XXXX", "1002"},
       {true, true, true}},
      {"leading zeros",
       {"081", "0081", "00081", "999", "1000", "99999", "00000", "1", "", "12", "123456",
        "123456789"},
       {true, true, true}},
      {"subject codes", {"M100", "X100", "E100", "E101", "ABC", "a1b2c", "X1"}, {true, true, true}},
      {"other bytes", {"\x80\xff\x01", "A\037B", " \x7f~", "3\n", "12\n"}, {true, true, true}},
      {"short codes only", {"1", "22", ""}, {true, true, true}},
      {"too wide", wide, {true, true, false}},
      {"over the budget", budget, {false, true, true}},
  };
  std::vector<std::string> all_codes;
  for (const Case &c : cases)
    all_codes.insert(all_codes.end(), c.codes.begin(), c.codes.end());
  for (const Case &c : cases) {
    ValidEntryList scanned;
    ValidEntryList finished;
    for (const std::string &code : c.codes) {
      add_valid_entry(scanned, code.c_str());
      add_valid_entry(finished, code.c_str());
    }
    ASSERT_TRUE(finish_list(finished));
    ASSERT_NE(finished.index, nullptr);
    const MidCodeTable &mid = static_cast<const DirectCodeTables *>(finished.index)->mid_codes;
    for (size_t n = 0; n < MidCodeTable::kLengths; ++n)
      EXPECT_EQ(mid.lengths[n].held, c.held[n]) << c.name << ": length " << n + 3;
    for (const std::string &text : texts_near(c.codes, all_codes)) {
      const bool expected = list_contains(scanned, text);
      const std::string shown = std::string(c.name) + ": " + testing::PrintToString(text);
      EXPECT_EQ(list_contains(finished, text), expected) << shown;
      const size_t n = text.size() - MidCodeTable::kMinLength;
      if (n < MidCodeTable::kLengths)
        EXPECT_EQ(mid.lookup(text), c.held[n] ? static_cast<int>(expected) : -1) << shown;
      else
        EXPECT_EQ(mid.lookup(text), -1) << shown;
    }
  }
}

TEST_F(Reference, EmptyListFindsNothing) {
  ValidEntryList list;
  EXPECT_FALSE(list_contains(list, ""));
  EXPECT_FALSE(list_has_char(list, 'a'));
  ASSERT_TRUE(finish_list(list));
  EXPECT_EQ(list.items, nullptr);
  EXPECT_FALSE(list_contains(list, ""));
  EXPECT_FALSE(list_has_char(list, 'a'));
}

std::string catalogue_of_one() {
  std::string out("\0\0\0\1\0\0\x5d\xc1", 8); // one message, rule 24001
  std::string m = "Staff identifier invalid";
  m.resize(32, '\0');
  return out + m;
}

TEST_F(Reference, LoadsEveryFileInOrderWithItsMessages) {
  run_settings().explain = 1;
  dir.write("99999.bin", catalogue_of_one());
  dir.write("postcode.csv", "x,AB1 2CD,Town\nx,EH1 1AA,City\n");
  dir.write("veldcode.csv", "Abbrev,Code,Desc\nV,X100,Physics\n");
  dir.write("99999va.csv", "Abbrev,Code,Desc\n" // names no field: Code goes to RECID
                           "GENDER,1,Male\n"
                           "\"GENDER\",\"2\",\"Female\"\n"
                           "GENDER,3\n" // the code keeps its line end
                           "GENDER,4,Four\r\n"
                           "GENDER,5\r\n"          // CR LF reads as one line end
                           "gender,6,lower case\n" // no such field: RECID
                           "GENDERONLY\n"          // no comma: nothing stored
                           "\n"
                           "ACCDIS1,A1,\"desc, with comma\"\n"
                           "GENDER,1,Male again"); // duplicate, no line end
  EXPECT_EQ(load(), "Loading 1 Error Strings...Done reading 1 strings.\n\n"
                    "Loading POSTCODEs\n"
                    "Finished Reading 2 POSTCODEs.\n"
                    "POSTCODEs need 22 bytes of memory. 0 Reallocations were made\n\n"
                    "Loading VELDCODEs\n"
                    "Finished Reading 2 VELDCODEs.\n"
                    "VELDCODEs need 16 bytes of memory. 0 Reallocations were made\n\n"
                    "Loading Valid Entries\n"
                    "Finished Reading 9 Valid Entries.\n"
                    "Valid Entries need 51 bytes of memory. 0 Reallocations were made\n\n");
  EXPECT_TRUE(catalogue_loaded());
  using V = std::vector<std::string>;
  EXPECT_EQ(codes(postcode_list.valid_entries), (V{"AB1 2CD", "EH1 1AA"}));
  EXPECT_EQ(codes(subject_codes.valid_entries), (V{"Code", "X100"}));
  EXPECT_EQ(codes(layout[0].valid_entries), (V{"Code", "6"}));
  EXPECT_EQ(codes(layout[1].valid_entries), (V{"1", "2", "3\n", "4", "5\n", "1"}));
  EXPECT_EQ(codes(layout[2].valid_entries), (V{"A1"}));
  EXPECT_TRUE(list_contains(layout[1].valid_entries, "4"));
  EXPECT_FALSE(list_contains(layout[1].valid_entries, "3"));
  EXPECT_TRUE(list_contains(subject_codes.valid_entries, "X100"));
}

TEST_F(Reference, DumpModeLoadsSilently) {
  run_settings().field_dump = 1;
  dir.write("postcode.csv", "x,P1\n");
  dir.write("veldcode.csv", "x,V1\n");
  dir.write("99999va.csv", "GENDER,1\n");
  EXPECT_EQ(load(), "");
  EXPECT_EQ(codes(subject_codes.valid_entries), std::vector<std::string>{"V1\n"});
}

TEST_F(Reference, ReallocationsAreCountedPerFile) {
  version.load_postcodes = 0;
  version.load_subject_codes = 0;
  struct Case {
    int codes;
    int reallocations;
  };
  for (const Case &c : {Case{128, 0}, Case{129, 1}, Case{300, 2}}) {
    layout[1].valid_entries = ValidEntryList{};
    std::string text;
    unsigned long bytes = 0;
    for (int k = 0; k < c.codes; ++k) {
      const std::string code = std::to_string(k);
      text += "GENDER," + code + ",x\n";
      bytes += code.size() + 4;
    }
    dir.write("99999va.csv", text);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "Loading Valid Entries\nFinished Reading %d Valid Entries.\nValid Entries need "
                  "%lu bytes of memory. %d Reallocations were made\n\n",
                  c.codes, bytes, c.reallocations);
    EXPECT_EQ(load(), expected) << c.codes << " codes";
    EXPECT_EQ(layout[1].valid_entries.count, static_cast<uint32_t>(c.codes));
  }
}

TEST_F(Reference, ReferenceDirectoryIsAPlainPrefix) {
  dir.write("99999va.csv", "");
  dir.write("refs-postcode.csv", "x,P1,y\n");
  dir.write("veldcode.csv", "x,HERE,y\n");
  dir.write("refs-veldcode.csv", "x,THERE,y\n");
  std::strcpy(profile.reference_dir, "refs-");
  load();
  EXPECT_EQ(codes(postcode_list.valid_entries), std::vector<std::string>{"P1"});
  EXPECT_EQ(codes(subject_codes.valid_entries), std::vector<std::string>{"HERE"})
      << "the current directory comes first";
}

TEST_F(Reference, LongReferenceDirectoryIsUsedWhole) {
  // 250 characters of directory and 12 of file name: more than 255 together.
  std::string prefix;
  for (int k = 0; k < 5; ++k) {
    prefix += std::string(49, static_cast<char>('a' + k)) + "/";
    ASSERT_EQ(mkdir(prefix.c_str(), 0755), 0);
  }
  ASSERT_EQ(prefix.size(), 250u);
  dir.write("99999va.csv", "");
  dir.write(prefix + "postcode.csv", "x,P1,y\n");
  dir.write(prefix + "veldcode.csv", "x,V1,y\n");
  std::strcpy(profile.reference_dir, prefix.c_str());
  load();
  EXPECT_EQ(codes(postcode_list.valid_entries), std::vector<std::string>{"P1"});
  EXPECT_EQ(codes(subject_codes.valid_entries), std::vector<std::string>{"V1"});
}

// A line is read in pieces of at most 4094 characters, each a line of its own.
TEST_F(Reference, LongLinesArriveInPieces) {
  version.load_postcodes = 0;
  version.load_subject_codes = 0;
  const std::string long_code(4094 - 7, 'y');
  dir.write("99999va.csv", "GENDER," + long_code + "RECID,R9\nGENDER,1,x\n");
  load();
  EXPECT_EQ(codes(layout[1].valid_entries), (std::vector<std::string>{long_code, "1"}));
  EXPECT_EQ(codes(layout[0].valid_entries), std::vector<std::string>{"R9\n"});
}

TEST_F(Reference, NoCodeListsWhenTheRecordAsksForNone) {
  version.load_postcodes = 0;
  version.load_subject_codes = 0;
  dir.write("99999va.csv", "GENDER,1,x\n");
  EXPECT_EQ(load(), "Loading Valid Entries\nFinished Reading 1 Valid Entries.\n"
                    "Valid Entries need 5 bytes of memory. 0 Reallocations were made\n\n");
  EXPECT_EQ(subject_codes.valid_entries.count, 0u);
  EXPECT_FALSE(catalogue_loaded()) << "no catalogue without -x";
}

} // namespace
