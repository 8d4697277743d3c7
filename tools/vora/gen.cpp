// gen.cpp - `vora gen`, the sample-data generator: writes a synthetic
// contract or person return to standard output.
//
//   vora gen contract|person --lines N [--errors P] [--seed S]
//            [--format csv|tab|fixed] [--country K] [--institution CODE]
//            [--answers FILE]
//   vora gen person --staff-from CONTRACT [--staff-format F] [...]
//
// Every record passes all rules of its record with the kit's lists and the
// country switch K (none by default), for the institution CODE (one of the
// kit's INSTID codes; drawn by the seed by default).  With --errors, P per cent of the
// records (rounded to whole records) each break one rule, chosen at random
// among the rules that can be broken alone; --answers writes the line number
// and the rule of each such record to FILE.  The same arguments always give
// the same output.  With --staff-from, the person return holds one record
// for each STAFFID of the contract return, in the order they first appear,
// with the contract return's institution, so that the pair crosschecks
// clean; no rule of STAFFID or INSTID is broken then.
//
// Exit status: 0 success, 1 an answers file that cannot be written, 2 a bad
// command line (standard output that cannot be written: see finish_console).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cli.h"
#include "crosscheck.h"
#include "gen_common.h"
#include "records.h"
#include "safe_file.h"

namespace vora_cli {
namespace {

using vora_gen::Record;
using vora_gen::RecordKind;

constexpr Command kGen = {
    "gen",
    "usage: vora gen contract|person --lines N [--errors P] [--seed S]\n"
    "                [--format csv|tab|fixed] [--country K] [--institution CODE]\n"
    "                [--answers FILE]\n"
    "       vora gen person --staff-from CONTRACT [--staff-format F] [--errors P] ...\n",
    "Writes a synthetic return of the kit's record to standard output: every\n"
    "record valid with the kit's lists, P per cent of them breaking one rule each.\n"
    "The same options give the same return.\n"
    "\n"
    "  --lines N     number of records to write\n"
    "  --errors P    per cent of the records that break one rule each (default 0)\n"
    "  --seed S      seed of the random choices (default 1)\n"
    "  --format F    csv (default), tab or fixed; validate with -tc, -tt or -tf\n"
    "  --country K   valid for the country rules of the program's switch -gK:\n"
    "                1 England (-g1), 2 Scotland (-g2), 3 Wales (-g3),\n"
    "                4 Northern Ireland (-g4); validate with the same -gK.\n"
    "                Without it the return is for no country: run the program\n"
    "                without -g, since -gK switches on rules it does not meet\n"
    "  --institution CODE  the institution of every record (INSTID, and the\n"
    "                code inside each STAFFID), one of the kit's codes 1001,\n"
    "                1002, 1003, 1004, 1006, 1007, 1010, 1024, 1100, 1202 and\n"
    "                3001; drawn by the seed without it\n"
    "  --answers F   write the line number and rule of every broken record to F\n"
    "  --staff-from C  person records for exactly the staff of the contract\n"
    "                return C (a data file, or a working directory whose last\n"
    "                run validated it), one per STAFFID, with its institution;\n"
    "                takes the place of --lines\n"
    "  --staff-format F  how the contract data file C is split: csv (default),\n"
    "                tab or fixed\n"
    "\n"
    "Example: vora gen contract --lines 1000 --errors 2 --country 1 > c.csv\n"
    "         81047 c.csv -x -g1\n"};

enum class Format { Csv, Tab, Fixed };

struct Options {
  const RecordKind *kind = nullptr;
  unsigned long lines = 0;
  bool lines_given = false;
  double errors = 0;
  uint64_t seed = 1;
  Format format = Format::Csv;
  int country = 0;
  std::string institution; // "" drawn by the seed
  std::string answers;
  std::string staff_from;
  std::optional<vora::InputFormat> staff_format;
};

// A whole number of text, at most max; false for anything else.
bool parse_unsigned(std::string_view text, uint64_t max, uint64_t &out) {
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > max)
    return false;
  out = v;
  return true;
}

// A per cent from 0 to 100.
bool parse_percent(std::string_view text, double &out) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !(v >= 0 && v <= 100))
    return false;
  out = v;
  return true;
}

constexpr option kOptions[] = {{"lines", required_argument, nullptr, 'l'},
                               {"errors", required_argument, nullptr, 'e'},
                               {"seed", required_argument, nullptr, 's'},
                               {"format", required_argument, nullptr, 'f'},
                               {"country", required_argument, nullptr, 'c'},
                               {"institution", required_argument, nullptr, 'i'},
                               {"answers", required_argument, nullptr, 'a'},
                               {"staff-from", required_argument, nullptr, 'S'},
                               {"staff-format", required_argument, nullptr, 'F'},
                               {nullptr, 0, nullptr, 0}};

