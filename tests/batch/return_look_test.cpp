// return_look_test.cpp - the doctor's look at a return as a run's stamp
// keeps it: read back whole, or not at all.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "return_look.h"

namespace {

using vora_batch::look_of_words;
using vora_batch::look_words;
using vora_batch::ReturnLook;

// Baseline for the tests below. It must itself be a look that a stamp can hold, since the refusal
// cases change one thing in it and put the refusal down to that change. mtime_ns and unreadable
// are left unset.
ReturnLook sample() {
  ReturnLook look;
  look.record = vora_cli::find_kit_code("81046");
  look.format_switch = "-tt";
  look.institution = "1024";
  look.lines = 1234567;
  look.kinds = {"header-row", "leading-zeros"};
  look.sentences = {"Line 1 holds the field names.", "Two sentences, in order."};
  look.fix_command = "vora fix 'in/a b.csv' -o 'in/a b-fixed.csv' --pad-zeros";
  return look;
}

TEST(LookWords, AStampedLookReadsBackWhole) {
  const ReturnLook look = sample();
  ReturnLook back;
  back.mtime_ns = 77; // the file's own time stays
  ASSERT_TRUE(look_of_words(look_words(look), back));
  EXPECT_EQ(back.record, look.record);
  EXPECT_EQ(back.format_switch, look.format_switch);
  EXPECT_EQ(back.institution, look.institution);
  EXPECT_EQ(back.lines, look.lines);
  EXPECT_EQ(back.kinds, look.kinds);
  EXPECT_EQ(back.sentences, look.sentences);
  EXPECT_EQ(back.fix_command, look.fix_command);
  EXPECT_EQ(back.mtime_ns, 77);
  // No findings: none read back.
  ReturnLook clean = sample();
  clean.kinds.clear();
  clean.sentences.clear();
  clean.fix_command.clear();
  // back still holds the kinds and sentences of the first read, so the empty checks also show that
  // a read replaces old findings and does not add to them.
  ASSERT_TRUE(look_of_words(look_words(clean), back));
  EXPECT_TRUE(back.kinds.empty());
  EXPECT_TRUE(back.sentences.empty());
}

TEST(LookWords, WhatAStampCannotHoldIsNotKept) {
  struct Case {
    const char *name;
    void (*change)(ReturnLook &);
  };
  const Case cases[] = {
      {"a byte below space",
       [](ReturnLook &l) {
         // The literal is split because a hex escape takes every hex digit after it: "\x012" would
         // be the one byte 0x12, not 0x01 followed by '2'.
         l.institution = "10\x01"
                         "2";
       }},
      {"a line feed", [](ReturnLook &l) { l.sentences.push_back("two\nlines"); }},
      {"a backslash", [](ReturnLook &l) { l.sentences[0] = "byte \\xe9 at 4"; }},
      {"a byte above ~", [](ReturnLook &l) { l.fix_command += " \xc3\xa9"; }},
      {"no record", [](ReturnLook &l) { l.record = nullptr; }},
      {"unreadable", [](ReturnLook &l) { l.unreadable = "fields cut by ';'"; }},
  };
  for (const Case &c : cases) {
    ReturnLook look = sample();
    c.change(look);
    // An empty map is how look_words says that it refuses a look.
    EXPECT_TRUE(look_words(look).empty()) << c.name;
  }
}

TEST(LookWords, WordsThatAreNoWholeLookAreRefused) {
  const std::map<std::string, std::string> whole = look_words(sample());
  ReturnLook back;
  for (const char *key : {"record", "format", "institution", "lines", "kinds", "fix"}) {
    std::map<std::string, std::string> words = whole;
    words.erase(key);
    EXPECT_FALSE(look_of_words(words, back)) << key;
  }
  // The last value has 19 digits yet fits a signed 64-bit integer (up to 9223372036854775807), so
  // its refusal needs a tighter limit than that.
  for (const char *lines : {"", "12x", "-1", "1234567890123456789"}) {
    std::map<std::string, std::string> words = whole;
    words["lines"] = lines;
    EXPECT_FALSE(look_of_words(words, back)) << lines;
  }
  std::map<std::string, std::string> words = whole;
  words["record"] = "81048";
  EXPECT_FALSE(look_of_words(words, back));
  // The untouched words still read into the same back, so the refusals above come from the changed
  // words and not from the sample.
  EXPECT_TRUE(look_of_words(whole, back));
}

} // namespace
