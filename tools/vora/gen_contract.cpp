// gen_contract.cpp - synthetic contract records (program 81047) for the
// sample-data generator.
//
// A record is made in two steps.  A Plan fixes the choices that rules depend
// on (TERMS 3 or not, an activity 2A or none, the number of activity
// triples, the kind of end date, ...); build() then draws every field so
// that the record passes all rules with the kit's lists.  To break one rule,
// the rule's entry first narrows the plan so that the rule can be broken
// alone, and then changes one or a few fields so that the rule is the only
// one that the record breaks.
#include <cstdio>

#include "contract.h"
#include "gen_common.h"

namespace vora_gen {
namespace {

using namespace contract;

// The three triples are addressed with a stride of 3 from their first field, with n from 0 to 2.
// This holds only while activity, centre and share repeat in that spacing in the field numbering;
// the breakers name ACT2, CCENTRE3 and the like directly and must reach the same fields.
constexpr int act_field(int n) {
  return ACT1 + 3 * n;
}
constexpr int centre_field(int n) {
  return CCENTRE1 + 3 * n;
}
constexpr int share_field(int n) {
  return CCPROP1 + 3 * n;
}

// Code pools: all of them are in the kit's 81047va.csv.
constexpr std::string_view kCampus[] = {"A", "B", "C", "1", "2"};
// 2A is left out on purpose: build() places it separately, so a plan with has2a No can rely on
// this pool never producing it.
constexpr std::string_view kOtherActivities[] = {"1",  "2B", "3A", "3B", "3C", "4A",
                                                 "4B", "5",  "6",  "7",  "8",  "9"};
// Serves both as the pool for a clinical first triple and as the test in is_clinical_centre(), so
// the two cannot disagree.
constexpr std::string_view kClinicalCentres[] = {"01", "02", "03", "04", "05",
                                                 "06", "07", "08", "09", "29"};
constexpr std::string_view kCentres[] = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14", "15",
    "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"};
// Lacks 22 as well as 15, which the name does not tell.
constexpr std::string_view kCentresNoFifteen[] = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14",
    "16", "17", "18", "19", "20", "21", "23", "24", "25", "26", "27", "28", "29", "30"};
constexpr std::string_view kFunctions[] = {"1", "2", "3", "4"};
constexpr std::string_view kFunctionsOrX[] = {"1", "2", "3", "4", "X"};
constexpr std::string_view kTeaching[] = {"1", "2", "3"};
constexpr std::string_view kTeachingOrX[] = {"1", "2", "3", "X"};
constexpr std::string_view kGrades[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
// Repeated entries are weights: of nine, three are mode 1 and two are mode 2, so these come up in
// 3/9 and 2/9 of the draws and the other modes in 1/9 each.
constexpr std::string_view kModes[] = {"1", "1", "1", "2", "2", "3", "4", "5", "6"};
constexpr std::string_view kCasualModes[] = {"3", "4", "5"};
// Has no 01, so a record built without the SOBS 01 combination cannot fall into it by chance;
// SSOBS may still be 01.
constexpr std::string_view kSources[] = {"02", "03", "04", "05", "06"};
constexpr std::string_view kSecondSources[] = {"01", "02", "03", "04", "05", "06"};
constexpr std::string_view kNhsContracts[] = {"1", "2", "3"};
// Code 4 is an NHSCON value that, like X, leaves HSPEC and NHSCONGR at XX.
constexpr std::string_view kNhsContractsOrOther[] = {"1", "2", "3", "4"};
constexpr std::string_view kNhsGrades[] = {"01", "02", "03", "04", "05", "06", "07", "08"};
constexpr std::string_view kSpecialties[] = {"01", "02", "03", "04", "05", "06", "07", "08",
                                             "09", "10", "11", "12", "13", "14", "21"};
constexpr std::string_view kJointInstitutions[] = {"1001", "1002", "1003", "1004", "1006", "1010"};

// Choices that build() honours; Any lets it draw.
enum class End : uint8_t { Any, Early, Late, Open };

// The default plan restricts nothing. A breaker narrows it before build() runs, ruling out the
// draws in which its change would be valid or would upset a second field.
struct Plan {
  Want terms3 = Want::Any;   // TERMS 3 (and RECID 81147)
  Want has2a = Want::Any;    // an activity 2A; No: every activity in the other-activity list
  Want clinical = Want::Any; // Yes: ACT1 2A with a clinical cost centre (01-09, 29)
  Want sobs01 = Want::Any;   // SOBS 01 with SSOBS 01 and PSCAG 100.0
  Want spoint = Want::Any;   // Yes: SPOINT given, SALREF XXXXXXX; No: the other way
  Want nhs = Want::Any;      // Yes: NHSCON 1 to 3
  End end = End::Any;        // Early: ENDCON in the period before; Late: after it; Open: 99991231
  int min_triples = 1;       // active activity triples
  int max_triples = 3;
};

// What a breaking step needs to know of the record it changes.
struct Built {
  // Kept as numbers so that a breaker can move a share from one triple to another, or shift it,
  // without parsing the text in the record.
  int shares[3]; // proportions in tenths of the active triples
  int triples;   // active triples
};

// Set by start() and read while each record is built, so start() has to run before the first
// make(), and two returns cannot be generated at the same time.
FileChoices g_file;

bool in_table(std::string_view s, const std::string_view *table, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    if (table[k] == s)
      return true;
  }
  return false;
}