// Fills opt from the command line; false when the line is done (help shown
// or a usage error written), with its exit status in status.
bool parse_options(int argc, char **argv, Options &opt, int &status) {
  OptionReader options(kGen, argc, argv, kOptions);
  while (const int code = options.next()) {
    const std::string value = options.value();
    uint64_t n = 0;
    switch (code) {
    case 'l':
      if (!parse_unsigned(value, UINT32_MAX, n))
        options.fail("--lines needs a whole number up to 4294967295, not '" + value + "'");
      opt.lines = static_cast<unsigned long>(n);
      opt.lines_given = true;
      break;
    case 'e':
      if (!parse_percent(value, opt.errors))
        options.fail("--errors needs a per cent from 0 to 100, not '" + value + "'");
      break;
    case 's':
      if (!parse_unsigned(value, UINT64_MAX, opt.seed))
        options.fail("--seed needs a whole number, not '" + value + "'");
      break;
    case 'f':
      if (value == "csv")
        opt.format = Format::Csv;
      else if (value == "tab")
        opt.format = Format::Tab;
      else if (value == "fixed")
        opt.format = Format::Fixed;
      else
        options.fail("--format needs csv, tab or fixed, not '" + value + "'");
      break;
    case 'c':
      if (!parse_unsigned(value, 4, n) || n == 0)
        options.fail("--country needs 1, 2, 3 or 4 (the switch -g1 to -g4), not '" + value + "'");
      opt.country = static_cast<int>(n);
      break;
    case 'i':
      if (!vora_gen::kit_institution(value))
        options.fail("--institution needs one of the kit's institution codes (1001, 1002, 1003, "
                     "1004, 1006, 1007, 1010, 1024, 1100, 1202, 3001), not '" +
                     value + "'");
      opt.institution = value;
      break;
    case 'a':
      if (value.empty())
        options.fail("--answers needs a file name");
      opt.answers = value;
      break;
    case 'S':
      if (value.empty())
        options.fail("--staff-from needs a contract return");
      opt.staff_from = value;
      break;
    case 'F':
      opt.staff_format = vora_cross::format_of_word(value);
      if (!opt.staff_format)
        options.fail("--staff-format needs csv, tab or fixed, not '" + value + "'");
      break;
    }
  }
  status = options.status();
  if (options.stopped())
    return false;
  if (options.operand_count() == 0) {
    status = options.fail("no record type given (contract or person)");
    return false;
  }
  const std::string_view type = options.operand(0);
  if (type == "contract")
    opt.kind = &vora_gen::kContractKind;
  else if (type == "person")
    opt.kind = &vora_gen::kPersonKind;
  else
    status = options.fail("unknown record type '" + std::string(type) + "' (contract or person)");
  if (!options.stopped() && options.operand_count() > 1)
    status =
        options.fail("one record type only, not also '" + std::string(options.operand(1)) + "'");
  if (!options.stopped() && !opt.staff_from.empty()) {
    if (opt.kind != &vora_gen::kPersonKind)
      status = options.fail("--staff-from makes a person return; use it with person");
    else if (opt.lines_given)
      status = options.fail("--staff-from decides the number of lines; leave out --lines");
    else if (!opt.institution.empty())
      status = options.fail("--staff-from takes the institution of the contract return; leave "
                            "out --institution");
  } else if (!options.stopped() && opt.staff_format) {
    status = options.fail("--staff-format goes with --staff-from");
  }
  if (!options.stopped() && !opt.lines_given && opt.staff_from.empty())
    status = options.fail("--lines is required");
  return !options.stopped();
}

// Buffered writing of records in one of the three formats.
class RecordWriter {
public:
  RecordWriter(FILE *out, Format format, const RecordKind &kind)
      : out_(out), format_(format), kind_(kind) {
    buffer_.reserve(kCapacity);
  }

  // Appends one line; false when the output cannot be written.
  bool put(const Record &rec) {
    const char separator = format_ == Format::Tab ? '\t' : ',';
    for (int i = 0; i < kind_.field_count; ++i) {
      const std::string_view text = rec.get(i);
      if (format_ == Format::Fixed) {
        buffer_.append(text);
        buffer_.append(static_cast<size_t>(kind_.layout[i].width) - text.size(), ' ');
      } else {
        if (i > 0)
          buffer_.push_back(separator);
        buffer_.append(text);
      }
    }
    buffer_.push_back('\n');
    return buffer_.size() < kCapacity - 512 || flush();
  }

  bool flush() {
    const size_t n = std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    const bool ok = n == buffer_.size();
    buffer_.clear();
    return ok;
  }

private:
  static constexpr size_t kCapacity = 1 << 20;
  FILE *out_;
  Format format_;
  const RecordKind &kind_;
  std::string buffer_;
};

// A value must fit its column, or the fixed-length layout would shift.
bool fits(const Record &rec, const RecordKind &kind) {
  for (int i = 0; i < kind.field_count; ++i) {
    if (rec.get(i).size() > static_cast<size_t>(kind.layout[i].width))
      return false;
  }
  return true;
}

// The staff of a contract return, in the order they first appear, and the
// institution of its first line.
struct Staff {
  std::vector<std::string> ids;
  std::string institution;
};

