// gen_person.cpp - synthetic person records (program 81046) for the
// sample-data generator.
//
// As for the contract record: a Plan fixes the choices that rules depend on
// (a known date of birth, a leaver or not, a previous institution, a
// qualification with a subject, research activity), build() draws a record
// that passes every rule with the kit's lists, and a rule's entry narrows
// the plan and then changes the fields that make the record break that rule
// and no other.
#include "gen_common.h"
#include "person.h"

namespace vora_gen {
namespace {

using namespace person;

// Code pools: all of them are in the kit's 81046va.csv and veldcode.csv.
constexpr std::string_view kGenders[] = {"1", "2", "9"};
// Repeats act as weights: 2826 fills three of the 17 places, so it comes up more often than the
// other codes.
constexpr std::string_view kNations[] = {"2826", "2826", "2826", "2372", "2250", "2276",
                                         "2724", "2380", "2528", "2616", "2840", "2124",
                                         "2036", "2356", "2156", "2566", "9999"};
constexpr std::string_view kEthnic[] = {"10", "11", "12", "13", "14", "15", "16",
                                        "17", "18", "19", "90", "98", "99"};
constexpr std::string_view kIdentities[] = {"B", "E", "I", "O", "S", "W"};
constexpr std::string_view kIdentitiesOrNone[] = {"B", "E", "I", "O", "S", "W", "R", "U", "X"};
// Here R, U and X are fine because a first identity from kIdentities goes with them; the four X
// entries make a lone identity common.
constexpr std::string_view kSecondIdentities[] = {"B", "E", "I", "O", "S", "W",
                                                  "R", "U", "X", "X", "X", "X"};
constexpr std::string_view kDisabilities[] = {"1", "1", "1", "1", "2", "3",
                                              "4", "5", "6", "7", "8", "9"};
// PREVEMP codes that need an institution in PREVHEI; the codes in kFromElsewhere go with XXXX
// instead. The two lists must not share a code, or build() could pair one wrongly.
constexpr std::string_view kFromSector[] = {"01", "21"};
constexpr std::string_view kFromElsewhere[] = {"02", "03", "04", "05", "06", "07", "08",
                                               "09", "10", "11", "12", "13", "14", "15",
                                               "16", "17", "18", "99", "XX"};
constexpr std::string_view kPreviousInstitutions[] = {
    "1001", "1002", "1003", "1004", "1006", "1007", "1010", "1024", "1100", "1202", "3001", "4001"};
// Only these HQHELD codes may have subjects in ACCDIS1 and ACCDIS2; with a code from
// kWithoutSubject both fields must be XXXX.
constexpr std::string_view kWithSubject[] = {"01", "02", "03", "04", "05", "10", "20"};
constexpr std::string_view kWithoutSubject[] = {"31", "32", "97", "98", "99", "XX"};
constexpr std::string_view kSubjects[] = {
    "M100", "M110", "M200", "M300", "M400", "M500", "S100", "S110", "S200", "S300",
    "S310", "S400", "S500", "S510", "S600", "E100", "E200", "E300", "E400", "E500",
    "P100", "P200", "P300", "P400", "P500", "P600", "P700", "H100", "H200", "H210",
    "H220", "H300", "H400", "H500", "A100", "A200", "A300", "A400", "D100", "D200"};
constexpr std::string_view kBodies[] = {"01", "02", "03", "04", "05", "06", "07", "08", "XX"};
constexpr std::string_view kWelsh[] = {"1", "2", "3", "X"};
constexpr std::string_view kWelshAnswers[] = {"1", "2", "3"};
// These go with a real DATELEFT and kStayerDestinations with an open one, so the two lists must
// stay disjoint.
constexpr std::string_view kLeaverDestinations[] = {"01", "02", "03", "04", "05", "06", "07",
                                                    "08", "09", "10", "11", "12", "13", "14",
                                                    "15", "21", "22", "31", "99"};
constexpr std::string_view kStayerDestinations[] = {"16", "17", "18", "19", "20", "23", "XX"};
constexpr std::string_view kResearchers[] = {"1", "2"};
constexpr std::string_view kNonResearchers[] = {"3", "X"};

enum class Birth : uint8_t { Any, Known, Late, Early, Open };

// What a breaker may demand before the record is drawn. A field left at Any is settled by chance
// in build(), so a breaker sets only what its rule depends on and the rest keeps its variety.
struct Plan {
  Birth birth = Birth::Any;  // Late: from kBornTooLate on; Early: up to kBornTooEarly
  Want joined = Want::Any;   // Yes: DATEFHEI is a real date
  Want leaver = Want::Any;   // Yes: DATELEFT a real date with a destination
  Want previous = Want::Any; // Yes: PREVEMP 01 or 21 with an institution in PREVHEI
  Want subject = Want::Any;  // No: HQHELD without subject, ACCDIS1 and ACCDIS2 XXXX
  Want research = Want::Any; // Yes: RESACT 1 or 2 with a unit of assessment
};

// Country and institution shared by all records of a file. start() sets them and build() reads
// them, so start() has to run before make(). The country runs from 0 to 4, where 0 stands for no
// particular country and lets build() use the codes of any.
FileChoices g_file;

// Ethnicity 13 is for Scotland only and 14 for Northern Ireland only.
bool ethnic_allowed(std::string_view code, int country) {
  // Country 0 accepts both restricted codes, which is why the rules on 13 and 14 leave bit 0 out
  // of their masks.
  if (code == "13")
    return country == 0 || country == 2;
  if (code == "14")
    return country == 0 || country == 4;
  return true;
}

void set_unit(Rng &rng, Record &rec) {
  // Drawing from 68 numbers and shifting those from 12 up by one skips 12 without a second draw:
  // 11 stays 11, 12 becomes 13 and 68 becomes 69.
  int first = rng.between(1, 68); // 01 to 11, 13 to 69, or 99
  if (first >= 12)
    first += 1;
  if (rng.percent(5))
    first = 99;
  // Two digits and a letter from A to C, such as 07B. There is no terminating zero, so the length
  // must be passed along.
  char buf[3];
  put_digits(buf, static_cast<uint32_t>(first), 2);
  buf[2] = static_cast<char>('A' + rng.below(3));
  rec.set(UOA, std::string_view(buf, 3));
}

// A date whose day is 00: eight digits that are no date, smaller as a
// number than the date it comes from.
void set_day_zero(Record &rec, int i, int yyyymmdd) {
  // Integer division drops the day: 19670415 becomes 196704 and then 19670400.
  set_date(rec, i, yyyymmdd / 100 * 100);
}

// Draws a whole valid record. The order matters: the birth date bounds the joining date, which in
// turn bounds the leaving date. Each later block settles one group of fields that rules tie
// together, so a code and its dependent fields always come from the same branch.
void build(Rng &rng, const Plan &p, Record &rec) {
  const int c = g_file.country;
  rec.set(RECID, "81046");
  rec.set(INSTID, g_file.institution);
  // Exactly 13 characters with no terminator, hence the explicit length. The identifier is built
  // from the same institution as INSTID, so the two agree until a breaker changes one.
  char id[13];
  make_staff_id(rng, g_file.institution, id);
  rec.set(STAFFID, std::string_view(id, 13));

  Birth birth = p.birth;
  // Without a demand from the plan, about 3 in 100 records have an open birth date, which is valid
  // too.
  if (birth == Birth::Any)
    birth = rng.percent(3) ? Birth::Open : Birth::Known;
  int born = kOpenDate;
  if (birth == Birth::Known)
    born = random_date(rng, 19350101, 19851231);
  else if (birth == Birth::Late)
    born = random_date(rng, kBornTooLate.yyyymmdd, 19901231);
  else if (birth == Birth::Early)
    born = random_date(rng, 19000101, kBornTooEarly.yyyymmdd);
  set_date(rec, BIRTHDTE, born);

  rec.set(GENDER, rng.pick(kGenders));
  rec.set(NATION, rng.pick(kNations));
  std::string_view ethnic = rng.pick(kEthnic);
  // This ends because most codes in the pool are allowed in every country.
  while (!ethnic_allowed(ethnic, c))
    ethnic = rng.pick(kEthnic);
  rec.set(ETHNIC, ethnic);
  // Country 3 is Wales, where an identity question is answered: either an identity with an
  // optional second code, or R or U followed by X. R or U in both fields would break rule 24358.
  if (c == 3) {
    const bool identity = rng.percent(85);
    rec.set(NATID1, identity ? rng.pick(kIdentities) : (rng.percent(50) ? "R" : "U"));
    rec.set(NATID2, identity ? rng.pick(kSecondIdentities) : "X");
  } else {
    // Outside Wales the field is X, except that country 0 may hold any of the codes. NATID2 stays
    // X in both cases.
    rec.set(NATID1, c == 0 ? rng.pick(kIdentitiesOrNone) : "X");
    rec.set(NATID2, "X");
  }
  rec.set(DISABLED, rng.pick(kDisabilities));

  // Joined after birth (at 18 where the period allows), left after joining.
  int joined = kOpenDate;
  if (decide(p.joined, rng, 98)) {
    const int high = day_of(kPeriodLast);
    // Leap days are ignored, so this falls a few days short of the 18th birthday: born 19850101
    // gives 20021228. With an open birth date the range starts at 1960.
    int low = born == kOpenDate ? day_of(19600101) : day_of(born) + 18 * 365;
    // Someone born in 1935 would reach 18 in the 1950s; the start is raised to 1960 for them.
    if (born != kOpenDate && low < day_of(19600101))
      low = day_of(19600101);
    // Birth::Late can give a person who turns 18 only after the period. Starting the day after
    // birth keeps the range from being empty and the joining date after the birth date, so only
    // the birth rule is broken.
    if (low > high)
      low = day_of(born) + 1;
    joined = date_of(rng.between(low, high));
  }
  set_date(rec, DATEFHEI, joined);
  if (decide(p.leaver, rng, 15)) {
    // The later of the joining date and the earliest permitted leaving date. An open joining date
    // is no real day and must not serve as the lower bound.
    const int first = joined != kOpenDate && joined > kEarliestLeaving.yyyymmdd
                          ? joined
                          : kEarliestLeaving.yyyymmdd;
    set_date(rec, DATELEFT, random_date(rng, first, kPeriodLast));
    rec.set(LEDEST, rng.pick(kLeaverDestinations));
  } else {
    set_date(rec, DATELEFT, kOpenDate);
    rec.set(LEDEST, rng.pick(kStayerDestinations));
  }

  if (decide(p.previous, rng, 25)) {
    rec.set(PREVEMP, rng.pick(kFromSector));
    rec.set(PREVHEI, rng.pick(kPreviousInstitutions));
  } else {
    rec.set(PREVEMP, rng.pick(kFromElsewhere));
    rec.set(PREVHEI, "XXXX");
  }

  if (!decide(p.subject, rng, 85)) {
    rec.set(HQHELD, rng.pick(kWithoutSubject));
    rec.set(ACCDIS1, "XXXX");
    rec.set(ACCDIS2, "XXXX");
  } else {
    rec.set(HQHELD, rng.pick(kWithSubject));
    // A qualification with a subject may still leave both fields at XXXX. The second subject is
    // drawn only when there is a first, since a second one alone breaks rule 24371.
    const bool first = rng.percent(90);
    rec.set(ACCDIS1, first ? rng.pick(kSubjects) : "XXXX");
    rec.set(ACCDIS2, first && rng.percent(30) ? rng.pick(kSubjects) : "XXXX");
  }
  rec.set(REGBODY, rng.pick(kBodies));
  // England, Scotland and Northern Ireland must have X here; Wales and country 0 may have an
  // answer or X.
  rec.set(ABLWELSH, c == 1 || c == 2 || c == 4 ? "X" : rng.pick(kWelsh));

  if (decide(p.research, rng, 40)) {
    rec.set(RESACT, rng.pick(kResearchers));
    set_unit(rng, rec);
  } else {
    rec.set(RESACT, rng.pick(kNonResearchers));
    // A unit is required of researchers but allowed for others, so some non-researchers get one as
    // well.
    if (rng.percent(20))
      set_unit(rng, rec);
    else
      rec.set(UOA, "XXX");
  }
  // The one value that passes rule 25389; its breaker writes any lower number.
  rec.set(TOTSAL, "9999999");
}

// The date yyyymmdd in field i (eight digits).
int date_in(const Record &rec, int i) {
  int v = 0;
  for (char ch : rec.get(i))
    v = v * 10 + (ch - '0');
  return v;
}

// One entry per rule: narrow() adjusts the plan before build() and apply() edits the finished
// record. Both are plain function pointers, so the lambdas in the table cannot capture anything.
struct Breaker {
  Breakable what;
  void (*narrow)(Plan &);
  void (*apply)(Rng &, Record &);
};

// Country masks: bit n stands for country n, so 0x08 is country 3, Wales. A mask without bit 0
// keeps a rule out of files with country 0, where build() treats the same value as valid.
constexpr uint8_t kAll = 0x1f;
constexpr uint8_t kWales = 0x08;
constexpr uint8_t kEnglandScotlandNi = 0x16;
constexpr uint8_t kNotWales = 0x17;
constexpr uint8_t kEnglandWalesNi = 0x1a;       // no 13 outside Scotland
constexpr uint8_t kEnglandScotlandWales = 0x0e; // no 14 outside Northern Ireland

void no_narrowing(Plan &) {}

// The breaking step of a staff identifier rule.
template <StaffIdFault F> void break_id(Rng &rng, Record &rec) {
  break_staff_id(rng, rec, STAFFID, F);
}

constexpr Breaker kBreakers[] = {
    {{24335, kAll, true},
     no_narrowing,
     [](Rng &rng, Record &rec) {
       constexpr std::string_view kWrong[] = {"81047", "81045", "8104"};
       rec.set(RECID, rng.pick(kWrong));
     }},
    {{24336, kAll, false},
     no_narrowing,
     [](Rng &rng, Record &rec) {
       // Only INSTID changes; STAFFID keeps the institution that build() used.
       constexpr std::string_view kWrong[] = {"1005", "1099", "9999"};
       rec.set(INSTID, rng.pick(kWrong));
     }},
    {{24337, kAll, true}, no_narrowing, break_id<StaffIdFault::Prefix>},
    {{24338, kAll, true}, no_narrowing, break_id<StaffIdFault::Institution>},
    {{24339, kAll, true}, no_narrowing, break_id<StaffIdFault::Serial>},
    {{24340, kAll, true}, no_narrowing, break_id<StaffIdFault::CheckDigit>},
    {{24341, kAll, true}, no_narrowing, break_id<StaffIdFault::AllZeros>},
    {{24342, kAll, true},
     [](Plan &p) { p.birth = Birth::Known; },
     [](Rng &, Record &rec) { set_day_zero(rec, BIRTHDTE, date_in(rec, BIRTHDTE)); }},
    {{24344, kAll, true}, [](Plan &p) { p.birth = Birth::Late; }, [](Rng &, Record &) {}},
    {{24345, kAll, true}, [](Plan &p) { p.birth = Birth::Early; }, [](Rng &, Record &) {}},
    {{24347, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(GENDER, "7"); }},
    {{24348, kAll, true},
     no_narrowing,
     [](Rng &rng, Record &rec) {
       constexpr std::string_view kWrong[] = {"5826", "6826", "7826", "8826", "0001", "826"};
       rec.set(NATION, rng.pick(kWrong));
     }},
    {{24351, kEnglandScotlandWales, true},
     no_narrowing,
     [](Rng &, Record &rec) { rec.set(ETHNIC, "14"); }},
    {{24349, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(ETHNIC, "77"); }},
    {{24350, kEnglandWalesNi, true},
     no_narrowing,
     [](Rng &, Record &rec) { rec.set(ETHNIC, "13"); }},
    {{24352, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(NATID1, "Z"); }},
    {{24353, kWales, true},
     no_narrowing,
     [](Rng &, Record &rec) {
       // X in both fields is what build() writes for the other countries, but Wales needs an
       // answer.
       rec.set(NATID1, "X");
       rec.set(NATID2, "X");
     }},
    {{24355, kEnglandScotlandNi, true},
     no_narrowing,
     [](Rng &rng, Record &rec) { rec.set(NATID1, rng.pick(kIdentities)); }},
    {{24356, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(NATID2, "Z"); }},
    {{24357, kNotWales, true},
     no_narrowing,
     [](Rng &rng, Record &rec) { rec.set(NATID2, rng.percent(50) ? "R" : "U"); }},
    {{24358, kWales, true},
     no_narrowing,
     [](Rng &rng, Record &rec) {
       // R or U is valid in NATID2 after an identity, so NATID1 has to be overwritten as well to
       // make the pair wrong.
       rec.set(NATID1, rng.percent(50) ? "R" : "U");
       rec.set(NATID2, rng.percent(50) ? "R" : "U");
     }},
    {{24359, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(DISABLED, "0"); }},
    {{24364, kAll, true},
     [](Plan &p) {
       // Both dates must be real for the comparison to mean anything. A known birth is no later
       // than 1985, so the copied date still comes before any leaving date.
       p.birth = Birth::Known;
       p.joined = Want::Yes;
     },
     [](Rng &, Record &rec) { rec.set(DATEFHEI, rec.get(BIRTHDTE)); }},
    {{24363, kAll, true},
     [](Plan &p) {
       p.joined = Want::Yes;
       // A leaver would then have joined after leaving, which is the subject of rule 24379.
       p.leaver = Want::No;
     },
     [](Rng &rng, Record &rec) {
       set_date(rec, DATEFHEI, random_date(rng, kAfterPeriod, 20051231));
     }},
    {{24361, kAll, true},
     [](Plan &p) { p.joined = Want::Yes; },
     [](Rng &, Record &rec) { set_day_zero(rec, DATEFHEI, date_in(rec, DATEFHEI)); }},
    {{24365, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(PREVEMP, "ZZ"); }},
    {{25436, kAll, true},
     [](Plan &p) { p.previous = Want::Yes; },
     [](Rng &rng, Record &rec) {
       // Each of these codes is valid alone, as kFromElsewhere shows. The fault lies in pairing it
       // with the institution that the plan put in PREVHEI.
       constexpr std::string_view kWrong[] = {"16", "17", "18"};
       rec.set(PREVEMP, rng.pick(kWrong));
     }},
    {{24366, kAll, true},
     [](Plan &p) { p.previous = Want::Yes; },
     [](Rng &, Record &rec) { rec.set(PREVHEI, "ZZZZ"); }},
    {{24367, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(HQHELD, "ZZ"); }},
    {{24368, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(ACCDIS1, "Z999"); }},
    {{24369, kAll, true},
     [](Plan &p) { p.subject = Want::No; },
     [](Rng &rng, Record &rec) { rec.set(ACCDIS1, rng.pick(kSubjects)); }},
    {{24370, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(ACCDIS2, "Z999"); }},
    {{24371, kAll, true},
     [](Plan &p) { p.subject = Want::Yes; },
     [](Rng &rng, Record &rec) {
       // Clearing the first subject matters, as build() fills it in most records.
       rec.set(ACCDIS1, "XXXX");
       rec.set(ACCDIS2, rng.pick(kSubjects));
     }},
    {{24373, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(REGBODY, "ZZ"); }},
    {{24374, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(ABLWELSH, "Z"); }},
    {{24375, kEnglandScotlandNi, true},
     no_narrowing,
     [](Rng &rng, Record &rec) { rec.set(ABLWELSH, rng.pick(kWelshAnswers)); }},
    {{24377, kAll, true},
     no_narrowing,
     [](Rng &rng, Record &rec) {
       // Half the dates fall before the earliest permitted leaving date and half after the period,
       // so both ends of the rule are exercised.
       const int day = rng.percent(50)
                           ? random_date(rng, 20010101, kEarliestLeaving.previous().yyyymmdd)
                           : random_date(rng, kAfterPeriod, 20051231);
       set_date(rec, DATELEFT, day);
     }},
    {{24378, kAll, true},
     [](Plan &p) { p.leaver = Want::Yes; },
     [](Rng &, Record &rec) { set_date(rec, DATELEFT, kOpenDate); }},
    {{24379, kAll, true},
     [](Plan &p) {
       // The known birth date keeps the new joining date well after birth, and the leaver's
       // destination stays in place for the new leaving date.
       p.birth = Birth::Known;
       p.joined = Want::Yes;
       p.leaver = Want::Yes;
     },
     [](Rng &rng, Record &rec) {
       // Stopping at 20040701 leaves room for the joining date that follows: 30 days later is
       // 20040731 at most.
       const int left = random_date(rng, kEarliestLeaving.yyyymmdd, 20040701);
       set_date(rec, DATELEFT, left);
       set_date(rec, DATEFHEI, date_of(day_of(left) + rng.between(1, 30)));
     }},
    {{24376, kAll, true},
     no_narrowing,
     [](Rng &rng, Record &rec) {
       // Month 13, 30 February and two values of the wrong length.
       constexpr std::string_view kWrong[] = {"20031301", "20030230", "2003", "3112"};
       rec.set(DATELEFT, rng.pick(kWrong));
     }},
    {{24380, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(LEDEST, "ZZ"); }},
    {{24382, kAll, true}, no_narrowing, [](Rng &, Record &rec) { rec.set(RESACT, "Z"); }},
    {{24383, kAll, true},
     no_narrowing,
     [](Rng &rng, Record &rec) {
       // One value for each way to miss the pattern: the skipped number 12, numbers beyond either
       // end, a digit in place of the letter, and 98, which lies between 69 and 99.
       constexpr std::string_view kWrong[] = {"12A", "70A", "00A", "115", "98B"};
       rec.set(UOA, rng.pick(kWrong));
     }},
    {{24384, kAll, true},
     [](Plan &p) { p.research = Want::Yes; },
     [](Rng &, Record &rec) { rec.set(UOA, "XXX"); }},
    {{24385, kAll, true},
     no_narrowing,
     [](Rng &rng, Record &rec) {
       // Six digits, a letter among the digits, and a space among the digits.
       constexpr std::string_view kWrong[] = {"123456", "99999A9", "9999 99"};
       rec.set(TOTSAL, rng.pick(kWrong));
     }},
    {{25389, kAll, true},
     no_narrowing,
     [](Rng &rng, Record &rec) {
       // The range stops one short of 9999999, the value build() writes, so the number is well
       // formed and still wrong.
       set_number(rec, TOTSAL, static_cast<uint32_t>(rng.between(0, 9999998)), 7);
     }},
};

constexpr size_t kBreakerCount = std::size(kBreakers);

constexpr auto kBreakable = breakable_table(kBreakers);

void start(Rng &rng, int country, std::string_view institution) {
  g_file.country = country;
  // The draw is made even when an institution is given, so the random sequence that follows does
  // not depend on that choice.
  g_file.institution = rng.pick(kInstitutions);
  if (!institution.empty())
    g_file.institution = institution;
}

// The unnamed number is not used. When no breaker is found for the rule, the plan stays open and
// the record is left valid as build() drew it.
void make(Rng &rng, unsigned long, uint32_t rule, Record &rec) {
  Plan plan;
  const Breaker *breaker = find_breaker(kBreakers, rule);
  if (breaker != nullptr)
    breaker->narrow(plan);
  build(rng, plan, rec);
  if (breaker != nullptr)
    breaker->apply(rng, rec);
}

} // namespace

// The fields are filled by position, so their order must match RecordKind: the rule table with its
// count, then start() for each file and make() for each record.
const RecordKind kPersonKind = {
    "person", kFieldCount, person_record().layout, kBreakable.entries, kBreakerCount, start, make};

} // namespace vora_gen
