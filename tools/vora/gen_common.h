// gen_common.h - the pieces that the sample-data generator's two record
// makers share: the random number generator, the record being built, dates,
// the staff identifier and the description of a record kind.
//
// The generator must give the same output for the same seed on every
// platform and library version, so it uses its own generator (splitmix64)
// and never the distributions of <random>.
#pragma once

#include "vora/dates.h"
#include "vora/layout.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vora_gen {

// splitmix64: small, fast and the same everywhere.
class Rng {
public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // A number from 0 to n-1 (n > 0).
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(((next() >> 32) * n) >> 32); }
  // A number from lo to hi, both included.
  int between(int lo, int hi) {
    return lo + static_cast<int>(below(static_cast<uint32_t>(hi - lo + 1)));
  }
  // True with the given chance in percent.
  bool percent(uint32_t p) { return below(100) < p; }
  // One member of a table.
  template <size_t N> std::string_view pick(const std::string_view (&table)[N]) {
    return table[below(N)];
  }

private:
  uint64_t state_;
};

// The record being built: one short text per field.
struct Record {
  static constexpr int kMaxFields = 32;
  static constexpr int kMaxText = 24; // longer than every field (CONTID has 20)

  uint8_t length[kMaxFields] = {};
  char text[kMaxFields][kMaxText] = {};

  void set(int i, std::string_view s) {
    const size_t n = s.size() < kMaxText ? s.size() : kMaxText - 1;
    std::memcpy(text[i], s.data(), n);
    length[i] = static_cast<uint8_t>(n);
  }
  std::string_view get(int i) const { return std::string_view(text[i], length[i]); }
};

