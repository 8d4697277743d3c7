// crosscheck_test.cpp - the findings of the crosscheck on a generated
// matching pair with one fault put in, in both pairings of formats; the
// lines a run stops on; and the pair found from working directories.
#include <gtest/gtest.h>

#include <set>

#include "cross_support.h"

namespace vora_cross {
// Names the kind in the messages of failed comparisons.
void PrintTo(Kind kind, std::ostream *out) {
  *out << kind_word(kind);
}
} // namespace vora_cross

namespace cross_test {
namespace {

using vora_cross::Finding;
using vora_cross::kContract;
using vora_cross::Kind;
using vora_cross::kPerson;
using vora_cross::Result;
using Lines = std::vector<unsigned long>;

constexpr int kPersonStaff = 3;   // STAFFID is field 3 of the person record
constexpr int kContractStaff = 4; // and field 4 of the contract record
constexpr int kContractId = 5;
constexpr int kInstid = 2;

// The STAFFID of a line of the generated pair, as written.
std::string staff_of(const Pair &pair, int side, Form form, unsigned long line) {
  const std::string &text = (side == kPerson ? pair.person : pair.contract)[line - 1];
  return field_of(text, side, form, side == kPerson ? kPersonStaff : kContractStaff);
}

// An INSTID other than the pair's.
std::string other_institution(const Pair &pair, Form form) {
  return field_of(pair.person[0], kPerson, form, kInstid) == "1002" ? "1003" : "1002";
}

TEST(GeneratedPair, IsCleanAndMatchedLineForLine) {
  for (const Form form : {Form::csv, Form::mixed}) {
    const Pair &pair = generated_pair(form);
    ASSERT_EQ(pair.person.size(), kPairLines);
    ASSERT_EQ(pair.contract.size(), kPairLines);
    const ScratchDir dir;
    const Result r = check_pair(write_pair(dir, pair, form));
    EXPECT_FALSE(r.found_any());
    EXPECT_TRUE(r.findings().empty());
    EXPECT_EQ(r.keyed[kPerson], kPairLines);
    EXPECT_EQ(r.keyed[kContract], kPairLines);
    EXPECT_EQ(r.institution, field_of(pair.contract[0], kContract, form, kInstid));
    for (unsigned long line = 1; line <= kPairLines; ++line)
      EXPECT_EQ(staff_of(pair, kPerson, form, line), staff_of(pair, kContract, form, line)) << line;
  }
}

// One fault put into the clean pair, and the one finding it makes.
struct FaultCase {
  const char *name;
  void (*edit)(Pair &pair, Form form); // puts the fault in
  Kind kind;                           // the one finding
  int key_side;                        // the side and line whose STAFFID is the key
  unsigned long key_line;
  Lines person, contract; // the finding's lines
};

const FaultCase kFaultCases[] = {
    {"DuplicatedPerson",
     [](Pair &p, Form) { p.person.push_back(p.person[2]); },
     Kind::duplicate_person,
     kPerson,
     3,
     {3, kPairLines + 1},
     {3}},
    {"DuplicatedContract",
     [](Pair &p, Form) { p.contract.push_back(p.contract[4]); },
     Kind::duplicate_contract,
     kContract,
     5,
     {5},
     {5, kPairLines + 1}},
    {"ContractWhosePersonIsDeleted",
     [](Pair &p, Form) { p.person.erase(p.person.begin() + 6); },
     Kind::contract_without_person,
     kContract,
     7,
     {},
     {7}},
    {"PersonWithNoContract",
     [](Pair &p, Form) { p.contract.erase(p.contract.begin() + 8); },
     Kind::person_without_contract,
     kPerson,
     9,
     {9},
     {}},
    {"ChangedInstid",
     [](Pair &p, Form form) {
       p.contract[10] =
           with_field(p.contract[10], kContract, form, kInstid, other_institution(p, form));
     },
     Kind::institution,
     kContract,
     11,
     {},
     {11}},
};

void PrintTo(const FaultCase &c, std::ostream *out) {
  *out << c.name;
}

class OneFault : public ::testing::TestWithParam<std::tuple<FaultCase, Form>> {};

TEST_P(OneFault, GivesExactlyItsFindingWithItsLines) {
  const auto &[c, form] = GetParam();
  const Pair &clean = generated_pair(form);
  Pair pair = clean;
  c.edit(pair, form);
  const ScratchDir dir;
  const Result r = check_pair(write_pair(dir, pair, form));

  // Each kind counts lines: those of the return it names, both returns'
  // for an INSTID.
  std::array<unsigned long, vora_cross::kKinds> counts{};
  counts[static_cast<size_t>(c.kind)] =
      c.kind == Kind::institution ? c.person.size() + c.contract.size()
                                  : (c.key_side == kPerson ? c.person : c.contract).size();
  EXPECT_EQ(r.counts, counts);
  ASSERT_EQ(r.findings().size(), 1u);
  EXPECT_TRUE(r.structure.empty());
  EXPECT_TRUE(r.found_any());
  const Finding f = r.findings()[0];
  EXPECT_EQ(f.kind, c.kind);
  EXPECT_EQ(f.lines[kPerson], c.person);
  EXPECT_EQ(f.lines[kContract], c.contract);
  EXPECT_EQ(f.counted, c.kind == Kind::institution ? -1 : c.key_side);
  if (c.kind == Kind::institution) {
    EXPECT_EQ(f.instid, other_institution(clean, form));
    EXPECT_EQ(r.institution, field_of(clean.person[0], kPerson, form, kInstid));
  } else {
    EXPECT_EQ(f.staff, staff_of(clean, c.key_side, form, c.key_line));
  }
  if (c.kind == Kind::duplicate_contract) {
    EXPECT_EQ(f.contract, field_of(clean.contract[4], kContract, form, kContractId));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OneFault,
                         ::testing::Combine(::testing::ValuesIn(kFaultCases),
                                            ::testing::Values(Form::csv, Form::mixed)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Form::csv ? "Csv" : "Mixed");
                         });

// Every fault at once: the findings of the mixed pair are those of the
// comma-separated one, finding for finding.
TEST(AllFaults, MixedFormatsGiveTheSameFindings) {
  std::vector<Result> results;
  for (const Form form : {Form::csv, Form::mixed}) {
    Pair pair = generated_pair(form);
    // The later lines first, so that each edit's line numbers stand.
    for (auto at = std::rbegin(kFaultCases); at != std::rend(kFaultCases); ++at)
      at->edit(pair, form);
    const ScratchDir dir;
    results.push_back(check_pair(write_pair(dir, pair, form)));
  }
  const Result &csv = results[0];
  const Result &mixed = results[1];
  EXPECT_EQ(csv.counts, (std::array<unsigned long, vora_cross::kKinds>{2, 2, 1, 1, 0, 1, 0}));
  EXPECT_EQ(mixed.counts, csv.counts);
  ASSERT_EQ(mixed.findings().size(), csv.findings().size());
  for (size_t k = 0; k < csv.findings().size(); ++k) {
    EXPECT_EQ(mixed.findings()[k].kind, csv.findings()[k].kind) << k;
    EXPECT_EQ(mixed.findings()[k].staff, csv.findings()[k].staff) << k;
    EXPECT_EQ(mixed.findings()[k].contract, csv.findings()[k].contract) << k;
    EXPECT_EQ(mixed.findings()[k].instid, csv.findings()[k].instid) << k;
    EXPECT_EQ(mixed.findings()[k].lines, csv.findings()[k].lines) << k;
  }
}

// A person with two contracts is no finding; a duplicated person without
// any contract is two.
TEST(Keys, TwoContractsOfOnePersonAndAnUnmatchedDuplicate) {
  Pair pair = generated_pair(Form::csv);
  // Contract line 2 becomes a second contract of the person of line 1.
  pair.contract[1] = with_field(pair.contract[1], kContract, Form::csv, kContractStaff,
                                staff_of(pair, kContract, Form::csv, 1));
  const ScratchDir dir;
  const Result r = check_pair(write_pair(dir, pair, Form::csv));
  // Person line 2 now holds no contract; line 1 holds two, which is fine.
  ASSERT_EQ(r.findings().size(), 1u);
  EXPECT_EQ(r.findings()[0].kind, Kind::person_without_contract);
  EXPECT_EQ(r.findings()[0].lines[kPerson], Lines{2});

  pair.person.push_back(pair.person[1]);
  const Result twice = check_pair(write_pair(dir, pair, Form::csv));
  ASSERT_EQ(twice.findings().size(), 2u);
  EXPECT_EQ(twice.findings()[0].kind, Kind::duplicate_person);
  EXPECT_EQ(twice.findings()[1].kind, Kind::person_without_contract);
  for (const Finding &f : twice.findings()) {
    EXPECT_EQ(f.lines[kPerson], (Lines{2, kPairLines + 1}));
    EXPECT_TRUE(f.lines[kContract].empty());
  }
}

// Keys longer than their fields are compared whole: two CONTIDs that
// share their first 20 characters are two contracts, the same long
// CONTID twice is one duplicated.
TEST(Keys, LongValuesAreComparedWhole) {
  Pair pair = generated_pair(Form::csv);
  const std::string base(20, 'C');
  pair.contract[0] = with_field(pair.contract[0], kContract, Form::csv, kContractId, base + "1");
  pair.contract.push_back(pair.contract[0]);
  pair.contract.push_back(
      with_field(pair.contract[0], kContract, Form::csv, kContractId, base + "2"));
  pair.person[3] = with_field(pair.person[3], kPerson, Form::csv, kPersonStaff,
                              staff_of(pair, kPerson, Form::csv, 4) + "9");
  const ScratchDir dir;
  const Result r = check_pair(write_pair(dir, pair, Form::csv));
  ASSERT_EQ(r.findings().size(), 3u);
  EXPECT_EQ(r.findings()[0].kind, Kind::duplicate_contract);
  EXPECT_EQ(r.findings()[0].contract, base + "1");
  EXPECT_EQ(r.findings()[0].lines[kContract], (Lines{1, kPairLines + 1}));
  // The person of line 4 has a STAFFID one character longer than its
  // contract's: neither matches the other.
  EXPECT_EQ(r.findings()[1].kind, Kind::contract_without_person);
  EXPECT_EQ(r.findings()[1].lines[kContract], Lines{4});
  EXPECT_EQ(r.findings()[2].kind, Kind::person_without_contract);
  EXPECT_EQ(r.findings()[2].staff, staff_of(pair, kPerson, Form::csv, 4));
}

// A quoted field is read without its quotes, as the programs read it.
TEST(Keys, QuotedValuesMatchUnquoted) {
  Pair pair = generated_pair(Form::csv);
  for (std::string &line : pair.person)
    line = with_field(line, kPerson, Form::csv, kPersonStaff,
                      "\"" + field_of(line, kPerson, Form::csv, kPersonStaff) + "\"");
  const ScratchDir dir;
  const Result r = check_pair(write_pair(dir, pair, Form::csv));
  EXPECT_FALSE(r.found_any());
}

// A damaged line: whether a run stops on it, and what the crosscheck says.
struct DamageCase {
  const char *name;
  Form form;
  int side;                                   // the return damaged, at line 6
  std::string (*damage)(const std::string &); // the new line
  const char *left_out;                       // the fault named, or nullptr when read
};

const DamageCase kDamageCases[] = {
    {"EmptyContractLine", Form::csv, kContract, [](const std::string &) { return std::string(); },
     "zero-length line"},
    {"ShortContractLine", Form::csv, kContract,
     [](const std::string &l) {
       return l.substr(0, l.find(',', l.find(',', l.find(',') + 1) + 1));
     },
     "only 3 fields"},
    {"StrayQuote", Form::csv, kContract,
     [](const std::string &l) { return with_field(l, kContract, Form::csv, 3, "\"A\"B"); },
     "a double quote out of place"},
    {"ControlCharacter", Form::csv, kPerson,
     [](const std::string &l) { return l.substr(0, 4) + "\x01" + l.substr(4); },
     "illegal character 0x01 at position 5"},
    {"TabInCommaSeparated", Form::csv, kPerson,
     [](const std::string &l) { return l.substr(0, 4) + "\t" + l.substr(4); },
     "illegal character 0x09 at position 5"},
    {"ShortFixedLine", Form::mixed, kContract, [](const std::string &l) { return l.substr(0, 60); },
     "only 13 full fields"},
    {"ByteAboveAscii", Form::mixed, kPerson,
     [](const std::string &l) { return l.substr(0, 4) + "\xC3\xA9" + l.substr(4); },
     "illegal character 0xC3 at position 5"},
    {"DeleteCharacterIsLegal", Form::csv, kContract,
     [](const std::string &l) { return l + "\x7F"; }, nullptr},
    // The field count is not tested for tab-separated lines, nor for a
    // record-type code whose third character is not 0.
    {"ShortTabLine", Form::mixed, kPerson,
     [](const std::string &l) { return l.substr(0, l.find('\t', l.find('\t') + 1)); }, nullptr},
    {"ShortLineOfAnotherType", Form::csv, kContract,
     [](const std::string &l) { return "81947" + l.substr(5, 30); }, nullptr},
};

void PrintTo(const DamageCase &c, std::ostream *out) {
  *out << c.name;
}

class DamagedLine : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedLine, IsNamedAndLeftOutWhenARunStopsOnIt) {
  const DamageCase &c = GetParam();
  Pair pair = generated_pair(c.form);
  std::vector<std::string> &lines = c.side == kPerson ? pair.person : pair.contract;
  lines[5] = c.damage(lines[5]);
  const ScratchDir dir;
  const Result r = check_pair(write_pair(dir, pair, c.form));
  const int other = c.side == kPerson ? kContract : kPerson;
  if (c.left_out != nullptr) {
    ASSERT_EQ(r.structure.size(), 1u);
    EXPECT_EQ(r.structure[0].side, c.side);
    EXPECT_EQ(r.structure[0].line, 6u);
    EXPECT_EQ(r.structure[0].text, c.left_out);
    EXPECT_EQ(r.keyed[c.side], kPairLines - 1);
    // Its key is not taken: the other return's line 6 is left unmatched.
    ASSERT_EQ(r.findings().size(), 1u);
    EXPECT_EQ(r.findings()[0].kind,
              other == kPerson ? Kind::person_without_contract : Kind::contract_without_person);
    EXPECT_EQ(r.findings()[0].lines[other], Lines{6});
    EXPECT_EQ(r.lines[c.side], kPairLines);
  } else {
    EXPECT_TRUE(r.structure.empty());
    EXPECT_EQ(r.keyed[c.side], kPairLines);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, DamagedLine, ::testing::ValuesIn(kDamageCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace cross_test

namespace cross_test {
namespace {

// Returns large enough that the contracts are sorted in two halves side by
// side while the persons are sorted beside the reading: one duplicated
// contract among 70,000, and nothing else (two contracts of one person,
// which a return this size holds by chance, are no finding).
TEST(LargeReturns, OneDuplicateAmongSeventyThousand) {
  const ScratchDir dir;
  const vora_test::RunResult contracts =
      vora_test::run_program(vora_test::bin_path("vora"),
                             {"gen", "contract", "--lines", "70000", "--seed", "31"}, dir.path());
  ASSERT_EQ(contracts.status, 0) << contracts.err;
  std::vector<std::string> lines = lines_of(contracts.out);
  dir.write("contract.txt", joined(lines));
  const vora_test::RunResult persons = vora_test::run_program(
      vora_test::bin_path("vora"), {"gen", "person", "--staff-from", "contract.txt"}, dir.path());
  ASSERT_EQ(persons.status, 0) << persons.err;
  dir.write("person.txt", persons.out);
  lines.insert(lines.begin() + 100, lines[54321]);
  dir.write("contract.txt", joined(lines));
  vora_cross::ReturnFile person, contract;
  person.path = dir.file("person.txt");
  contract.path = dir.file("contract.txt");
  const Result r = check_pair({person, contract});
  ASSERT_EQ(r.findings().size(), 1u);
  EXPECT_EQ(r.findings()[0].kind, Kind::duplicate_contract);
  EXPECT_EQ(r.findings()[0].lines[kContract], (Lines{101, 54323}));
  EXPECT_EQ(r.keyed[kContract], 70001u);
}

} // namespace
} // namespace cross_test
