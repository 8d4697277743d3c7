// ini_test.cpp - the settings file store: the exact bytes that each write
// leaves on disk, lookups, and the safety of a rewrite.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_bytes.h"

#include "scratch.h"
#include "vora/ini.h"

namespace {

using vora::ini_get;
using vora::ini_set;

class IniStore : public ::testing::Test {
protected:
  vora_test::ScratchDir dir;
  std::string path = dir.file("81047.INF");

  std::string content() const { return dir.read("81047.INF"); }
  void write(const std::string &text) const { dir.write("81047.INF", text); }
  std::string get(const char *section, const char *key, const char *def = "<none>") const {
    char out[4096];
    size_t n = ini_get(section, key, def, out, sizeof out, path.c_str());
    EXPECT_EQ(n, std::string(out).size()) << section << "/" << key;
    return out;
  }
};

// Each write reverses the order of the sections and of the keys in each
// section; a new section or key comes first.
TEST_F(IniStore, EveryWriteLeavesTheDocumentedBytes) {
  struct Step {
    const char *section, *key, *value, *file;
  };
  const Step steps[] = {
      {"Main", "ExitCode", "0", "[Main]\r\nExitCode=0\r\n\r\n"},
      {"Main", "NumberOfRecords", "5", "[Main]\r\nNumberOfRecords=5\r\nExitCode=0\r\n\r\n"},
      {"Time", "SecondsElapsed", "3",
       "[Time]\r\nSecondsElapsed=3\r\n\r\n[Main]\r\nExitCode=0\r\nNumberOfRecords=5\r\n\r\n"},
      // An existing section and key found in another case keep their own case.
      {"MAIN", "exitcode", "1",
       "[Main]\r\nNumberOfRecords=5\r\nExitCode=1\r\n\r\n[Time]\r\nSecondsElapsed=3\r\n\r\n"},
      {"Args", "nArgs", "",
       "[Args]\r\nnArgs=\r\n\r\n[Time]\r\nSecondsElapsed=3\r\n\r\n[Main]\r\n"
       "ExitCode=1\r\nNumberOfRecords=5\r\n\r\n"},
  };
  ASSERT_FALSE(dir.exists("81047.INF"));
  for (const Step &s : steps) {
    EXPECT_EQ(ini_set(s.section, s.key, s.value, path.c_str()), 1);
    EXPECT_EQ(content(), s.file) << "after " << s.section << "/" << s.key;
  }
  EXPECT_EQ(dir.files(), std::vector<std::string>{"81047.INF"}) << "no temporary file left";
}

TEST_F(IniStore, GetOnMissingFileGivesDefaultAndLeavesEmptyFile) {
  char out[16];
  EXPECT_EQ(ini_get("Main", "ExitCode", "dflt", out, sizeof out, path.c_str()), 4u);
  EXPECT_STREQ(out, "dflt");
  ASSERT_TRUE(dir.exists("81047.INF"));
  EXPECT_EQ(content(), "");
}

// One file holding every kind of line the loader meets, read with LF, with
// CR LF and with CR line ends; the last line has no line end.
const char *const kMixedFile = ";comment before any section\n"
                               "Early=1\n"
                               "[Main] text after the bracket\n"
                               "ExitCode=7\n"
                               "Name = Smith\n"
                               "Url=a=b\n"
                               ";note\n"
                               ";note=1\n"
                               "\n"
                               " [Indented]\n"
                               "[Broken=x\n"
                               "Empty=\n"
                               "Last=end";

// text with its line feeds as "LF", "CRLF" or "CR" line ends.
std::string with_line_ends(const std::string &text, const std::string &ends) {
  if (ends == "CRLF")
    return vora_test::crlf(text);
  std::string out = text;
  if (ends == "CR")
    std::ranges::replace(out, '\n', '\r');
  return out;
}

TEST_F(IniStore, LookupsInMixedFile) {
  struct Case {
    const char *section, *key, *expected;
  };
  const Case cases[] = {
      {"main", "exitcode", "7"},      // names compare without case
      {"Main", "Name", "<none>"},     // the key is "Name " with its space
      {"Main", "Name ", " Smith"},    // and the value keeps its leading space
      {"Main", "Url", "a=b"},         // the first "=" divides
      {"Main", ";note", "1"},         // a commented key is still a key
      {"Main", "Early", "<none>"},    // lines before the first section are dropped
      {"Main", "[Broken", "x"},       // "[" without "]" is an ordinary line
      {"Main", "Empty", ""},          // an empty value is found, not defaulted
      {"Main", "Last", "end"},        // last line without a line end
      {"Indented", "x", "<none>"},    // "[" not in column 1 is no section
      {"Other", "ExitCode", "<none>"} // missing section
  };
  for (const char *ends : {"LF", "CRLF", "CR"}) {
    const std::string text = with_line_ends(kMixedFile, ends);
    write(text);
    for (const Case &c : cases)
      EXPECT_EQ(get(c.section, c.key), c.expected) << ends << ": " << c.section << "/" << c.key;
    EXPECT_EQ(content(), text) << ends << ": ini_get must not write";
  }
}

TEST_F(IniStore, RewriteDropsKeylessLinesAndAddsTheMissingKey) {
  for (const char *ends : {"LF", "CRLF", "CR"}) {
    write(with_line_ends(kMixedFile, ends));
    // "Name" is not the key "Name ", so a second key goes in front.
    ini_set("Main", "Name", "Jones", path.c_str());
    EXPECT_EQ(content(), "[Main]\r\nName=Jones\r\nLast=end\r\nEmpty=\r\n[Broken=x\r\n;note=1\r\n"
                         "Url=a=b\r\nName = Smith\r\nExitCode=7\r\n\r\n")
        << ends;
  }
}

TEST_F(IniStore, DuplicatesAreKeptAndTheLastOccurrenceIsUsed) {
  write("[A]\nk=1\nk=2\n[B]\nx=1\n[a]\nk=3\nj=4\n");
  EXPECT_EQ(get("A", "k"), "3");
  EXPECT_EQ(get("A", "j"), "4");
  write("[A]\nk=1\nk=2\n[B]\nx=1\n");
  EXPECT_EQ(get("A", "k"), "2");
  write("[A]\nk=1\nk=2\n[B]\nx=1\n[a]\nk=3\n");
  ini_set("A", "K", "9", path.c_str());
  EXPECT_EQ(content(), "[a]\r\nk=9\r\n\r\n[B]\r\nx=1\r\n\r\n[A]\r\nk=2\r\nk=1\r\n\r\n");
}

TEST_F(IniStore, GetCutsToBufferSize) {
  const std::string value(40, 'v');
  ini_set("Main", "Long", value.c_str(), path.c_str());
  struct Case {
    const char *key;
    size_t size;
    size_t expected;
  };
  const Case cases[] = {{"Long", 32, 31}, {"Long", 41, 40}, {"Long", 1, 0}, {"Missing", 3, 2}};
  for (const Case &c : cases) {
    char out[64];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(ini_get("Main", c.key, "ddddd", out, c.size, path.c_str()), c.expected)
        << c.key << " size " << c.size;
    EXPECT_EQ(std::strlen(out), c.expected) << c.key << " size " << c.size;
    EXPECT_EQ(out[c.size], '#') << c.key << " size " << c.size << ": wrote past the buffer";
  }
}

TEST_F(IniStore, LongLinesAreReadAndWrittenWhole) {
  std::string value;
  for (int i = 0; i < 1500; ++i)
    value += static_cast<char>('a' + i % 26);
  ini_set("Main", "Long", value.c_str(), path.c_str());
  EXPECT_EQ(content(), "[Main]\r\nLong=" + value + "\r\n\r\n");
  EXPECT_EQ(get("Main", "Long"), value);
  // A long line read from disk is one line: no piece of it turns into a key
  // or a section of its own.
  // (Cut into 1023-character pieces, this line would yield a section Fake.)
  const std::string line = "Long=" + std::string(1018, 'x') + "[Fake]";
  write("[Main]\n" + line + "\nB=2\n");
  ini_set("Main", "C", "3", path.c_str());
  EXPECT_EQ(content(), "[Main]\r\nC=3\r\nB=2\r\n" + line + "\r\n\r\n");
}

TEST_F(IniStore, RewriteReplacesTheWholeContent) {
  // The old file is far longer than the new content: none of its bytes may
  // survive behind the new end.
  write("[Main]\n" + std::string(3000, ';') + "\nExitCode=0\n");
  chmod(path.c_str(), 0640);
  ini_set("Main", "ExitCode", "1", path.c_str());
  EXPECT_EQ(content(), "[Main]\r\nExitCode=1\r\n\r\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its permissions";
  EXPECT_EQ(dir.files(), std::vector<std::string>{"81047.INF"});
}

TEST_F(IniStore, ReadOnlyFileIsReadButNeverReplaced) {
  const std::string old = "[Control]\r\nTransaction=Amend\r\n\r\n";
  write(old);
  chmod(path.c_str(), 0444);
  EXPECT_EQ(ini_set("Control", "Transaction", "Create", path.c_str()), 1);
  EXPECT_EQ(content(), old);
  EXPECT_EQ(get("Control", "Transaction"), "Amend");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"81047.INF"});
}