bool is_clinical_centre(std::string_view cc) {
  return in_table(cc, kClinicalCentres, std::size(kClinicalCentres));
}

// England and Northern Ireland use neither cost centre 15 nor 22.
std::string_view random_centre(Rng &rng) {
  if (g_file.country == 1 || g_file.country == 4)
    return rng.pick(kCentresNoFifteen);
  return rng.pick(kCentres);
}

// Of ten rolls, 0 to 5 give one triple, 6 to 8 give two and 9 gives three; the plan's limits then
// clamp the result. With min_triples 2 a drawn 1 becomes 2, while a 3 stays.
int draw_triples(Rng &rng, const Plan &p) {
  int n = 1;
  const uint32_t roll = rng.below(10);
  if (roll >= 9)
    n = 3;
  else if (roll >= 6)
    n = 2;
  if (n < p.min_triples)
    n = p.min_triples;
  if (n > p.max_triples)
    n = p.max_triples;
  return n;
}

// Splits 100.0 into n shares of whole per cent.
void split_shares(Rng &rng, int n, int *shares) {
  if (n == 1) {
    shares[0] = 1000;
  } else if (n == 2) {
    // Each active triple gets at least 1 per cent, so no share is 000.0 and, with two or more
    // triples, none is above 99.0. The breakers that shave 0.1 off the first share or misform a
    // later one depend on these limits.
    shares[0] = 10 * rng.between(1, 99);
    shares[1] = 1000 - shares[0];
  } else {
    shares[0] = 10 * rng.between(1, 98);
    // The upper limit leaves at least 1 per cent for the third share: after a first share of 62
    // the second is at most 37, and the third is then 1.
    shares[1] = 10 * rng.between(1, 99 - shares[0] / 10);
    shares[2] = 1000 - shares[0] - shares[1];
  }
}

// Half of the values are 100.0 and the rest lie from 000.1 to 100.0. Zero is never returned, since
// build() writes 000.0 itself where a record calls for it, and the breaker of rule 24959 needs a
// value that is not zero.
int random_fte(Rng &rng) {
  if (rng.percent(50))
    return 1000;
  return rng.between(1, 1000);
}

// Writes a letter and two digits: I01 to I92, F01 to F51 or C01 to C33. The breaker of rule 24972
// uses values just outside these ranges, so the two have to be changed together.
void set_spoint(Rng &rng, Record &rec) {
  char buf[3];
  const uint32_t kind = rng.below(3);
  if (kind == 0) {
    buf[0] = 'I';
    put_digits(buf + 1, static_cast<uint32_t>(rng.between(1, 92)), 2);
  } else if (kind == 1) {
    buf[0] = 'F';
    put_digits(buf + 1, static_cast<uint32_t>(rng.between(1, 51)), 2);
  } else {
    buf[0] = 'C';
    // With country switch 3 the C points stop at 22.
    put_digits(buf + 1, static_cast<uint32_t>(rng.between(1, g_file.country == 3 ? 22 : 33)), 2);
  }
  rec.set(SPOINT, std::string_view(buf, 3));
}