bool read_staff(const Options &opt, Staff &staff, std::string &problem) {
  const KitRecord &contract = kit_record(KitKind::contract);
  vora_cross::ReturnFile file;
  if (!vora_cross::find_return(opt.staff_from, contract, opt.staff_format, file, problem))
    return false;
  std::unordered_set<std::string> seen;
  bool first = true;
  return vora_cross::for_each_key_line(
      file, contract,
      [&](unsigned long, std::string_view id, std::string_view, std::string_view instid) {
        if (first)
          staff.institution.assign(instid);
        first = false;
        if (seen.emplace(id).second)
          staff.ids.emplace_back(id);
      },
      nullptr, problem);
}

// Whether rule belongs to one of the person record's fields named in names.
bool rule_of_fields(uint32_t rule, std::initializer_list<std::string_view> names) {
  const vora::RecordSet &set = kit_record(KitKind::person).rule_set();
  for (int k = 0; k < set.profile->rule_count; ++k) {
    if (static_cast<uint32_t>(set.rules[k].rule_no) != rule)
      continue;
    const std::string_view field = set.layout[set.rules[k].field_no - 1].name;
    for (const std::string_view name : names) {
      if (field == name)
        return true;
    }
  }
  return false;
}

// The layout index of the field named name.
int field_at(const RecordKind &kind, std::string_view name) {
  for (int i = 0; i < kind.field_count; ++i) {
    if (kind.layout[i].name == name)
      return i;
  }
  return -1;
}

} // namespace

int gen_main(int argc, char **argv) {
  Options opt;
  if (int status = 0; !parse_options(argc, argv, opt, status))
    return status;
  const RecordKind &kind = *opt.kind;
  Staff staff;
  if (std::string problem; !refuse_outputs_over_inputs(
          {{opt.answers, "--answers"}},
          {{opt.staff_from, "the contract return given to --staff-from"}}, problem)) {
    std::fprintf(stderr, "vora gen: %s\n", shown_bytes(problem).c_str());
    return 2;
  }
  if (!opt.staff_from.empty()) {
    std::string problem;
    if (!read_staff(opt, staff, problem)) {
      std::fprintf(stderr, "vora gen: %s\n", shown_bytes(problem).c_str());
      return 2;
    }
    opt.lines = staff.ids.size();
  }
  const int staff_field = field_at(kind, "STAFFID");
  const int inst_field = field_at(kind, "INSTID");

  // The rules that may be broken, on line 1 and on the other lines.
  const uint8_t country_bit = static_cast<uint8_t>(1u << opt.country);
  std::vector<uint32_t> first_rules;
  std::vector<uint32_t> rules;
  for (size_t k = 0; k < kind.breakable_count; ++k) {
    const vora_gen::Breakable &b = kind.breakable[k];
    if ((b.countries & country_bit) == 0)
      continue;
    if (!opt.staff_from.empty() && rule_of_fields(b.rule, {"STAFFID", "INSTID"}))
      continue;
    rules.push_back(b.rule);
    if (b.first_line)
      first_rules.push_back(b.rule);
  }

  SafeFile answers_file;
  FILE *answers = nullptr;
  if (!opt.answers.empty()) {
    std::string problem;
    if (!answers_file.open(opt.answers, problem)) {
      std::fprintf(stderr, "vora gen: cannot write %s\n", problem.c_str());
      return 1;
    }
    answers = answers_file.stream();
  }

  vora_gen::Rng rng(opt.seed);
  kind.start(rng, opt.country, opt.institution);
  // Exactly this many records break a rule; selection sampling spreads them
  // over the file in one pass.
  unsigned long to_break = static_cast<unsigned long>(
      std::floor(static_cast<double>(opt.lines) * opt.errors / 100 + 0.5));
  if (to_break > opt.lines)
    to_break = opt.lines;

  RecordWriter writer(stdout, opt.format, kind);
  Record rec;
  bool ok = true;
  for (unsigned long line = 1; line <= opt.lines && ok; ++line) {
    const unsigned long left = opt.lines - line + 1;
    uint32_t rule = 0;
    if (to_break > 0 && rng.below(static_cast<uint32_t>(left)) < to_break) {
      --to_break;
      const std::vector<uint32_t> &pool = line == 1 ? first_rules : rules;
      rule = pool[rng.below(static_cast<uint32_t>(pool.size()))];
      if (answers != nullptr)
        std::fprintf(answers, "%lu %u\n", line, rule);
    }
    kind.make(rng, line, rule, rec);
    if (!opt.staff_from.empty()) {
      rec.set(staff_field, staff.ids[line - 1]);
      rec.set(inst_field, staff.institution);
    }
    if (opt.format == Format::Fixed && !fits(rec, kind)) {
      std::fprintf(stderr,
                   "vora gen: internal error: a value of line %lu is wider than its "
                   "field\n",
                   line);
      return 3;
    }
    ok = writer.put(rec);
  }
  // Output that could not be written is named by the console check that
  // every command ends with (finish_console); the answers go with it.
  ok = ok && writer.flush() && std::fflush(stdout) == 0;
  if (!ok)
    return 1;
  if (std::string problem; answers != nullptr && !answers_file.commit(problem)) {
    std::fprintf(stderr, "vora gen: cannot write %s\n", problem.c_str());
    return 1;
  }
  return 0;
}

} // namespace vora_cli
