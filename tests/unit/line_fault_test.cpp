// line_fault_test.cpp - the one vocabulary of structure faults: the sentence
// a run reports for each fault, read back by the parser both as written and
// as an error report's reader joins its lines; the tools' words; one kind
// word per fault.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>

#include "vora/line_fault.h"

namespace {

using vora::InputFormat;
using vora::LineFault;
using vora::LineStructure;

struct FaultCase {
  const char *name;
  LineStructure fault;
  unsigned long line;
  InputFormat format;
  const char *sentence; // the run's bytes
  const char *words;    // the tools' words
  bool names_line;      // the sentence holds the line number
};

const FaultCase kFaultCases[] = {
    {"illegal control character",
     {LineFault::illegal_character, 12, 0x01, 0},
     7,
     InputFormat::comma,
     "\nIllegal character (\x01) in Data File, Line 7 at position 12.\nProcessing terminated due "
     "to illegal character.\n",
     "illegal character 0x01 at position 12",
     true},
    {"illegal byte above 127",
     {LineFault::illegal_character, 3, 0xE9, 0},
     123456,
     InputFormat::tab,
     "\nIllegal character (\xE9) in Data File, Line 123456 at position 3.\nProcessing terminated "
     "due to illegal character.\n",
     "illegal character 0xE9 at position 3",
     true},
    {"NUL shown as a space",
     {LineFault::illegal_character, 1, 0x00, 0},
     2,
     InputFormat::fixed,
     "\nIllegal character ( ) in Data File, Line 2 at position 1.\nProcessing terminated due to "
     "illegal character.\n",
     "illegal character 0x00 at position 1",
     true},
    {"empty line",
     {LineFault::empty_line, 0, 0, 0},
     42,
     InputFormat::comma,
     "Zero length line(ln= 00000042) in Data File.",
     "zero-length line",
     true},
    {"empty line past eight digits",
     {LineFault::empty_line, 0, 0, 0},
     123456789,
     InputFormat::tab,
     "Zero length line(ln= 123456789) in Data File.",
     "zero-length line",
     true},
    {"quote",
     {LineFault::quote, 0, 0, -1},
     9,
     InputFormat::comma,
     "Illegal character (\") in Data File\n",
     "a double quote out of place",
     false},
    {"short comma line",
     {LineFault::short_line, 0, 0, 31},
     3,
     InputFormat::comma,
     "Only 31 fields in Line 00000003\n",
     "only 31 fields",
     true},
    {"short fixed line",
     {LineFault::short_line, 0, 0, 4},
     10,
     InputFormat::fixed,
     "Only 4 full field(s) in Line 00000010\n",
     "only 4 full fields",
     true},
};

class FaultSentences : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultSentences, WritesTheRunsSentence) {
  const FaultCase &c = GetParam();
  char text[256];
  const int n = vora::write_fault_sentence(text, sizeof text, c.fault, c.line, c.format);
  EXPECT_EQ(std::string(text, static_cast<size_t>(n)), c.sentence);
}

// Reads back what the writer wrote: the fault and every number it shows.
void expect_round_trip(const FaultCase &c, std::string_view sentence) {
  vora::ParsedFault parsed;
  ASSERT_TRUE(vora::parse_fault_sentence(sentence, parsed)) << sentence;
  EXPECT_EQ(parsed.structure.fault, c.fault.fault);
  EXPECT_EQ(parsed.structure.position, c.fault.position);
  EXPECT_EQ(parsed.structure.byte, c.fault.byte);
  if (c.fault.fault == LineFault::short_line) {
    EXPECT_EQ(parsed.structure.fields, c.fault.fields);
  }
  EXPECT_EQ(parsed.full_fields,
            c.fault.fault == LineFault::short_line && c.format == InputFormat::fixed);
  EXPECT_EQ(parsed.line, c.names_line ? c.line : 0);
  EXPECT_TRUE(parsed.complete);
  char words[128];
  vora::write_fault_words(words, sizeof words, parsed.structure, parsed.full_fields);
  EXPECT_STREQ(words, c.words);
}