// Fills rec with a record that passes every rule and honours the plan.
void build(Rng &rng, const Plan &p, unsigned long line_no, Record &rec, Built &b) {
  // A choice fixed by the plan takes no random number, while Any takes one. Narrowing a plan
  // therefore also shifts the draws of later fields and records.
  const bool terms3 = decide(p.terms3, rng, 8);
  rec.set(RECID, terms3 ? "81147" : "81047");
  rec.set(INSTID, g_file.institution);
  rec.set(CAMPID, rng.pick(kCampus));
  char id[13];
  make_staff_id(rng, g_file.institution, id);
  rec.set(STAFFID, std::string_view(id, 13));
  char contract[12] = {'C'};
  put_digits(contract + 1, static_cast<uint32_t>(line_no % 10000000000UL), 10);
  rec.set(CONTID, std::string_view(contract, 11));
  constexpr std::string_view kTerms[] = {"1", "2"};
  rec.set(TERMS, terms3 ? "3" : rng.pick(kTerms));

  // The activity triples.
  const int n = draw_triples(rng, p);
  b.triples = n;
  const bool clinical_first = p.clinical == Want::Yes;
  // A clinical first triple implies an activity 2A, whatever has2a says.
  const bool has2a = clinical_first || decide(p.has2a, rng, 35);
  std::string_view acts[3];
  std::string_view centres[3];
  for (int k = 0; k < 3; ++k) {
    // A triple beyond the drawn number is marked empty by XX, XX and XXXXX in its three fields.
    acts[k] = k < n ? rng.pick(kOtherActivities) : "XX";
    centres[k] = k < n ? random_centre(rng) : "XX";
  }
  // The 2A replaces the activity of a random active triple. With a clinical plan it goes into the
  // first one, whose centre is then drawn from the clinical pool, so that both land in the same
  // triple.
  if (has2a)
    acts[clinical_first ? 0 : rng.below(static_cast<uint32_t>(n))] = "2A";
  if (clinical_first)
    centres[0] = rng.pick(kClinicalCentres);
  // Redraws the centre of a 2A triple until it is not clinical. The loop ends because both centre
  // pools hold others, such as 10.
  if (p.clinical == Want::No) {
    for (int k = 0; k < n; ++k) {
      while (acts[k] == "2A" && is_clinical_centre(centres[k]))
        centres[k] = random_centre(rng);
    }
  }
  split_shares(rng, n, b.shares);
  bool clinical = false;
  for (int k = 0; k < 3; ++k) {
    rec.set(act_field(k), acts[k]);
    rec.set(centre_field(k), centres[k]);
    if (k < n)
      set_tenths(rec, share_field(k), b.shares[k]);
    else
      rec.set(share_field(k), "XXXXX");
    // Worked out from the final values, because with a free plan a 2A can meet a clinical centre
    // by chance, and such a record needs an NHSCON too.
    clinical = clinical || (k < n && acts[k] == "2A" && is_clinical_centre(centres[k]));
  }
  // With TERMS 3 the clinical activity does not force an NHSCON, so X remains possible.
  clinical = clinical && !terms3;

  // The fields that the activities decide.
  if (has2a)
    rec.set(ACEMPFUN, terms3 ? rng.pick(kFunctionsOrX) : rng.pick(kFunctions));
  else
    rec.set(ACEMPFUN, "X");
  const int c = g_file.country;
  // Country switches 1, 2 and 4, and records without 2A, get X. With 2A, country 3 demands a real
  // code unless TERMS is 3; without a country switch X may be drawn as well.
  if (c == 1 || c == 2 || c == 4 || !has2a)
    rec.set(TCHWLH, "X");
  else
    rec.set(TCHWLH, c == 3 && !terms3 ? rng.pick(kTeaching) : rng.pick(kTeachingOrX));
  // Without 2A there is no grade. With 2A a missing grade is drawn only for TERMS 3, in about 30
  // per cent of those records.
  if (!has2a)
    rec.set(GRADE, "XX");
  else if (terms3 && rng.percent(30))
    rec.set(GRADE, "XX");
  else
    rec.set(GRADE, rng.pick(kGrades));

  // Mode, salary and its sources.
  rec.set(MOEMP, terms3 ? rng.pick(kCasualModes) : rng.pick(kModes));
  constexpr std::string_view kSalaried[] = {"1", "2"};
  rec.set(SMPH, terms3 ? "X" : rng.pick(kSalaried));
  // SOBS, SSOBS and PSCAG are decided together: 01 with 01 and 100.0, all three empty for some
  // TERMS 3 records, or a SOBS from 02 to 06 with less than 100.0.
  if (decide(p.sobs01, rng, 60)) {
    rec.set(SOBS, "01");
    rec.set(SSOBS, "01");
    rec.set(PSCAG, "100.0");
  } else if (terms3 && rng.percent(50)) {
    rec.set(SOBS, "XX");
    rec.set(SSOBS, "XX");
    rec.set(PSCAG, "XXXXX");
  } else {
    rec.set(SOBS, rng.pick(kSources));
    rec.set(SSOBS, rng.pick(kSecondSources));
    // Whole per cents from 0 to 99, so 37 becomes 370 tenths and is written 037.0. 100.0 is kept
    // for the SOBS 01 combination.
    set_tenths(rec, PSCAG, 10 * rng.between(0, 99));
  }
  const bool spoint = decide(p.spoint, rng, 70);
  if (spoint) {
    set_spoint(rng, rec);
    rec.set(SALREF, "XXXXXXX");
  } else {
    rec.set(SPOINT, "XXX");
    // A freely drawn record may have neither SPOINT nor SALREF. A plan that asks for No always
    // gets a real SALREF, from 0000001 to 0300000.
    if (p.spoint == Want::Any && rng.percent(15))
      rec.set(SALREF, "XXXXXXX");
    else
      set_number(rec, SALREF, static_cast<uint32_t>(rng.between(1, 300000)), 7);
  }

  // Health service fields.
  std::string_view nhscon = "X";
  // The plan comes first; otherwise a clinical record must have a code from 1 to 4, and about a
  // fifth of the unplanned others get one too.
  if (p.nhs == Want::Yes)
    nhscon = rng.pick(kNhsContracts);
  else if (clinical || (p.nhs == Want::Any && rng.percent(20)))
    nhscon = rng.pick(kNhsContractsOrOther);
  rec.set(NHSCON, nhscon);
  // A specialty and a grade go with codes 1 to 3 only.
  if (nhscon == "1" || nhscon == "2" || nhscon == "3") {
    rec.set(HSPEC, rng.pick(kSpecialties));
    rec.set(NHSCONGR, rng.pick(kNhsGrades));
  } else {
    rec.set(HSPEC, "XX");
    rec.set(NHSCONGR, "XX");
  }
  rec.set(HEIJOINT, rng.percent(90) ? "XXXX" : rng.pick(kJointInstitutions));

  // Dates and the full-time equivalent that the end date decides.
  End end = p.end;
  // About 55 per cent are open, 30 per cent end within the period of the return and 15 per cent
  // ended before it.
  if (end == End::Any) {
    const uint32_t roll = rng.below(100);
    end = roll < 55 ? End::Open : roll < 85 ? End::Late : End::Early;
  }
  int endcon = kOpenDate;
  // Late means from the first to the last day of the return's own period; Early means from 1995 to
  // the day before that period.
  if (end == End::Late)
    endcon = random_date(rng, kPeriodStart, kPeriodLast);
  else if (end == End::Early)
    endcon = random_date(rng, 19950101, kBeforePeriod);
  // The end date is the upper limit of the start date, so a contract never starts after it ends.
  // An open contract starts no later than the last day of the period.
  int startcon = random_date(rng, 19750101, endcon == kOpenDate ? kPeriodLast : endcon);
  // An unknown start date is drawn only when the plan left the end date free, so breakers that ask
  // for an open end get a real STARTCON.
  if (end == End::Open && p.end == End::Any && rng.percent(2))
    startcon = kOpenDate;
  set_date(rec, STARTCON, startcon);
  set_date(rec, ENDCON, endcon);
  // A contract that ended before the period has 000.0. One that ended within it never has, and an
  // open one may have it only with TERMS 3; the breakers of 24957, 24958 and 24959 each turn one
  // of these cases round.
  if (end == End::Early)
    rec.set(CONFTE, "000.0");
  else if (end == End::Open && terms3 && rng.percent(20))
    rec.set(CONFTE, "000.0");
  else
    set_tenths(rec, CONFTE, random_fte(rng));
}

