// gen_common.cpp - the staff identifier, valid and broken, and the
// institution codes that both record makers of the sample-data generator
// use.
#include "gen_common.h"

namespace vora_gen {

// The per-file institution draw picks by position, so changing the order or the number of codes
// changes the return that a given seed produces.
const std::string_view kInstitutions[11] = {"1001", "1002", "1003", "1004", "1006", "1007",
                                            "1010", "1024", "1100", "1202", "3001"};

bool kit_institution(std::string_view code) {
  for (const std::string_view known : kInstitutions) {
    if (known == code)
      return true;
  }
  return false;
}

// Weighs the twelve characters 1, 3, 7, 9 in turn and returns the digit that lifts the sum to a
// multiple of 10. Anything but a digit counts as zero, so XX adds nothing: XX1001000001 sums to 7
// + 3 + 9 = 19 and needs the digit 1.
char staff_id_check_digit(const char *id) {
  static constexpr int kWeights[12] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3, 7, 9};
  int sum = 0;
  for (int k = 0; k < 12; ++k) {
    if (id[k] >= '0' && id[k] <= '9')
      sum += kWeights[k] * (id[k] - '0');
  }
  const int r = sum % 10;
  // A remainder of 0 needs its own case, because 10 - 0 is not a single digit.
  return static_cast<char>('0' + (r == 0 ? 0 : 10 - r));
}

// In about 5 per cent of identifiers 00 and two random digits stand in place of inst.
void make_staff_id(Rng &rng, std::string_view inst, char *out) {
  if (rng.percent(10)) {
    out[0] = 'X';
    out[1] = 'X';
  } else {
    put_digits(out, rng.below(100), 2);
  }
  if (rng.percent(5)) {
    out[2] = '0';
    out[3] = '0';
    put_digits(out + 4, rng.below(100), 2);
  } else {
    for (int k = 0; k < 4; ++k)
      out[2 + k] = inst[static_cast<size_t>(k)];
  }
  // A serial of zeros could make the whole identifier zeros, which is a rule
  // of its own.
  put_digits(out + 6, 1 + rng.below(999999), 6);
  // Comes last because the digit depends on the twelve characters before it.
  out[12] = staff_id_check_digit(out);
}

void break_staff_id(Rng &rng, Record &rec, int i, StaffIdFault fault) {
  char id[13];
  std::memcpy(id, rec.get(i).data(), sizeof id);
  switch (fault) {
  case StaffIdFault::Prefix: {
    constexpr std::string_view kWrong[] = {"X1", "1X", "AB", "xx"};
    std::memcpy(id, rng.pick(kWrong).data(), 2);
    break;
  }
  case StaffIdFault::Institution: {
    constexpr std::string_view kWrong[] = {"1005", "1093", "1130", "1166", "2001", "0A12"};
    std::memcpy(id + 2, rng.pick(kWrong).data(), 4);
    break;
  }
  case StaffIdFault::Serial:
    id[6 + rng.below(6)] = 'A';
    break;
  case StaffIdFault::CheckDigit:
    // The step of 1 to 9 modulo 10 can never return to the same digit: 7 plus 5 gives 2.
    id[12] = static_cast<char>('0' + (id[12] - '0' + rng.between(1, 9)) % 10);
    break;
  case StaffIdFault::AllZeros:
    std::memset(id, '0', sizeof id);
    break;
  }
  rec.set(i, std::string_view(id, sizeof id));
}

} // namespace vora_gen