// Writes value as exactly digits decimal digits, zero-filled, at out.
inline void put_digits(char *out, uint32_t value, int digits) {
  for (int k = digits - 1; k >= 0; --k) {
    out[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Sets field i to value written with digits digits.
inline void set_number(Record &r, int i, uint32_t value, int digits) {
  char buf[16];
  put_digits(buf, value, digits);
  r.set(i, std::string_view(buf, static_cast<size_t>(digits)));
}

// Sets field i to a proportion in tenths as ddd.d (1000 gives 100.0).
inline void set_tenths(Record &r, int i, int tenths) {
  char buf[5];
  put_digits(buf, static_cast<uint32_t>(tenths / 10), 3);
  buf[3] = '.';
  buf[4] = static_cast<char>('0' + tenths % 10);
  r.set(i, std::string_view(buf, 5));
}

// Sets field i to the same proportion written so that the proportion test
// rejects it (the point is not the fourth character) while its value, read
// as a number, stays the same: 25.0 becomes 25.00, 2.5 becomes 2.500.
// tenths lies from 1 to 999.
inline void set_tenths_misformed(Record &r, int i, int tenths) {
  char buf[5];
  if (tenths < 100) {
    buf[0] = static_cast<char>('0' + tenths / 10);
    buf[1] = '.';
    buf[2] = static_cast<char>('0' + tenths % 10);
    buf[3] = '0';
    buf[4] = '0';
  } else {
    put_digits(buf, static_cast<uint32_t>(tenths / 10), 2);
    buf[2] = '.';
    buf[3] = static_cast<char>('0' + tenths % 10);
    buf[4] = '0';
  }
  r.set(i, std::string_view(buf, 5));
}

// The engine's day number of a date written yyyymmdd.
constexpr int day_of(int yyyymmdd) {
  return static_cast<int>(
      vora::days_since_1900(yyyymmdd % 100, yyyymmdd / 100 % 100, yyyymmdd / 10000));
}

// The date yyyymmdd of an engine day number.
constexpr int date_of(int days) {
  const vora::DateTriple d = vora::date_of_day_number(days);
  return static_cast<int>(d.year * 10000 + d.month * 100 + d.day);
}

// Sets field i to the date yyyymmdd.
inline void set_date(Record &r, int i, int yyyymmdd) {
  set_number(r, i, static_cast<uint32_t>(yyyymmdd), 8);
}

// A random date from first to last (both yyyymmdd), both included.
inline int random_date(Rng &rng, int first, int last) {
  return date_of(rng.between(day_of(first), day_of(last)));
}

constexpr int kOpenDate = 99991231; // "no date": still running, not known
// The days of the period of a return that the generated dates lie on
// either side of, written yyyymmdd.
constexpr int kPeriodLast = vora::kPeriodEnd.yyyymmdd;                 // its last day
constexpr int kAfterPeriod = vora::kPeriodEnd.next().yyyymmdd;         // the day after it
constexpr int kBeforePeriod = vora::kPreviousPeriodEnd.yyyymmdd;       // the day before its first
constexpr int kPeriodStart = vora::kPreviousPeriodEnd.next().yyyymmdd; // its first day

// Makes a staff identifier for the institution code inst (4 characters):
// two digits (or XX), the code, six digits and the check digit.  out gets 13
// characters.
void make_staff_id(Rng &rng, std::string_view inst, char *out);
// The check digit that the first twelve characters of id require.
char staff_id_check_digit(const char *id);

// The faults of a staff identifier that the five staff identifier rules of
// both records catch, one rule each.
enum class StaffIdFault : uint8_t {
  Prefix,      // the first two characters are neither digits nor XX
  Institution, // characters 3 to 6 are no institution code
  Serial,      // a letter among the six serial digits
  CheckDigit,  // the last digit is not the check digit
  AllZeros,    // the identifier is all zeros
};

// Changes the valid staff identifier in field i of rec so that it has
// fault and no other.
void break_staff_id(Rng &rng, Record &rec, int i, StaffIdFault fault);

// The codes of the institutions in the kit's INSTID lists; all of them are
// in the programs' table of institution codes.
extern const std::string_view kInstitutions[11];

// Whether code is one of kInstitutions.
bool kit_institution(std::string_view code);

// What a plan asks of a choice: either way, or one of the two.
enum class Want : uint8_t { Any, Yes, No };

// A choice that a plan may fix: drawn with percent_yes per cent for Any.
inline bool decide(Want w, Rng &rng, uint32_t percent_yes) {
  if (w == Want::Any)
    return rng.percent(percent_yes);
  return w == Want::Yes;
}

// The choices made once per file.
struct FileChoices {
  std::string_view institution = "1001";
  int country = 0;
};

// One rule that --errors can break.
struct Breakable {
  uint32_t rule;     // the rule number
  uint8_t countries; // bit k set: possible with country switch k (bit 0: none)
  bool first_line;   // may fall on line 1 (false for the institution identifier)
};

// The Breakable entries of a record's table of rule breakers (each breaker
// has its entry in the member what), at compile time.
template <typename Breaker, size_t N> constexpr auto breakable_table(const Breaker (&breakers)[N]) {
  struct Table {
    Breakable entries[N];
  } t{};
  for (size_t k = 0; k < N; ++k)
    t.entries[k] = breakers[k].what;
  return t;
}

// The breaker of rule, or nullptr.
template <typename Breaker, size_t N>
const Breaker *find_breaker(const Breaker (&breakers)[N], uint32_t rule) {
  for (const Breaker &b : breakers) {
    if (b.what.rule == rule)
      return &b;
  }
  return nullptr;
}

// What the generator knows of one record type.
struct RecordKind {
  std::string_view name;      // "contract" or "person"
  int field_count;            // fields of the layout
  const vora::FLD *layout;    // the record's layout table (names, widths)
  const Breakable *breakable; // the rules that --errors can break
  size_t breakable_count;
  // Makes the per-file choices for country switch country (0 for none):
  // the institution is drawn, and institution, when not empty, takes its
  // place (drawn all the same, so that the rest of the return is the one
  // the seed gives without it).
  void (*start)(Rng &rng, int country, std::string_view institution);
  // Fills rec for line line_no: a valid record when rule is 0, otherwise one
  // that breaks rule and no other.
  void (*make)(Rng &rng, unsigned long line_no, uint32_t rule, Record &rec);
};

extern const RecordKind kContractKind;
extern const RecordKind kPersonKind;

} // namespace vora_gen