// The rules that --errors can break.  Each entry narrows the plan so that
// its rule can be broken alone, then breaks it.
struct Breaker {
  // make() calls narrow before the record is built and apply afterwards, so apply can count on
  // what narrow asked for.
  Breakable what;
  void (*narrow)(Plan &);
  void (*apply)(Rng &, Record &, Built &);
};

// Bit k stands for country switch k and bit 0 for none, as gen_main tests them with 1 << country.
// 0x1f sets bits 0 to 4, 0x1d leaves out bit 1, and 0x16 sets bits 1, 2 and 4.
constexpr uint8_t kAll = 0x1f; // with or without any country switch
constexpr uint8_t kNotEngland = 0x1d;
constexpr uint8_t kEngland = 0x02;
constexpr uint8_t kWales = 0x08;
constexpr uint8_t kNoneOrWales = 0x09;
constexpr uint8_t kEnglandScotlandNi = 0x16;
constexpr uint8_t kEnglandNi = 0x12;

// Gives entries without a condition something to call, since make() does not test narrow for null.
void no_narrowing(Plan &) {}

// A share of one triple moves to the first triple, so the total stays 100.0.
void empty_triple(Record &rec, Built &b, int n, bool keep_centre) {
  // Shares of 60.0 and 40.0 become 100.0 and XXXXX. The activity stays in place, so the triple is
  // left half filled; keep_centre decides whether the centre stays too, which separates rules
  // 25006 and 25014 from 25009 and 25017.
  b.shares[0] += b.shares[n];
  rec.set(share_field(n), "XXXXX");
  if (!keep_centre)
    rec.set(centre_field(n), "XX");
  set_tenths(rec, CCPROP1, b.shares[0]);
}

// An empty triple n gets the share 000.1, taken from the first triple.
void fill_empty_share(Record &rec, Built &b, int n) {
  // The first share is at least 1.0 when build() is done, so it stays above zero: a single 100.0
  // becomes 099.9 and 000.1, which still add up.
  b.shares[0] -= 1;
  set_tenths(rec, CCPROP1, b.shares[0]);
  set_tenths(rec, share_field(n), 1);
}

// Shared by rules 24938 and 25443: the change is the same, and the country switch decides which of
// the two numbers the record is reported under.
void make_81947(Rng &, Record &rec, Built &) {
  rec.set(RECID, "81947");
  rec.set(CONTID, "1");
  rec.set(STARTCON, "99991231");
}

// The breaking step of a staff identifier rule.
template <StaffIdFault F> void break_id(Rng &rng, Record &rec, Built &) {
  break_staff_id(rng, rec, STAFFID, F);
}

