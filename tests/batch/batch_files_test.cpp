// batch_files_test.cpp - the pieces of a batch that hold no run: the
// country list, the run stamp and whether a return changed, the copy of a
// return in its working directory, and the names and links of the index's
// run pages.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "batch_files.h"
#include "index_page.h"
#include "kept_row.h"
#include "scratch.h"
#include "work_dirs.h"

namespace {

namespace fs = std::filesystem;
using namespace vora_batch;

// Checks the small parts of a batch directly, by calling them in the test's own process. Most
// parsers are tried in two ways: text made by the matching writer must read back to the same
// values, and text damaged in one respect must be refused. The tests that need files build them in
// a ScratchDir of their own, so they share no files and can run in any order. Parameterised suites
// carry the tables of cases, while awkward_row and expect_same_row serve the kept-row tests at the
// end, one making a difficult row and the other comparing what came back.
struct CountryCase {
  const char *text;
  bool ok;
  const char *problem;  // part of the message when not ok
  CountryList expected; // when ok
};

class CountryListTest : public ::testing::TestWithParam<CountryCase> {};

TEST_P(CountryListTest, ReadsOrNamesTheLine) {
  const CountryCase &c = GetParam();
  CountryList got;
  std::string problem;
  // The assertion ends the test when the verdict is wrong, so got is compared only after a
  // successful read and problem is searched only after a refusal.
  ASSERT_EQ(parse_country_list(c.text, got, problem), c.ok) << problem;
  if (c.ok)
    EXPECT_EQ(got, c.expected);
  else
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CountryListTest,
    ::testing::Values(
        CountryCase{"1010,1\n1002,Wales\r\n1003, \"northern IRELAND\" \n",
                    true,
                    "",
                    {{"1010", 1}, {"1002", 3}, {"1003", 4}}},
        CountryCase{
            "institution,country\n1010,scotland\n\n1010,England\n", true, "", {{"1010", 1}}},
        CountryCase{"\"1024\",2", true, "", {{"1024", 2}}}, CountryCase{"", true, "", {}},
        CountryCase{"1010,1\n1002,5\n", false, "line 2", {}},
        CountryCase{"heading\n1002\n", false, "line 2", {}},
        CountryCase{"1010,1\n,2\n", false, "line 2", {}},
        CountryCase{"1010,1\n1002,Englandshire\n", false, "line 2", {}}));

TEST(RunStamp, ItsTextReadsBackAndOtherTextIsRefused) {
  RunStamp s;
  s.source = "in/r 1.csv";
  s.data_file = "return.csv";
  s.size = 742119;
  // This value is odd and far above 2^53, so a reader that went through a double would give back a
  // different time.
  s.mtime_ns = 1798251199587103169;
  // The top bit is set, so the sum must be written and read as an unsigned 64-bit number; a signed
  // read would overflow.
  s.checksum = 0xb60ac19c2e9fc298ULL;
  s.command = "81047 return.csv -x -g1 -e0";
  // One input has a sum and the other the word that checksum_word gives for a missing file, so
  // that absence is itself recorded and compared.
  s.inputs = {{"81047va.csv", "00000000deadbeef"}, {"../veldcode.csv", "absent"}};
  s.run = "0123456789abcdef";
  RunStamp back;
  ASSERT_TRUE(parse_stamp(stamp_text(s), back));
  EXPECT_EQ(back.source, s.source);
  EXPECT_EQ(back.data_file, s.data_file);
  EXPECT_EQ(back.size, s.size);
  EXPECT_EQ(back.mtime_ns, s.mtime_ns);
  EXPECT_EQ(back.checksum, s.checksum);
  EXPECT_EQ(back.command, s.command);
  EXPECT_EQ(back.inputs, s.inputs);
  EXPECT_EQ(back.run, s.run);
  EXPECT_TRUE(same_run(s, back));
  // A name with a line feed stays on its line, and reads back as written.
  s.source = "in/new\nline.csv";
  ASSERT_TRUE(parse_stamp(stamp_text(s), back));
  // The doubled backslash is one backslash in the string: back.source holds the four characters
  // \x0a and not a line feed. The stamp reader does not undo the escape, unlike parse_kept_row,
  // which restores the bytes.
  EXPECT_EQ(back.source, "in/new\\x0aline.csv");
  // The smallest stamp that is accepted: each plain field once and no input lines, so a run
  // without inputs is valid. The refused texts below are mostly built from it.
  const std::string whole =
      "source=a\ndata_file=r\nsize=1\nmtime_ns=1\nchecksum=1\ncommand=c\nrun=x\n";
  EXPECT_TRUE(parse_stamp(whole, back));
  // Besides missing fields, these cover a number that is not one, an unknown name, a field given
  // twice and an input given twice. The last text lacks data_file and run, so such a stamp is
  // refused as a whole instead of being read with blanks.
  for (const std::string &bad :
       {std::string(), std::string("source=a\n"), "size=x\n" + whole.substr(whole.find('\n') + 1),
        whole + "more=1\n", whole + "size=2\n", whole + "input:a=1\ninput:a=2\n",
        // The stamps of the batch before every input was kept.
        std::string("source=a\nsize=1\nmtime_ns=1\nchecksum=1\ncommand=c\n")}) {
    RunStamp r;
    EXPECT_FALSE(parse_stamp(bad, r)) << bad;
  }
}

TEST(RunStamp, TwoRunsAreTheSameOnlyWhenEveryInputIs) {
  RunStamp a;
  a.source = "in/r.csv";
  a.data_file = "return.csv";
  a.size = 10;
  a.mtime_ns = 5;
  a.checksum = 99;
  a.command = "81047 return.csv -x";
  a.inputs = {{"81047va.csv", "1"}, {"program", "2"}};
  a.run = "3";
  // Each function alters one thing in a fresh copy of a, so a failure points at one field by its
  // index. The inputs are changed in three ways, since a file that appears in or vanishes from the
  // map must count as much as one whose sum differs.
  const std::function<void(RunStamp &)> changes[] = {
      [](RunStamp &s) { s.source = "in/other.csv"; },
      [](RunStamp &s) { s.data_file = "r.csv"; },
      [](RunStamp &s) { s.size = 11; },
      [](RunStamp &s) { s.checksum = 98; },
      [](RunStamp &s) { s.command += " -g1"; },
      [](RunStamp &s) { s.inputs["81047va.csv"] = "absent"; },
      [](RunStamp &s) { s.inputs["postcode.csv"] = "4"; },
      [](RunStamp &s) { s.inputs.erase("program"); },
      [](RunStamp &s) { s.run = "absent"; },
  };
  for (size_t k = 0; k < std::size(changes); ++k) {
    RunStamp b = a;
    changes[k](b);
    EXPECT_FALSE(same_run(a, b)) << k;
  }
  // The time alone is no change.
  RunStamp touched = a;
  touched.mtime_ns = 6;
  EXPECT_TRUE(same_run(a, touched));
}

TEST(Checksum, PiecesOfAnySizeSumAsTheWholeFile) {
  vora_test::ScratchDir dir;
  std::string bytes;
  // The k / 7 term shifts the pattern as it goes; k * 131 alone would repeat every 256 bytes, and
  // a sum that mixed up blocks might go unnoticed.
  for (int k = 0; k < 200003; ++k)
    bytes += static_cast<char>((k * 131 + k / 7) & 0xff);
  dir.write("f.bin", bytes);
  uint64_t whole = 0;
  ASSERT_TRUE(file_checksum(dir.file("f.bin"), whole));
  // Sizes 1, 3 and 13 cut across groups of eight bytes, while 65537 is one more than 64 KiB. The
  // file has 200003 bytes, so pieces of 8 make 25000 full ones and leave a tail of 3, which
  // value() must still count.
  for (const size_t piece :
       {size_t{1}, size_t{3}, size_t{8}, size_t{13}, size_t{4096}, size_t{65537}}) {
    ChecksumStream sum;
    for (size_t at = 0; at < bytes.size(); at += piece)
      sum.add(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(sum.value(), whole) << piece;
  }
  // One byte other anywhere, or the last byte gone: another sum.
  for (const size_t at : {size_t{0}, size_t{7}, size_t{65536}, bytes.size() - 1}) {
    std::string other = bytes;
    other[at] = static_cast<char>(other[at] ^ 1);
    ChecksumStream sum;
    sum.add(other.data(), other.size());
    EXPECT_NE(sum.value(), whole) << at;
  }
  ChecksumStream shorter;
  shorter.add(bytes.data(), bytes.size() - 1);
  EXPECT_NE(shorter.value(), whole);
  EXPECT_EQ(checksum_word(dir.file("none")), "absent");
  // A directory exists but has no bytes to sum, so it gets a word different from that of a missing
  // file.
  EXPECT_EQ(checksum_word(dir.path()), "unreadable");
  // A sum takes 16 characters, so it can't be confused with "absent" (6) or "unreadable" (10).
  EXPECT_EQ(checksum_word(dir.file("f.bin")).size(), 16u);
}

// What stands at a working directory's return.csv before the return is
// placed there.
enum class Before { nothing, same, other_same_size, shorter, longer, second_name };

struct PlaceCase {
  const char *name;
  Before before;
  bool kept; // the file that stood there stays (the same inode)
};

// Declared ahead so that the fixture can name it in place_and_check. A scoped enum has int beneath
// it unless told otherwise, so it is a complete type here; giving the definition another
// underlying type means changing this line too.
enum class Known;

class PlaceReturnTest : public ::testing::TestWithParam<PlaceCase> {
protected:
  void place_and_check(Known known);
};

// How the caller knows the return's bytes before they are placed: not at
// all, by their checksum, or by the checksum of other bytes (the return was
// written over since it was summed).
enum class Known { nothing, its_checksum, another_checksum };

// The copy holds the return's bytes and their checksum whatever stood
// there and whatever the caller knew of them; only a copy of the same
// bytes under this one name is kept as it is (a file with a second name
// could be written through it).
TEST_P(PlaceReturnTest, TheCopyHoldsTheReturnsBytes) {
  for (const Known known : {Known::nothing, Known::its_checksum, Known::another_checksum}) {
    // A scoped enum does not print by itself, so the trace shows its number: 0 for nothing, 1 for
    // its_checksum, 2 for another_checksum.
    SCOPED_TRACE(static_cast<int>(known));
    place_and_check(known);
  }
}

// Sets up what stood at the copy's place, calls place_return once, then compares bytes, sum, link
// count and inode. It makes its own ScratchDir, so the three calls for one case do not see each
// other's copy. A failed ASSERT leaves only this function, and the caller's loop goes on to the
// next way of knowing.
void PlaceReturnTest::place_and_check(Known known) {
  const PlaceCase &c = GetParam();
  vora_test::ScratchDir dir;
  std::string bytes;
  // The bytes run from '0' to 'Z' (48 to 48 + 42) with no comma or line feed, so the file is no
  // valid return; placing must work on bytes alone.
  for (int k = 0; k < 150001; ++k)
    bytes += static_cast<char>('0' + (k * 7 + k / 11) % 43);
  dir.write("r.csv", bytes);
  fs::create_directory(dir.file("w"));
  std::string old = bytes;
  switch (c.before) {
  case Before::nothing:
    break;
  case Before::same:
    dir.write("w/return.csv", old);
    break;
  case Before::other_same_size:
    // The size stays the same and the change is deep in the file, so only a comparison of contents
    // that goes past byte 100000 can notice it.
    old[100000] = static_cast<char>(old[100000] ^ 1);
    dir.write("w/return.csv", old);
    break;
  case Before::shorter:
    dir.write("w/return.csv", old.substr(0, old.size() - 1));
    break;
  case Before::longer:
    dir.write("w/return.csv", old + "x");
    break;
  case Before::second_name:
    dir.write("w/return.csv", old);
    // A hard link gives the same inode a second name outside the working directory, raising its
    // link count to 2.
    ASSERT_EQ(::link(dir.file("w/return.csv").c_str(), dir.file("other-name").c_str()), 0);
    break;
  }
  struct stat before {};
  // False only when nothing was put there; the inode in before is then meaningless, and the check
  // on it below is skipped.
  const bool stood = ::stat(dir.file("w/return.csv").c_str(), &before) == 0;
  uint64_t checksum = 0, expected = 0;
  ASSERT_TRUE(file_checksum(dir.file("r.csv"), expected));
  // Flipping the lowest bit guarantees a sum that differs from the true one, standing for a return
  // that was rewritten after it was summed.
  const uint64_t summed = known == Known::another_checksum ? expected ^ 1 : expected;
  std::string problem;
  ASSERT_TRUE(place_return(dir.file("r.csv"), dir.file("w"), "return.csv", problem, &checksum,
                           known == Known::nothing ? nullptr : &summed))
      << problem;
  // Even when the caller passed the wrong sum, the one handed back must belong to the bytes that
  // were copied.
  EXPECT_EQ(checksum, expected);
  EXPECT_EQ(dir.read("w/return.csv"), bytes);
  struct stat after {};
  ASSERT_EQ(::stat(dir.file("w/return.csv").c_str(), &after), 0);
  // The copy must have one name only, which in the second_name case means that a new file has
  // taken the place of the linked one.
  EXPECT_EQ(after.st_nlink, 1u);
  if (stood) {
    // Equality must match kept in both directions: a good copy may not be replaced, and a wrong
    // one may not be overwritten in place, since that would leave its inode unchanged.
    EXPECT_EQ(after.st_ino == before.st_ino, c.kept);
  }
  if (c.before == Before::second_name) {
    // The other name must still read as before, which shows that replacing the copy did not empty
    // or alter the shared inode.
    EXPECT_EQ(dir.read("other-name"), bytes);
  }
}

// The last argument turns each case's name into the test's name. GoogleTest accepts only letters,
// digits and underscores there and needs the names to be unique, so new cases must keep to that.
INSTANTIATE_TEST_SUITE_P(
    Copies, PlaceReturnTest,
    ::testing::Values(PlaceCase{"nothing", Before::nothing, false},
                      PlaceCase{"same", Before::same, true},
                      PlaceCase{"other_same_size", Before::other_same_size, false},
                      PlaceCase{"shorter", Before::shorter, false},
                      PlaceCase{"longer", Before::longer, false},
                      PlaceCase{"second_name", Before::second_name, false}),
    [](const ::testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

// A link where the copy goes is never written through, even when what it
// names holds the return's bytes.
TEST(PlaceReturn, ALinkWhereTheCopyGoesIsRefused) {
  vora_test::ScratchDir dir;
  dir.write("r.csv", "81047,1010,a\n");
  dir.write("elsewhere.csv", "81047,1010,a\n");
  fs::create_directory(dir.file("w"));
  fs::create_symlink(dir.file("elsewhere.csv"), dir.file("w/return.csv"));
  std::string problem;
  EXPECT_FALSE(place_return(dir.file("r.csv"), dir.file("w"), "return.csv", problem));
  EXPECT_FALSE(problem.empty());
  // The refusal leaves the link itself in place; it is neither followed nor swapped for a plain
  // file.
  EXPECT_TRUE(fs::is_symlink(dir.file("w/return.csv")));
  EXPECT_EQ(dir.read("elsewhere.csv"), "81047,1010,a\n");
}

TEST(OwnDirectory, IsMadeOrOpenedButNeverThroughALink) {
  vora_test::ScratchDir dir;
  std::string problem;
  // Success gives an open descriptor that the caller must close, and failure gives -1 with the
  // reason in problem.
  const int made = open_own_directory(dir.file("d"), problem);
  ASSERT_GE(made, 0) << problem;
  ::close(made);
  EXPECT_TRUE(fs::is_directory(dir.file("d")));
  const int again = open_own_directory(dir.file("d"), problem);
  EXPECT_GE(again, 0) << problem;
  ::close(again);
  // The link points at the very directory that was accepted twice above, so being a link is the
  // only ground for refusing it.
  fs::create_directory_symlink(dir.file("d"), dir.file("link"));
  EXPECT_EQ(open_own_directory(dir.file("link"), problem), -1);
  EXPECT_NE(problem.find("symbolic link"), std::string::npos) << problem;
  dir.write("file", "x");
  EXPECT_EQ(open_own_directory(dir.file("file"), problem), -1);
  EXPECT_NE(problem.find("not a directory"), std::string::npos) << problem;
}

TEST(RunStamp, AReturnChangesByItsBytesNotByItsTime) {
  vora_test::ScratchDir dir;
  dir.write("r.csv", "81047,1010,a\n81047,1010,b\n");
  const std::string path = dir.file("r.csv");
  RunStamp last;
  // Only the size, time and checksum of last are filled. The first check passes all the same, so
  // the blank command, inputs and run do not make a return count as changed.
  ASSERT_TRUE(file_facts(path, last.size, last.mtime_ns));
  ASSERT_TRUE(file_checksum(path, last.checksum));
  RunStamp now;
  EXPECT_TRUE(unchanged_since(last, path, now));

  // Touched: the same bytes, so unchanged, with the new time in now.
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(3));
  EXPECT_TRUE(unchanged_since(last, path, now));
  EXPECT_NE(now.mtime_ns, last.mtime_ns);

  // One byte other, the size the same: changed.
  dir.write("r.csv", "81047,1010,a\n81047,1010,c\n");
  EXPECT_FALSE(unchanged_since(last, path, now));
  // The facts in now are filled in even when the answer is "changed", so the caller can use the
  // new sum.
  EXPECT_NE(now.checksum, last.checksum);
  // Two bytes swapped across an eight-byte step: changed too.
  dir.write("r.csv", "81047,1010,b\n81047,1010,a\n");
  // The swapped letters stand at offsets 11 and 24. The file still has the same bytes in another
  // order, so a plain total of them would miss the change.
  EXPECT_FALSE(unchanged_since(last, path, now));
  // Other bytes copied back with the size and time of the run's: changed.
  const auto when = fs::last_write_time(path);
  dir.write("r.csv", "81047,1010,a\n81047,1010,d\n");
  fs::last_write_time(path, when);
  ASSERT_TRUE(file_facts(path, now.size, now.mtime_ns));
  // Size and time in last are set to those of the file on disk, while its checksum stays that of
  // the first contents. A shortcut that trusted equal size and time would answer "unchanged" here.
  last.size = now.size;
  last.mtime_ns = now.mtime_ns;
  EXPECT_FALSE(unchanged_since(last, path, now));
  // Gone: changed.
  fs::remove(path);
  // A file that can't be read gives "changed" and not an error, so the caller needs no separate
  // check for a missing return.
  EXPECT_FALSE(unchanged_since(last, path, now));
}

struct LinkCase {
  const char *name;
  const char *link;
};

class RelativeLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(RelativeLinkTest, OpensTheFileOfItsOwnName) {
  EXPECT_EQ(vora_report::relative_link(GetParam().name), GetParam().link);
}

// The leading "./" keeps a name with a colon from being read as a scheme such as javascript:.
// Encoding "#" and "?" stops a browser from cutting the name there, encoding "/" keeps it a single
// name, and "%" becomes %25 so that it is not decoded as an escape. Bytes outside ASCII are
// encoded one by one, even where they are not valid UTF-8, as with \xe9.
INSTANTIATE_TEST_SUITE_P(Names, RelativeLinkTest,
                         ::testing::Values(LinkCase{"1010-81047.html", "./1010-81047.html"},
                                           LinkCase{"batch#1.html", "./batch%231.html"},
                                           LinkCase{"run:2024.html", "./run%3A2024.html"},
                                           LinkCase{"javascript:alert(1).html",
                                                    "./javascript%3Aalert%281%29.html"},
                                           LinkCase{"a b/../c?.html", "./a%20b%2F..%2Fc%3F.html"},
                                           LinkCase{"\xe9t\xe9.html", "./%E9t%E9.html"},
                                           LinkCase{"100%.html", "./100%25.html"}));

TEST(RunPageName, IsPlainAndOnePerRun) {
  std::set<std::string> taken;
  EXPECT_EQ(vora_report::run_page_name("1010", "81047", taken), "1010-81047.html");
  EXPECT_EQ(vora_report::run_page_name("1010", "81046", taken), "1010-81046.html");
  EXPECT_EQ(vora_report::run_page_name("1010", "81047", taken), "1010-81047-2.html");
  EXPECT_EQ(vora_report::run_page_name("1010", "81047", taken), "1010-81047-3.html");
  EXPECT_EQ(vora_report::run_page_name("../x", "81047", taken), "___x-81047.html");
  EXPECT_EQ(vora_report::run_page_name("", "", taken), "unknown-run.html");
}

// Bit n stands for country n, numbered as in the country list, and bit 0 is not used here. Bits 1
// and 3 together give "England and Wales"; a third country brings in the comma.
TEST(CountryWords, NamesEachSwitchedCountry) {
  EXPECT_EQ(vora_report::countries_in_words(0), "none");
  EXPECT_EQ(vora_report::countries_in_words(1u << 1), "England");
  EXPECT_EQ(vora_report::countries_in_words(1u << 4), "Northern Ireland");
  EXPECT_EQ(vora_report::countries_in_words((1u << 1) | (1u << 3)), "England and Wales");
  EXPECT_EQ(vora_report::countries_in_words((1u << 1) | (1u << 2) | (1u << 3)),
            "England, Scotland and Wales");
}

} // namespace

// ---- The row a batch keeps beside a run -------------------------------------

vora_report::IndexRow awkward_row(bool stopped) {
  vora_report::IndexRow row;
  row.directory = "work/1002-81047";
  // Both the separator between name and value and the escape character itself occur in this value,
  // so the writer has to escape each of them.
  row.data_file = "a=b\\c.csv";
  row.institution = "0012";
  row.program = "81047";
  row.record = "contract";
  row.country = "England";
  row.run_time = "2027-01-03 09:14:02";
  row.lines = 60000;
  row.records = 59999;
  row.errors = 1200;
  row.warnings = 3;
  row.outcome = stopped ? "error-limit" : "errors";
  row.outcome_label = "error limit after line 420";
  // Holds line breaks, a tab, a control byte, a lone \xe9 that is not valid UTF-8, and a proper
  // two-byte letter. The final \\x41 is four plain characters, which must come back as they are
  // and not as "A".
  row.outcome_text = "line one\nline two\r\ttabbed \x01 \xe9t\xc3\xa9 \\x41 not an escape";
  if (stopped)
    row.stopped_at = 420;
  row.has_run = true;
  row.stopped_early = stopped;
  row.top_rule = 24962;
  row.top_rule_text = "24962 ACT1: 12 records";
  row.page = "./1002-81047.html";
  // The empty note in the middle must survive as an entry of its own, so a reader may not skip
  // blank values.
  row.notes = {"no page: x", "", "note=with\nnewline"};
  // A tab separates the parts of a rule's line, so the one inside the short text has to be
  // escaped. The second rule has empty parts, which must still count as parts.
  row.rules = {{24962, "ACT1", "ACT1 not\tin list", 99, 12}, {25443, "", "", 5, 0}};
  row.extra = {{"crosscheck", "contract-without-person on 3 lines"}, {"k=\n", "v"}};
  return row;
}

// Compares field by field so that a failure names the field. A field added to IndexRow needs a
// line here, or its loss on the way through the kept text would go unnoticed.
void expect_same_row(const vora_report::IndexRow &a, const vora_report::IndexRow &b) {
  EXPECT_EQ(a.directory, b.directory);
  EXPECT_EQ(a.data_file, b.data_file);
  EXPECT_EQ(a.institution, b.institution);
  EXPECT_EQ(a.program, b.program);
  EXPECT_EQ(a.record, b.record);
  EXPECT_EQ(a.country, b.country);
  EXPECT_EQ(a.run_time, b.run_time);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.records, b.records);
  EXPECT_EQ(a.errors, b.errors);
  EXPECT_EQ(a.warnings, b.warnings);
  EXPECT_EQ(a.outcome, b.outcome);
  EXPECT_EQ(a.outcome_label, b.outcome_label);
  EXPECT_EQ(a.outcome_text, b.outcome_text);
  EXPECT_EQ(a.stopped_at, b.stopped_at);
  EXPECT_EQ(a.has_run, b.has_run);
  EXPECT_EQ(a.stopped_early, b.stopped_early);
  EXPECT_EQ(a.top_rule, b.top_rule);
  EXPECT_EQ(a.top_rule_text, b.top_rule_text);
  EXPECT_EQ(a.page, b.page);
  EXPECT_EQ(a.notes, b.notes);
  // Stops here when the counts differ, because the loop below indexes b.rules by the size of
  // a.rules.
  ASSERT_EQ(a.rules.size(), b.rules.size());
  for (size_t k = 0; k < a.rules.size(); ++k) {
    EXPECT_EQ(a.rules[k].rule, b.rules[k].rule);
    EXPECT_EQ(a.rules[k].field, b.rules[k].field);
    EXPECT_EQ(a.rules[k].short_text, b.rules[k].short_text);
    EXPECT_EQ(a.rules[k].severity, b.rules[k].severity);
    EXPECT_EQ(a.rules[k].records, b.rules[k].records);
  }
  EXPECT_EQ(a.extra, b.extra);
}

constexpr std::string_view kHead = "vora=1:2\nrun=abc\ninf_time=5\n";

TEST(KeptRow, ReadsBackEveryFieldWhateverBytesItHolds) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "finished");
    const vora_report::IndexRow row = awkward_row(stopped);
    // For this row the count below comes to 31 line feeds: 3 of the head, 20 for the single
    // fields, 3 notes, 2 rules, 2 extras and the closing "end". Another single field in the kept
    // text changes the 20.
    const std::string text = kept_row_text(kHead, row);
    // One field a line: no byte of a value breaks a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              3 + 20 + static_cast<long>(row.notes.size() + row.rules.size() + row.extra.size()) +
                  1);
    vora_report::IndexRow back;
    ASSERT_TRUE(parse_kept_row(text, kHead, back));
    expect_same_row(row, back);
  }
  // A row with nothing set must also read back, with no notes, rules or extras and with its empty
  // texts intact.
  vora_report::IndexRow empty, back;
  ASSERT_TRUE(parse_kept_row(kept_row_text(kHead, empty), kHead, back));
  expect_same_row(empty, back);
}