TEST_F(IniStore, MissingDirectoryIsNoError) {
  const std::string nowhere = dir.file("no-such-dir/x.INF");
  EXPECT_EQ(ini_set("Main", "ExitCode", "0", nowhere.c_str()), 1);
  char out[8];
  EXPECT_EQ(ini_get("Main", "ExitCode", "d", out, sizeof out, nowhere.c_str()), 1u);
  EXPECT_STREQ(out, "d");
  EXPECT_TRUE(dir.files().empty());
}

// A value keeps to its key's line whatever line ends it carries.
TEST_F(IniStore, ValueLineEndsAreFlattened) {
  struct Case {
    const char *value, *stored;
  };
  const Case cases[] = {
      {"\nIllegal character (\x01) in Data File, Line 3 at position 5.\nProcessing terminated "
       "due to illegal character.\n",
       "Illegal character (\x01) in Data File, Line 3 at position 5. Processing terminated due "
       "to illegal character."},
      {"a\r\nb", "a b"},
      {"a\n\nb", "a  b"},
      {"a\rb\n", "a b"},
      {"\r\n\r\n", ""},
      {"plain", "plain"},
  };
  for (const Case &c : cases) {
    std::remove(path.c_str());
    ini_set("Flags", "DataStructureError", c.value, path.c_str());
    EXPECT_EQ(content(), std::string("[Flags]\r\nDataStructureError=") + c.stored + "\r\n\r\n")
        << "value " << testing::PrintToString(std::string(c.value));
    EXPECT_EQ(get("Flags", "DataStructureError"), c.stored);
  }
}