// The position of an entry matters: gen_main draws from the rules in table order, so moving,
// adding or removing one changes the output of a seed with --errors. A rule number should appear
// once, because find_breaker() stops at the first match.
constexpr Breaker kBreakers[] = {
    {{24938, kNotEngland, true},
     [](Plan &p) {
       // make_81947 leaves TERMS alone and sets STARTCON to 99991231. The plan therefore rules out
       // TERMS 3 and leaves the end open, since with a real ENDCON the start would lie after the
       // end.
       p.terms3 = Want::No;
       p.end = End::Open;
     },
     make_81947},
    {{24939, kAll, true}, [](Plan &p) { p.terms3 = Want::Yes; },
     [](Rng &, Record &rec, Built &) { rec.set(RECID, "81047"); }},
    {{25443, kEngland, true},
     [](Plan &p) {
       p.terms3 = Want::No;
       p.end = End::Open;
     },
     make_81947},
    {{24937, kAll, true}, no_narrowing,
     [](Rng &rng, Record &rec, Built &) {
       constexpr std::string_view kWrong[] = {"81048", "81046", "8104"};
       rec.set(RECID, rng.pick(kWrong));
     }},
    {{24940, kAll, false}, no_narrowing,
     [](Rng &rng, Record &rec, Built &) {
       constexpr std::string_view kWrong[] = {"1005", "1099", "9999"};
       rec.set(INSTID, rng.pick(kWrong));
     }},
    {{24941, kAll, true}, no_narrowing, [](Rng &, Record &rec, Built &) { rec.set(CAMPID, ""); }},
    {{24942, kAll, true}, no_narrowing, break_id<StaffIdFault::Prefix>},
    {{24943, kAll, true}, no_narrowing, break_id<StaffIdFault::Institution>},
    {{24944, kAll, true}, no_narrowing, break_id<StaffIdFault::Serial>},
    {{24946, kAll, true}, no_narrowing, break_id<StaffIdFault::AllZeros>},
    {{24945, kAll, true}, no_narrowing, break_id<StaffIdFault::CheckDigit>},
    {{24947, kAll, true}, no_narrowing, [](Rng &, Record &rec, Built &) { rec.set(CONTID, ""); }},
    {{24949, kAll, true}, [](Plan &p) { p.terms3 = Want::No; },
     [](Rng &, Record &rec, Built &) { rec.set(RECID, "81147"); }},
    {{24948, kAll, true}, [](Plan &p) { p.terms3 = Want::No; },
     [](Rng &, Record &rec, Built &) { rec.set(TERMS, "4"); }},
    {{24950, kAll, true}, no_narrowing, [](Rng &, Record &rec, Built &) { rec.set(MOEMP, "9"); }},
    {{24951, kAll, true}, [](Plan &p) { p.terms3 = Want::Yes; },
     [](Rng &rng, Record &rec, Built &) {
       // These modes are valid in themselves, as kModes shows; they are wrong only together with
       // TERMS 3.
       constexpr std::string_view kWrong[] = {"1", "2", "6"};
       rec.set(MOEMP, rng.pick(kWrong));
     }},
    {{24952, kAll, true}, no_narrowing,
     [](Rng &, Record &rec, Built &) { rec.set(ACEMPFUN, "9"); }},
    {{25438, kAll, true}, [](Plan &p) { p.has2a = Want::No; },
     [](Rng &rng, Record &rec, Built &) { rec.set(ACEMPFUN, rng.pick(kFunctions)); }},
    {{24953, kAll, true},
     [](Plan &p) {
       // X is a valid ACEMPFUN without 2A and also with TERMS 3, so both have to be excluded for
       // the X to be an error.
       p.has2a = Want::Yes;
       p.terms3 = Want::No;
     },
     [](Rng &, Record &rec, Built &) { rec.set(ACEMPFUN, "X"); }},
    {{24959, kAll, true}, [](Plan &p) { p.end = End::Early; },
     [](Rng &rng, Record &rec, Built &) { set_tenths(rec, CONFTE, random_fte(rng)); }},
    {{24958, kAll, true},
     [](Plan &p) {
       // An open contract with TERMS 3 may have 000.0, so that combination is excluded.
       p.end = End::Open;
       p.terms3 = Want::No;
     },
     [](Rng &, Record &rec, Built &) { rec.set(CONFTE, "000.0"); }},
    {{24957, kAll, true}, [](Plan &p) { p.end = End::Late; },
     [](Rng &, Record &rec, Built &) { rec.set(CONFTE, "000.0"); }},
    {{24955, kAll, true}, no_narrowing,
     [](Rng &rng, Record &rec, Built &) {
       constexpr std::string_view kWrong[] = {"100.1", "50.00", "1000", "12.50"};
       rec.set(CONFTE, rng.pick(kWrong));
     }},
    {{24961, kWales, true},
     [](Plan &p) {
       // With country 3, X is wrong only for a record with 2A and without TERMS 3.
       p.has2a = Want::Yes;
       p.terms3 = Want::No;
     },
     [](Rng &, Record &rec, Built &) { rec.set(TCHWLH, "X"); }},
    {{24962, kEnglandScotlandNi, true}, no_narrowing,
     [](Rng &rng, Record &rec, Built &) { rec.set(TCHWLH, rng.pick(kTeaching)); }},
    {{24960, kAll, true}, no_narrowing, [](Rng &, Record &rec, Built &) { rec.set(TCHWLH, "7"); }},
    {{25439, kNoneOrWales, true}, [](Plan &p) { p.has2a = Want::No; },
     [](Rng &rng, Record &rec, Built &) { rec.set(TCHWLH, rng.pick(kTeaching)); }},
    {{24963, kAll, true}, no_narrowing, [](Rng &, Record &rec, Built &) { rec.set(GRADE, "ZZ"); }},
    {{25390, kAll, true}, [](Plan &p) { p.has2a = Want::No; },
     [](Rng &rng, Record &rec, Built &) { rec.set(GRADE, rng.pick(kGrades)); }},
    {{24964, kAll, true},
     [](Plan &p) {
       // A missing grade is valid without 2A or with TERMS 3, so the plan excludes both.
       p.has2a = Want::Yes;
       p.terms3 = Want::No;
     },
     [](Rng &, Record &rec, Built &) { rec.set(GRADE, "XX"); }},
    {{25440, kAll, true}, [](Plan &p) { p.terms3 = Want::Yes; },
     [](Rng &, Record &rec, Built &) { rec.set(SMPH, "1"); }},
    {{24965, kAll, true}, no_narrowing, [](Rng &, Record &rec, Built &) { rec.set(SMPH, "9"); }},
    {{25391, kAll, true}, [](Plan &p) { p.terms3 = Want::No; },
     [](Rng &, Record &rec, Built &) { rec.set(SMPH, "X"); }},
    {{24966, kAll, true}, [](Plan &p) { p.sobs01 = Want::No; },
     [](Rng &, Record &rec, Built &) { rec.set(SOBS, "ZZ"); }},
    {{25392, kAll, true},
     [](Plan &p) {
       // XX is valid here for TERMS 3. Avoiding the SOBS 01 combination keeps PSCAG below 100.0,
       // so that the missing SOBS does not stand beside a full share.
       p.sobs01 = Want::No;
       p.terms3 = Want::No;
     },
     [](Rng &, Record &rec, Built &) { rec.set(SOBS, "XX"); }},
    {{24969, kAll, true}, [](Plan &p) { p.sobs01 = Want::No; },
     [](Rng &, Record &rec, Built &) { rec.set(PSCAG, "100.0"); }},
    {{24967, kAll, true}, no_narrowing,
     [](Rng &rng, Record &rec, Built &) {
       constexpr std::string_view kWrong[] = {"10.00", "100.1", "abc", "1.5"};
       rec.set(PSCAG, rng.pick(kWrong));
     }},
    {{25393, kAll, true},
     [](Plan &p) {
       p.sobs01 = Want::No;
       p.terms3 = Want::No;
     },
     [](Rng &, Record &rec, Built &) { rec.set(PSCAG, "XXXXX"); }},
    {{24968, kAll, true}, [](Plan &p) { p.sobs01 = Want::Yes; },
     [](Rng &rng, Record &rec, Built &) { set_tenths(rec, PSCAG, 10 * rng.between(0, 99)); }},
    {{24970, kAll, true}, [](Plan &p) { p.sobs01 = Want::No; },
     [](Rng &, Record &rec, Built &) { rec.set(SSOBS, "ZZ"); }},
    {{25394, kAll, true},
     [](Plan &p) {
       p.sobs01 = Want::No;
       p.terms3 = Want::No;
     },
     [](Rng &, Record &rec, Built &) { rec.set(SSOBS, "XX"); }},
    {{24972, kAll, true}, [](Plan &p) { p.spoint = Want::Yes; },
     [](Rng &rng, Record &rec, Built &) {
       // One value beyond each of the ranges of set_spoint(), one with an unknown letter and one
       // that is too short.
       constexpr std::string_view kWrong[] = {"I93", "F52", "A01", "I0", "C40"};
       rec.set(SPOINT, rng.pick(kWrong));
     }},
    {{24979, kAll, true}, [](Plan &p) { p.spoint = Want::No; },
     [](Rng &rng, Record &rec, Built &) {
       // Well formed but above the 300000 that build() stays within, for example 0300001. The
       // range stops at 999999 because 1000000 belongs to the breaker of rule 24976.
       set_number(rec, SALREF, static_cast<uint32_t>(rng.between(300001, 999999)), 7);
     }},
    {{24976, kAll, true}, [](Plan &p) { p.spoint = Want::No; },
     [](Rng &rng, Record &rec, Built &) {
       constexpr std::string_view kWrong[] = {"1000000", "12345", "00A1234"};
       rec.set(SALREF, rng.pick(kWrong));
     }},
    {{24982, kAll, true},
     [](Plan &p) {
       // This is the case in which build() insists on an NHSCON, so an X there is an error.
       p.clinical = Want::Yes;
       p.terms3 = Want::No;
     },
     [](Rng &, Record &rec, Built &) { rec.set(NHSCON, "X"); }},
    {{24981, kAll, true}, [](Plan &p) { p.clinical = Want::No; },
     [](Rng &, Record &rec, Built &) { rec.set(NHSCON, "7"); }},
    {{24984, kAll, true},
     [](Plan &p) {
       p.nhs = Want::Yes;
       p.terms3 = Want::No;
     },
     [](Rng &, Record &rec, Built &) {
       rec.set(HSPEC, "05");
       rec.set(NHSCONGR, "XX");
     }},
    {{24983, kAll, true}, no_narrowing,
     [](Rng &, Record &rec, Built &) { rec.set(NHSCONGR, "ZZ"); }},
    {{24986, kAll, true},
     [](Plan &p) {
       p.nhs = Want::Yes;
       p.terms3 = Want::No;
     },
     [](Rng &, Record &rec, Built &) { rec.set(HSPEC, "XX"); }},
    {{24985, kAll, true}, no_narrowing, [](Rng &, Record &rec, Built &) { rec.set(HSPEC, "ZZ"); }},
    {{24987, kAll, true}, no_narrowing,
     [](Rng &, Record &rec, Built &) { rec.set(HEIJOINT, "ZZZZ"); }},
    {{24989, kAll, true}, [](Plan &p) { p.end = End::Open; },
     [](Rng &rng, Record &rec, Built &) {
       // A month 13, a 30 February and two values that are too short. With the end open, each of
       // them is still below ENDCON when read as a number.
       constexpr std::string_view kWrong[] = {"20031301", "20030230", "2003", "2003101"};
       rec.set(STARTCON, rng.pick(kWrong));
     }},
    {{24991, kAll, true}, [](Plan &p) { p.end = End::Open; },
     [](Rng &rng, Record &rec, Built &) {
       // The open end keeps ENDCON later than the start, so the start date is wrong only for lying
       // after the period.
       set_date(rec, STARTCON, random_date(rng, kAfterPeriod, 20051231));
     }},
    {{24992, kAll, true}, [](Plan &p) { p.end = End::Late; },
     [](Rng &rng, Record &rec, Built &) {
       constexpr std::string_view kWrong[] = {"20041301", "20040230", "20040732"};
       rec.set(ENDCON, rng.pick(kWrong));
     }},
    {{24994, kAll, true}, [](Plan &p) { p.end = End::Late; },
     [](Rng &rng, Record &rec, Built &) {
       // STARTCON was drawn no later than an end date within the period, so moving the end beyond
       // the period keeps the two in order.
       set_date(rec, ENDCON, random_date(rng, kAfterPeriod, 20051231));
     }},
    {{25435, kAll, true},
     [](Plan &p) {
       p.end = End::Late;
       p.terms3 = Want::No;
     },
     [](Rng &rng, Record &rec, Built &) {
       // The end falls in 2003 and the start in 2004, so they are in the wrong order whatever is
       // drawn, while each date by itself lies within the period.
       set_date(rec, ENDCON, random_date(rng, kPeriodStart, 20031231));
       set_date(rec, STARTCON, random_date(rng, 20040101, kPeriodLast));
     }},
    {{24995, kAll, true}, no_narrowing, [](Rng &, Record &rec, Built &) { rec.set(ACT1, "ZZ"); }},
    {{24997, kAll, true}, no_narrowing,
     [](Rng &, Record &rec, Built &) { rec.set(CCENTRE1, "ZZ"); }},
    {{24999, kEnglandNi, true}, no_narrowing,
     [](Rng &rng, Record &rec, Built &) { rec.set(CCENTRE1, rng.percent(50) ? "15" : "22"); }},
    {{25000, kAll, true}, no_narrowing,
     [](Rng &rng, Record &rec, Built &) {
       constexpr std::string_view kWrong[] = {"000.0", "100.1", "99.50", "XXXXX"};
       rec.set(CCPROP1, rng.pick(kWrong));
     }},
    {{26793, kAll, true}, no_narrowing,
     [](Rng &rng, Record &rec, Built &b) {
       // Shifts the first share by 0.4 to 5.0 per cent so that the total is no longer 100.0. The
       // sign turns when the share would pass 100.0: 98.0 with a shift of 3.0 becomes 95.0 and not
       // 101.0. It turns only for shares above 95.0, so the result stays positive.
       int delta = rng.between(4, 50);
       if (b.shares[0] + delta > 1000)
         delta = -delta;
       set_tenths(rec, CCPROP1, b.shares[0] + delta);
     }},
    {{25002, kAll, true}, [](Plan &p) { p.min_triples = 2; },
     [](Rng &, Record &rec, Built &) { rec.set(ACT2, "ZZ"); }},
    {{25005, kAll, true}, [](Plan &p) { p.max_triples = 1; },
     [](Rng &, Record &rec, Built &b) {
       // The second triple is empty in this plan; it gets a centre and a share but keeps XX as its
       // activity. Rule 25008 sets the share alone.
       rec.set(CCENTRE2, "10");
       fill_empty_share(rec, b, 1);
     }},
    {{25006, kAll, true}, [](Plan &p) { p.min_triples = 2; },
     [](Rng &, Record &rec, Built &b) { empty_triple(rec, b, 1, false); }},
    {{25004, kEnglandNi, true}, [](Plan &p) { p.min_triples = 2; },
     [](Rng &rng, Record &rec, Built &) { rec.set(CCENTRE2, rng.percent(50) ? "15" : "22"); }},
    {{25003, kAll, true}, [](Plan &p) { p.min_triples = 2; },
     [](Rng &, Record &rec, Built &) { rec.set(CCENTRE2, "ZZ"); }},
    {{25008, kAll, true}, [](Plan &p) { p.max_triples = 1; },
     [](Rng &, Record &rec, Built &b) { fill_empty_share(rec, b, 1); }},
    {{25009, kAll, true}, [](Plan &p) { p.min_triples = 2; },
     [](Rng &, Record &rec, Built &b) { empty_triple(rec, b, 1, true); }},
    {{25007, kAll, true}, [](Plan &p) { p.min_triples = 2; },
     [](Rng &, Record &rec, Built &b) { set_tenths_misformed(rec, CCPROP2, b.shares[1]); }},
    {{25010, kAll, true}, [](Plan &p) { p.min_triples = 3; },
     [](Rng &, Record &rec, Built &) { rec.set(ACT3, "ZZ"); }},
    {{25011, kAll, true}, [](Plan &p) { p.min_triples = 3; },
     [](Rng &, Record &rec, Built &) { rec.set(CCENTRE3, "ZZ"); }},
    {{25012, kEnglandNi, true}, [](Plan &p) { p.min_triples = 3; },
     [](Rng &rng, Record &rec, Built &) { rec.set(CCENTRE3, rng.percent(50) ? "15" : "22"); }},
    {{25013, kAll, true}, [](Plan &p) { p.max_triples = 2; },
     [](Rng &, Record &rec, Built &b) {
       // The same for the third triple, which max_triples 2 leaves empty.
       rec.set(CCENTRE3, "10");
       fill_empty_share(rec, b, 2);
     }},
    {{25014, kAll, true}, [](Plan &p) { p.min_triples = 3; },
     [](Rng &, Record &rec, Built &b) { empty_triple(rec, b, 2, false); }},
    {{25015, kAll, true}, [](Plan &p) { p.min_triples = 3; },
     [](Rng &, Record &rec, Built &b) { set_tenths_misformed(rec, CCPROP3, b.shares[2]); }},
    {{25016, kAll, true}, [](Plan &p) { p.max_triples = 2; },
     [](Rng &, Record &rec, Built &b) { fill_empty_share(rec, b, 2); }},
    {{25017, kAll, true}, [](Plan &p) { p.min_triples = 3; },
     [](Rng &, Record &rec, Built &b) { empty_triple(rec, b, 2, true); }},
};