TEST(KeptRow, AnythingButAWholeRowOfTheSameHeadIsRefused) {
  const std::string text = kept_row_text(kHead, awkward_row(true));
  // Gives a copy of the good text with the first occurrence of from changed. The expectation
  // inside fails if the writer's format has moved on and the pattern is no longer there, so a case
  // can't quietly test an undamaged row.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string t = text;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
  };
  // The first two cases leave the text whole and change only the expected head. Dropping the last
  // 4 characters removes "end" and its line feed. The escape cases rely on "=" being kept as \x3d,
  // and the last one removes a tab so that two of a rule's five parts run together.
  const struct {
    const char *what;
    std::string text;
    std::string_view head;
  } cases[] = {
      {"another run", text, "vora=1:2\nrun=abd\ninf_time=5\n"},
      {"another vora", text, "vora=1:3\nrun=abc\ninf_time=5\n"},
      {"no end", text.substr(0, text.size() - 4), kHead},
      {"a count that is no number", replaced("errors=1200", "errors=12x0"), kHead},
      {"a negative count", replaced("lines=60000", "lines=-1"), kHead},
      {"a flag that is neither", replaced("has_run=1", "has_run=yes"), kHead},
      {"a field out of its place", replaced("program=81047\nrecord=", "record=81047\nprogram="),
       kHead},
      {"an unknown line", replaced("\nend\n", "\nshoe=1\nend\n"), kHead},
      {"a line without a name", replaced("\nend\n", "\nloose\nend\n"), kHead},
      {"a broken escape", replaced("a\\x3db", "a\\x3"), kHead},
      {"an escape of no hex", replaced("a\\x3db", "a\\xzzb"), kHead},
      {"a rule of four parts", replaced("\t99\t12\t", "\t99\t12"), kHead},
  };
  for (const auto &c : cases) {
    vora_report::IndexRow row;
    EXPECT_FALSE(parse_kept_row(c.text, c.head, row)) << c.what;
  }
  // Cut at any line end short of the whole, the row is refused.
  for (size_t at = kHead.size(); (at = text.find('\n', at)) + 1 < text.size(); ++at) {
    vora_report::IndexRow row;
    // The cut keeps the line feed at its end, so each remaining line is complete and only the
    // missing ones can cause the refusal. The search starts after the head and stops before the
    // final line feed, where the text would be whole and rightly accepted.
    EXPECT_FALSE(parse_kept_row(text.substr(0, at + 1), kHead, row)) << at;
  }
}
