// period_messages_test.cpp - the messages of the kit's rule lists name the
// days that the rules compare dates with: each day in words, made from the
// same constant that the rule and the generator use, so that a moved
// boundary cannot leave its message behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_support.h"
#include "person.h"
#include "vora/dates.h"

namespace vora_test {
namespace {

// "31 July 2004".
std::string in_words(vora::RuleDay day) {
  static const char *const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const int d = day.yyyymmdd % 100;
  const int m = day.yyyymmdd / 100 % 100;
  return std::to_string(d) + " " + kMonths[m - 1] + " " + std::to_string(day.yyyymmdd / 10000);
}

struct PeriodCase {
  const char *code;
  uint32_t rule;
  std::vector<vora::RuleDay> days;
};

const PeriodCase kCases[] = {
    {"81047", 24957, {vora::kPreviousPeriodEnd}},
    {"81047", 24959, {vora::kPreviousPeriodEnd}},
    {"81047", 24991, {vora::kPeriodEnd}},
    {"81047", 24994, {vora::kPeriodEnd}},
    {"81046", 24344, {person::kBornTooLate}},
    {"81046", 24345, {person::kBornTooEarly}},
    {"81046", 24363, {vora::kPeriodEnd.next()}},
    {"81046", 24377, {person::kEarliestLeaving, vora::kPeriodEnd}},
};

TEST(PeriodMessages, NameTheRulesDays) {
  for (const PeriodCase &c : kCases) {
    const std::string path = source_path(std::string("kit/") + c.code + "rl.csv");
    const RuleListLine *found = nullptr;
    const std::vector<RuleListLine> rules = read_rule_list(path);
    for (const RuleListLine &r : rules) {
      if (r.rule == c.rule)
        found = &r;
    }
    ASSERT_NE(found, nullptr) << c.rule << " in " << path;
    for (const vora::RuleDay day : c.days)
      EXPECT_NE(found->long_message.find(in_words(day)), std::string::npos)
          << c.rule << ": " << found->long_message << " does not name " << in_words(day);
  }
}

// The days derived from the constants are the neighbours of the calendar.
TEST(PeriodMessages, NeighbouringDays) {
  static_assert(vora::kPeriodEnd.next().yyyymmdd == 20040801);
  static_assert(vora::RuleDay{20040229}.next().yyyymmdd == 20040301);
  static_assert(vora::RuleDay{20040301}.previous().yyyymmdd == 20040229);
  static_assert(vora::RuleDay{20031231}.next().yyyymmdd == 20040101);
  constexpr vora::DmyDate end = vora::kPeriodEnd;
  static_assert(end.day_number == vora::DmyDate("31/07/2004").day_number);
  EXPECT_EQ(in_words(person::kEarliestLeaving.previous()), "30 July 2002");
}

} // namespace
} // namespace vora_test