constexpr size_t kBreakerCount = std::size(kBreakers);

// Copies the what member of each entry into an array of its own, because gen_main walks the
// breakable rules of either record type without knowing the type of its breakers.
constexpr auto kBreakable = breakable_table(kBreakers);

void start(Rng &rng, int country, std::string_view institution) {
  g_file.country = country;
  g_file.institution = rng.pick(kInstitutions);
  // Only a view is stored, so the caller's string has to outlive every later make(); gen_main
  // passes one held in its Options.
  if (!institution.empty())
    g_file.institution = institution;
}

// The order is fixed: narrow the plan, build a valid record, then spoil it. A rule that the table
// does not hold gives a valid record, just as rule 0 does, without any message.
void make(Rng &rng, unsigned long line_no, uint32_t rule, Record &rec) {
  Plan plan;
  Built built{};
  const Breaker *breaker = find_breaker(kBreakers, rule);
  if (breaker != nullptr)
    breaker->narrow(plan);
  build(rng, plan, line_no, rec, built);
  if (breaker != nullptr)
    breaker->apply(rng, rec, built);
}

} // namespace

// The initialisers follow the member order of RecordKind, and the rule count must be that of the
// table beside it, since gen_main reads the entries through a bare pointer.
const RecordKind kContractKind = {
    "contract", kFieldCount, contract_record().layout, kBreakable.entries, kBreakerCount,
    start,      make};

} // namespace vora_gen