TEST_P(FaultSentences, ParsesWhatTheWriterWrote) {
  const FaultCase &c = GetParam();
  char text[256];
  vora::write_fault_sentence(text, sizeof text, c.fault, c.line, c.format);
  expect_round_trip(c, text);
}

// An error report's reader gives a sentence of several lines as its lines
// joined by a space, without the empty ones.
TEST_P(FaultSentences, ParsesTheSentenceAsAReportReaderJoinsIt) {
  const FaultCase &c = GetParam();
  char text[256];
  vora::write_fault_sentence(text, sizeof text, c.fault, c.line, c.format);
  std::string joined;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!line.empty()) {
      if (!joined.empty())
        joined += ' ';
      joined.append(line);
    }
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  expect_round_trip(c, joined);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultSentences, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase> &info) {
                           std::string name;
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

constexpr LineFault kEveryFault[] = {LineFault::illegal_character, LineFault::empty_line,
                                     LineFault::quote, LineFault::short_line};

TEST(FaultKinds, EveryFaultHasItsOwnWordAndIsFoundByIt) {
  std::set<std::string_view> words;
  for (LineFault f : kEveryFault) {
    const std::string_view w = vora::fault_kind(f);
    EXPECT_NE(w, "other");
    EXPECT_TRUE(words.insert(w).second) << w;
    EXPECT_EQ(vora::fault_of_kind(w), f) << w;
  }
  // The words the tools' outputs show, as they stand.
  EXPECT_EQ(vora::fault_kind(LineFault::empty_line), "empty-line");
  EXPECT_EQ(vora::fault_kind(LineFault::illegal_character), "illegal-character");
  EXPECT_EQ(vora::fault_kind(LineFault::quote), "quote");
  EXPECT_EQ(vora::fault_kind(LineFault::short_line), "short-line");
  EXPECT_EQ(vora::fault_kind(LineFault::none), "other");
  EXPECT_EQ(vora::fault_of_kind("other"), LineFault::none);
  EXPECT_EQ(vora::fault_of_kind("zero-length"), LineFault::none);
}

// Each fault's sentence is told from the others by the parser: none is
// taken for another.
TEST(FaultKinds, TheSentencesAreToldApart) {
  for (LineFault f : kEveryFault) {
    char text[256];
    vora::write_fault_sentence(text, sizeof text, {f, 5, 'x', 2}, 8, InputFormat::comma);
    vora::ParsedFault parsed;
    ASSERT_TRUE(vora::parse_fault_sentence(text, parsed)) << text;
    EXPECT_EQ(parsed.structure.fault, f) << text;
  }
}

struct OtherText {
  const char *text;
  bool is_fault; // the parser knows the fault by its opening words
  bool complete; // and has what its words need
};

const OtherText kOtherTexts[] = {
    {"", false, false},
    {"Can't write: 81047.err", false, false},
    {"only 3 fields in Line 00000001", false, false}, // the words, not the sentence
    {"Illegal character (", true, false},             // no character shown
    {"Only some fields in Line 00000004", true, false},
    {"Zero length line", true, true},
};

TEST(FaultSentences, OtherTextIsNoFaultOrAnIncompleteOne) {
  for (const OtherText &t : kOtherTexts) {
    vora::ParsedFault parsed;
    EXPECT_EQ(vora::parse_fault_sentence(t.text, parsed), t.is_fault) << t.text;
    EXPECT_EQ(parsed.complete, t.complete) << t.text;
    if (!t.is_fault) {
      EXPECT_EQ(parsed.structure.fault, LineFault::none) << t.text;
    }
  }
}

TEST(FaultSentences, ACutSentenceStaysTerminated) {
  char text[16];
  const int n = vora::write_fault_sentence(text, sizeof text, {LineFault::short_line, 0, 0, 7}, 1,
                                           InputFormat::comma);
  EXPECT_EQ(n, 31); // the whole sentence's length, as snprintf gives it
  EXPECT_EQ(std::string(text), "Only 7 fields i");
}

} // namespace
