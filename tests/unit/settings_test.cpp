// settings_test.cpp - the reading of a command line into settings as a pure
// function: what each switch sets, where the reading stops, which fault it
// stops with and whether the programs would show its message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "errors.h"
#include "vora/settings.h"

namespace {

using vora::CommandLine;
using vora::CommandLineFault;
using vora::InputFormat;

// With 32 fields, -i32 names the last field and -i33 is the first number out of range; the tables
// below rely on both.
constexpr int kFields = 32;

// Builds an argv as main would get it, with "81047" as the program name before the given words,
// and hands it to the reader. The next call overwrites kept, so the pointers into the words that a
// result holds must be used before read is called again.
CommandLine read(const std::vector<std::string> &words, int fields = kFields) {
  static std::vector<std::string> kept; // the words stay alive for fault_word
  kept = words;
  kept.insert(kept.begin(), "81047");
  std::vector<const char *> argv;
  // The pointers are taken by reference and only after the insert: inserting at the front moves
  // the strings, which would leave earlier pointers dangling. No null pointer ends this argv, so
  // the count passed is its only limit.
  for (const std::string &w : kept)
    argv.push_back(w.c_str());
  return vora::read_command_line(static_cast<int>(argv.size()), argv.data(), fields);
}

struct SwitchCase {
  const char *name;
  std::vector<std::string> words;
  // Receives the whole result, so a case can check several settings at once. A failure prints the
  // case's name but not the value found.
  std::function<bool(const CommandLine &)> holds;
};

// Each line here must read without a fault and without asking for the usage text, since the test
// checks both before the settings. Field numbers count from 1 and the skip flags from 0, so -i32
// sets skip[31]; a country digit is itself the index, so -g12 takes the 1 and sets country[1].
const SwitchCase kSwitchCases[] = {
    {"LimitBothCases",
     {"-E500"},
     [](const CommandLine &l) {
       // One switch sets both limits, so 500 must arrive in the warning cap too.
       return l.settings.error_limit == 500 && l.settings.warning_cap == 500;
     }},
    {"LastNumberWins",
     {"-e5", "-e7"},
     [](const CommandLine &l) { return l.settings.error_limit == 7; }},
    {"NegativeLimitWraps",
     {"-e-1"},
     [](const CommandLine &l) { return l.settings.error_limit == static_cast<unsigned long>(-1); }},
    {"FormatEitherCase",
     {"-tT"},
     [](const CommandLine &l) { return l.settings.input_format == InputFormat::tab; }},
    {"Fixed",
     {"-TF"},
     [](const CommandLine &l) { return l.settings.input_format == InputFormat::fixed; }},
    {"CountryFirstDigit",
     {"-g12"},
     [](const CommandLine &l) { return l.settings.country[1] == 1 && l.settings.country[2] == 0; }},
    {"CountryBySecondLetter",
     {"-L6"},
     [](const CommandLine &l) { return l.settings.country[6] == 1; }},
    {"FlagIgnoresTheRest",
     {"-bq"},
     [](const CommandLine &l) { return l.settings.wait_for_key == 1 && l.settings.quiet == 0; }},
    {"SkipLastField",
     {"-i32", "-i1"},
     [](const CommandLine &l) { return l.skip[31] == 1 && l.skip[0] == 1 && l.skip[1] == 0; }},
    {"IgnoredRulesInOrder",
     {"-j24943", "-j7"},
     [](const CommandLine &l) {
       return l.settings.ignored_rule_count == 2 && l.settings.ignored_rules[0] == 24943 &&
              l.settings.ignored_rules[1] == 7;
     }},
    {"DumpModeKeepsVerbose",
     {"-v", "-f12"},
     [](const CommandLine &l) {
       // The digits after -f are the dump number, and turning dump mode on leaves the earlier -v
       // in force.
       return l.settings.verbose == 1 && l.settings.field_dump == 1 && l.settings.dump_number == 12;
     }},
    {"LastReferenceDir",
     {"-p/a/", "-P/b/"},
     [](const CommandLine &l) { return std::string(l.reference_dir) == "/b/"; }},
    {"DumpFileName",
     {"-oout.dmp"},
     [](const CommandLine &l) { return std::string(l.settings.dump_file_name) == "out.dmp"; }},
    {"DataFileAnywhere",
     {"-q", "data.csv", "-x"},
     [](const CommandLine &l) {
       // A word without a dash is the data file wherever it stands, and the switches after it are
       // still read.
       return std::string(l.settings.data_file_name) == "data.csv" && l.settings.explain == 1;
     }},
    {"ProgramNamed",
     {"-q"},
     [](const CommandLine &l) { return std::string(l.settings.program_name) == "81047"; }},
    {"AllocUnitAsGiven",
     {"-a-5"},
     [](const CommandLine &l) { return l.settings.alloc_unit == -5; }},
    {"SixtyFourIgnoredRules", std::vector<std::string>(64, "-j1"),
     [](const CommandLine &l) { return l.settings.ignored_rule_count == 64; }},
};

TEST(CommandLine, WhatTheSwitchesSet) {
  for (const SwitchCase &c : kSwitchCases) {
    const CommandLine line = read(c.words);
    EXPECT_EQ(line.fault, CommandLineFault::none) << c.name;
    EXPECT_FALSE(line.usage) << c.name;
    EXPECT_TRUE(c.holds(line)) << c.name;
  }
}

TEST(CommandLine, DefaultsWhenNothingIsGiven) {
  const CommandLine line = read({"data.csv"});
  EXPECT_EQ(line.settings.warning_level, 10u);
  EXPECT_EQ(line.settings.error_limit, 1000ul);
  EXPECT_EQ(line.settings.input_format, InputFormat::comma);
  EXPECT_EQ(line.reference_dir, nullptr);
  // The skip list has one entry for each field of the record, sized by the count passed in, and
  // all start at 0.
  EXPECT_EQ(line.skip, std::vector<unsigned char>(kFields, 0));
}

TEST(CommandLine, NoArgumentAsksForTheUsageText) {
  // With no words, argv holds just the program name; a single word of any kind, such as a data
  // file name, is enough to go on.
  EXPECT_TRUE(read({}).usage);
  EXPECT_FALSE(read({"x"}).usage);
}

struct FaultCase {
  const char *name;
  std::vector<std::string> words;
  CommandLineFault fault;
  const char *word; // the faulty word
  // False when dump mode was already on as the fault was met. An -f1 after the faulty word is
  // never reached, so that message is still shown.
  bool shown;
  int code;
};

// A second data file gives kMinput, a data file name that is too long gives kFinput, and the other
// faults in the table give kSwitch.
constexpr int kMinput = vora::IERR_MINPUT;
constexpr int kSwitch = vora::IERR_SWITCH;
constexpr int kFinput = vora::IERR_FINPUT;
using F = CommandLineFault;

// clang-format off
const FaultCase kFaultCases[] = {
    {"SecondDataFile", {"a", "b"}, F::too_many_input_files, "b", true, kMinput},
    {"SecondDataFileInDumpMode", {"-f1", "a", "b"}, F::too_many_input_files, "b", false, kMinput},
    {"UnknownSwitch", {"-k"}, F::unknown_switch, "-k", true, kSwitch},
    {"DashAlone", {"-"}, F::unknown_switch, "-", true, kSwitch},
    {"DumpModeSilences", {"-f1", "-k"}, F::unknown_switch, "-k", false, kSwitch},
    {"DumpModeAfterTheFault", {"-k", "-f1"}, F::unknown_switch, "-k", true, kSwitch},
    {"CountrySeven", {"-g7"}, F::unknown_switch, "-g7", true, kSwitch},
    {"CountryWithoutDigit", {"-l"}, F::unknown_switch, "-l", true, kSwitch},
    {"FormatX", {"-tx"}, F::unknown_switch, "-tx", true, kSwitch},
    {"FieldZero", {"-i0"}, F::field_out_of_range, "-i0", true, kSwitch},
    {"FieldNotANumber", {"-ix"}, F::field_out_of_range, "-ix", true, kSwitch},
    {"FieldPastTheRecord", {"-i33"}, F::field_out_of_range, "-i33", true, kSwitch},
    {"FieldInDumpMode", {"-f1", "-i33"}, F::field_out_of_range, "-i33", false, kSwitch},
    // The names that a setting cannot hold are always shown (word: the last).
    {"DataFileNameTooLong", {std::string(256, 'd')}, F::name_too_long, nullptr, true, kFinput},
    {"DumpNameTooLongInDumpMode", {"-f1", "-o" + std::string(256, 'o')}, F::value_too_long, nullptr, true, kSwitch},
    {"ReferenceDirTooLong", {"-p" + std::string(256, 'p')}, F::value_too_long, nullptr, true, kSwitch},
};
// clang-format on

TEST(CommandLine, FaultsStopTheReadingAtTheirWord) {
  for (const FaultCase &c : kFaultCases) {
    // A copy, so that c.words.back() below is still the faulty word and not the added -q.
    std::vector<std::string> words = c.words;
    words.push_back("-q"); // after the fault: never read
    const CommandLine line = read(words);
    EXPECT_EQ(line.fault, c.fault) << c.name;
    // Must stop the test here, because building a std::string from a null pointer is undefined.
    ASSERT_NE(line.fault_word, nullptr) << c.name;
    EXPECT_EQ(std::string(line.fault_word), c.word != nullptr ? c.word : c.words.back()) << c.name;
    EXPECT_EQ(line.fault_shown, c.shown) << c.name;
    EXPECT_EQ(vora::command_line_fault_code(line.fault), c.code) << c.name;
    // Still 0 because the reading stopped before the -q; no case may therefore contain -q itself.
    EXPECT_EQ(line.settings.quiet, 0) << c.name;
  }
}

TEST(CommandLine, TheSixtyFifthIgnoredRuleIsAFault) {
  const CommandLine line = read(std::vector<std::string>(65, "-j9"));
  EXPECT_EQ(line.fault, CommandLineFault::too_many_ignored_rules);
  // The count stays at the 64 rules already stored; the extra one is not added.
  EXPECT_EQ(line.settings.ignored_rule_count, 64);
}

TEST(CommandLine, TheFieldRangeIsTheRecords) {
  // Field 24 would pass with the default 32 fields, so this fails only if the limit follows the
  // count passed in.
  EXPECT_EQ(read({"-i24"}, 23).fault, CommandLineFault::field_out_of_range);
  EXPECT_EQ(read({"-i23"}, 23).fault, CommandLineFault::none);
}

// The messages as the programs write them, read back from a file.
TEST(CommandLine, FaultMessages) {
  // The field message gives the number without its switch, and the one for ignored rules has no
  // line end. An empty message means nothing may be written, either because dump mode silences the
  // fault or because there is none.
  const struct {
    std::vector<std::string> words;
    const char *message;
  } cases[] = {
      {{"a", "b"}, "Too many input files: b\n"},
      {{"-Kx"}, "Unknown command line switch: -Kx\n"},
      {{"-i40"}, "Field number out of range 40\n"},
      {std::vector<std::string>(65, "-j1"), "Too many rules to ignore."},
      {{"-o" + std::string(300, 'o')}, "Switch -o: the name is longer than 255 characters.\n"},
      {{"-f1", "-Kx"}, ""},
      {{"data.csv"}, ""},
  };
  for (const auto &c : cases) {
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The writer gets its result straight from read, so the kept words still belong to this case.
    vora::write_command_line_fault(read(c.words), f);
    // Back to the start, which C also requires between writing to a stream and reading from it.
    std::rewind(f);
    char buf[256] = {};
    // Reads at most 255 characters, more than any message in the table; a longer one would be cut
    // and fail the comparison.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // Built from the count read, so an empty file compares equal to "".
    EXPECT_EQ(std::string(buf, n), c.message);
  }
}

} // namespace
