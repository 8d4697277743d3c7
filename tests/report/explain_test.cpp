// explain_test.cpp - the pure parts of why a run broke and how it moved:
// the entry a value was meant to be, the history file and the matching of
// errors from run to run, and the digest behind the pages' policy.
#include <gtest/gtest.h>

#include "explain.h"
#include "history.h"
#include "page_policy.h"
#include "report_support.h"

namespace report_test {
namespace {

struct NearestCase {
  const char *value;
  std::vector<std::string> list;
  const char *wanted; // "" for no suggestion
};

class NearestEntry : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestEntry, NamesOnlyAClearEntry) {
  const NearestCase &c = GetParam();
  EXPECT_EQ(vora_report::nearest_entry(c.value, c.list), c.wanted) << "value '" << c.value << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Values, NearestEntry,
    ::testing::Values(NearestCase{"1", {"01", "02", "99"}, "01"},
                      NearestCase{"7", {"007", "07"}, ""}, // two paddings fit: no guess
                      NearestCase{"12", {"0012", "12X"}, "0012"},
                      NearestCase{"01", {"01", "001"}, ""},   // a valid entry itself
                      NearestCase{"1a", {"01A", "1A"}, "1A"}, // case, not padding (not digits)
                      NearestCase{"ab", {"AB", "Ab"}, ""},    // two cases fit
                      NearestCase{" 3C", {"3C", "3D"}, "3C"}, // surrounding spaces
                      NearestCase{"3C  ", {"3C"}, "3C"},
                      NearestCase{"9", {"01", "02"}, ""},      // padded 09 is no entry
                      NearestCase{"", {"01"}, ""},             // nothing to pad
                      NearestCase{"10", {"010", "100"}, "010"} // zeros go in front only
                      ));

TEST(PagePolicy, DigestAndBase64MatchTheirStandardVectors) {
  const auto hex = [](std::string_view text) {
    const auto d = vora_page::sha256(text);
    std::string out;
    char two[3];
    for (const uint8_t b : d) {
      std::snprintf(two, sizeof two, "%02x", b);
      out += two;
    }
    return out;
  };
  EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first block.
  EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  const auto b64 = [](std::string_view text) {
    return vora_page::base64(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  };
  EXPECT_EQ(b64(""), "");
  EXPECT_EQ(b64("f"), "Zg==");
  EXPECT_EQ(b64("fo"), "Zm8=");
  EXPECT_EQ(b64("foo"), "Zm9v");
  EXPECT_EQ(b64("foob"), "Zm9vYg==");
  EXPECT_EQ(b64("\xfb\xff"), "+/8=");
}

TEST(PagePolicy, AllowsTheTwoTextsByHashAndNothingElse) {
  const std::string policy = vora_page::content_security_policy("abc", "");
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("script-src 'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"),
            std::string::npos)
      << policy;
  EXPECT_NE(policy.find("style-src 'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"),
            std::string::npos)
      << policy;
  EXPECT_NE(policy.find("img-src data:"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
}

// Keys of the runs: small numbers stand for errors.
vora_report::RunModel model_with_keys(std::vector<uint64_t> keys) {
  vora_report::RunModel model;
  model.error_keys = std::move(keys);
  return model;
}

TEST(CompareRuns, MatchesEachKeyAsOftenAsBothRunsHaveIt) {
  struct Case {
    std::vector<uint64_t> earlier; // sorted
    std::vector<uint64_t> now;     // report order, 0 a row that is no error
    unsigned long fixed, added, open;
    std::vector<char> fresh;
  } cases[] = {
      {{}, {}, 0, 0, 0, {}},
      {{1, 2, 3}, {3, 2, 1}, 0, 0, 3, {0, 0, 0}}, // moved lines
      {{1, 2, 3}, {2}, 2, 0, 1, {0}},             // fixed or deleted
      {{1}, {1, 4, 0, 5}, 0, 2, 1, {0, 1, 0, 1}}, // added; a warning row
      {{7, 7}, {7, 7, 7}, 0, 1, 2, {0, 0, 1}},    // one key three times
      {{7, 7, 8}, {7}, 2, 0, 1, {0}},             // one of two left
  };
  for (const Case &c : cases) {
    vora_report::RunModel model = model_with_keys(c.now);
    vora_report::HistoryRun earlier;
    earlier.keys = c.earlier;
    vora_report::compare_runs(earlier, nullptr, model);
    EXPECT_TRUE(model.since.present);
    EXPECT_EQ(model.since.fixed, c.fixed);
    EXPECT_EQ(model.since.removed, 0u) << "no record keys: nothing is known removed";
    EXPECT_EQ(model.since.added, c.added);
    EXPECT_EQ(model.since.open, c.open);
    EXPECT_EQ(model.error_new, c.fresh);
  }
}

// An earlier error that is gone is removed when its record is no longer in
// the return, and fixed when the record is still there; without the
// return's records (or the earlier run's) nothing is called removed.
TEST(CompareRuns, AnErrorWhoseRecordLeftTheReturnIsRemovedNotFixed) {
  struct Case {
    const char *what;
    std::vector<uint64_t> earlier, earlier_records; // sorted by key; record of each
    std::vector<uint64_t> now;
    bool known;                    // the return's records could be read
    std::vector<uint64_t> records; // the return's record keys, sorted
    unsigned long fixed, removed, open;
  } cases[] = {
      {"record still there", {1, 2}, {100, 200}, {1}, true, {100, 200}, 1, 0, 1},
      {"record gone", {1, 2}, {100, 200}, {1}, true, {100}, 0, 1, 1},
      {"two errors of one gone record", {1, 2, 3}, {100, 200, 200}, {1}, true, {100, 300}, 0, 2, 1},
      {"a key twice, its record gone", {4, 4}, {400, 400}, {}, true, {100}, 0, 2, 0},
      {"return unread", {1, 2}, {100, 200}, {1}, false, {}, 1, 0, 1},
      {"return emptied", {1, 2}, {100, 200}, {}, true, {}, 0, 2, 0},
      {"earlier records unknown", {1, 2}, {}, {1}, true, {100}, 1, 0, 1},
      {"half the return cut", {1, 2, 3, 4}, {10, 20, 30, 40}, {1, 3}, true, {10, 30}, 0, 2, 2},
  };
  for (const Case &c : cases) {
    vora_report::RunModel model = model_with_keys(c.now);
    vora_report::HistoryRun earlier;
    earlier.keys = c.earlier;
    earlier.record_keys = c.earlier_records;
    vora_report::compare_runs(earlier, c.known ? &c.records : nullptr, model);
    EXPECT_EQ(model.since.fixed, c.fixed) << c.what;
    EXPECT_EQ(model.since.removed, c.removed) << c.what;
    EXPECT_EQ(model.since.open, c.open) << c.what;
    EXPECT_EQ(model.since.added, 0u) << c.what;
  }
}

TEST(RecordKey, StaffAndContractIdsBothCount) {
  const uint64_t base = vora_report::record_key("8510073425968", "C1");
  EXPECT_NE(base, 0u);
  EXPECT_NE(base, vora_report::record_key("8510073425969", "C1"));
  EXPECT_NE(base, vora_report::record_key("8510073425968", "C2"));
  EXPECT_NE(vora_report::record_key("851007342596", "8C1"), base);
}

TEST(ErrorKey, EachPartChangesTheKey) {
  const uint64_t base = vora_report::error_key("8510073425968", "C1", "SOBS", 24966);
  EXPECT_NE(base, 0u);
  EXPECT_EQ(base, vora_report::error_key("8510073425968", "C1", "SOBS", 24966));
  EXPECT_NE(base, vora_report::error_key("8510073425969", "C1", "SOBS", 24966));
  EXPECT_NE(base, vora_report::error_key("8510073425968", "C2", "SOBS", 24966));
  EXPECT_NE(base, vora_report::error_key("8510073425968", "C1", "SSOBS", 24966));
  EXPECT_NE(base, vora_report::error_key("8510073425968", "C1", "SOBS", 24967));
  // The parts are kept apart: a character moved from one to the next is
  // another key.
  EXPECT_NE(vora_report::error_key("ab", "c", "F", 1), vora_report::error_key("a", "bc", "F", 1));
}

TEST(HistoryFile, KeepsTheLastTwoRunsKeysAndRefusesWhatItCannotTrust) {
  const ScratchDir dir;
  const std::string path = dir.file("81047.history");
  std::vector<vora_report::HistoryRun> runs;
  for (uint64_t k = 1; k <= 30; ++k)
    runs.push_back({k, static_cast<int64_t>(1000 * k), 100 + k, k, true, {k, k + 1, k + 2}, {}});
  std::string problem;
  ASSERT_TRUE(vora_report::write_history(path, "81047", runs, problem)) << problem;
  std::vector<vora_report::HistoryRun> back;
  ASSERT_TRUE(vora_report::read_history(path, "81047", back, problem)) << problem;
  ASSERT_EQ(back.size(), 24u); // the chart's runs
  EXPECT_EQ(back.front().id, 7u);
  EXPECT_EQ(back.back().records, 130u);
  for (size_t k = 0; k < back.size(); ++k) {
    const bool kept = k + 2 >= back.size();
    EXPECT_EQ(back[k].has_keys, kept) << k;
    EXPECT_EQ(back[k].keys.size(), kept ? 3u : 0u) << k;
  }
  EXPECT_EQ(back.back().keys, (std::vector<uint64_t>{30, 31, 32}));
  // 16 bytes of heading, 40 a run, 8 a kept key.
  EXPECT_EQ(read_path(path).size(), 16u + 24 * 40 + 2 * 3 * 8);

  const std::string bytes = read_path(path);
  struct Bad {
    std::string text;
    const char *program;
    const char *said;
  } bad[] = {
      {bytes.substr(0, bytes.size() - 1), "81047", "cut short"},
      {bytes.substr(0, 16 + 39), "81047", "cut short"},
      {bytes, "81046", "of 81047, not of 81046"},
      {"VORAHIS9" + bytes.substr(8), "81047", "not a history"},
      {bytes.substr(0, 16 + 40 * 22) + std::string(40, '\xff'), "81047", "cut short"},
  };
  for (const Bad &b : bad) {
    dir.write("bad.history", b.text);
    std::vector<vora_report::HistoryRun> got;
    problem.clear();
    EXPECT_FALSE(vora_report::read_history(dir.file("bad.history"), b.program, got, problem));
    EXPECT_NE(problem.find(b.said), std::string::npos) << problem;
    EXPECT_TRUE(got.empty());
  }
  // The record of each kept key goes with it, and comes back in its order;
  // a history cut in the middle of them is cut short.
  runs.back().record_keys = {900, 700, 800};
  runs[runs.size() - 2].record_keys = {1, 2}; // not one a key: left out
  ASSERT_TRUE(vora_report::write_history(path, "81047", runs, problem)) << problem;
  ASSERT_TRUE(vora_report::read_history(path, "81047", back, problem)) << problem;
  EXPECT_EQ(back.back().record_keys, (std::vector<uint64_t>{900, 700, 800}));
  EXPECT_TRUE(back[back.size() - 2].record_keys.empty());
  EXPECT_EQ(back[back.size() - 2].keys.size(), 3u);
  const std::string with_records = read_path(path);
  EXPECT_EQ(with_records.size(), 16u + 24 * 40 + 2 * 3 * 8 + 3 * 8);
  dir.write("cut.history", with_records.substr(0, with_records.size() - 8));
  std::vector<vora_report::HistoryRun> cut;
  problem.clear();
  EXPECT_FALSE(vora_report::read_history(dir.file("cut.history"), "81047", cut, problem));
  EXPECT_NE(problem.find("cut short"), std::string::npos) << problem;
  // No history at all is no problem.
  EXPECT_TRUE(vora_report::read_history(dir.file("none.history"), "81047", back, problem));
  EXPECT_TRUE(back.empty());
}

} // namespace
} // namespace report_test