// A series of gets and sets on a SettingsFile, saved once, leaves the bytes
// that the same series of ini_get and ini_set calls leaves on disk, from a
// file with every kind of line, repeated sections and names in other cases.
TEST_F(IniStore, OneSaveOfASeriesLeavesTheBytesOfTheSingleWrites) {
  struct Step {
    bool set;
    const char *section, *key, *value;
  };
  const Step steps[] = {
      {true, "Institution", "VORAID", "1001"},
      {true, "main", "EXITCODE", "1"},
      {false, "Main", "Name ", ""},
      {true, "Main", "Name", "a\r\nb"},
      {true, "Repeated", "k", "new"},
      {false, "repeated", "K", ""},
      {true, "Contact", "Fax", ""},
      {false, "Contact", "Fax", ""},
      {true, "Main", "Url", "c=d"},
  };
  const std::string start = std::string(kMixedFile) + "\n[Repeated]\nk=1\n[x]\n[REPEATED]\nk=2\n";
  write(start);
  std::vector<std::string> single_gets;
  for (const Step &st : steps) {
    if (st.set)
      ini_set(st.section, st.key, st.value, path.c_str());
    else
      single_gets.push_back(get(st.section, st.key));
  }
  const std::string single = content();

  write(start);
  vora::SettingsFile file;
  ASSERT_TRUE(file.load(path.c_str(), false));
  std::vector<std::string> model_gets;
  for (const Step &st : steps) {
    if (st.set) {
      file.set(st.section, st.key, st.value);
      continue;
    }
    char out[64];
    file.get(st.section, st.key, "<none>", out, sizeof out);
    model_gets.push_back(out);
  }
  EXPECT_EQ(content(), start) << "nothing is written before the save";
  ASSERT_TRUE(file.save(path.c_str(), dir.file("store.tmp").c_str()));
  EXPECT_EQ(content(), single);
  EXPECT_EQ(model_gets, single_gets);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"81047.INF"});
}

// A save through a named temporary file replaces one that a killed writer
// left (whatever its permissions), and fails without a trace where the file
// may not be replaced.
TEST_F(IniStore, SaveThroughANamedTemporaryFile) {
  const std::string temp = dir.file("store.tmp");
  dir.write("store.tmp", "[Main]\r\nNumberOf");
  chmod(temp.c_str(), 0400);
  vora::SettingsFile file;
  ASSERT_TRUE(file.load(path.c_str(), false));
  EXPECT_FALSE(dir.exists("81047.INF")) << "a load without create leaves a missing file missing";
  file.set("Main", "ExitCode", "0");
  ASSERT_TRUE(file.save(path.c_str(), temp.c_str()));
  EXPECT_EQ(content(), "[Main]\r\nExitCode=0\r\n\r\n");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"81047.INF"});

  chmod(path.c_str(), 0444);
  vora::SettingsFile again;
  EXPECT_FALSE(again.load(path.c_str(), false)) << "a read-only file may not be replaced";
  again.set("Main", "ExitCode", "1");
  EXPECT_FALSE(again.save(path.c_str(), temp.c_str()));
  EXPECT_EQ(content(), "[Main]\r\nExitCode=0\r\n\r\n");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"81047.INF"});
}

} // namespace
