// vora_gen.cpp - the sample-data generator: writes a synthetic contract or
// person return to standard output.
//
//   vora-gen contract|person --lines N [--errors P] [--seed S]
//            [--format csv|tab|fixed] [--country K] [--answers FILE]
//
// Every record passes all rules of its record with the kit's lists and the
// country switch K (none by default).  With --errors, P per cent of the
// records (rounded to whole records) each break one rule, chosen at random
// among the rules that can be broken alone; --answers writes the line number
// and the rule of each such record to FILE.  The same arguments always give
// the same output.
//
// Exit status: 0 success, 1 an output that cannot be written, 2 a bad
// command line.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gen_common.h"

namespace {

using vora_gen::Record;
using vora_gen::RecordKind;

constexpr std::string_view kUsage =
    "Usage: vora-gen contract|person --lines N [--errors P] [--seed S]\n"
    "                [--format csv|tab|fixed] [--country K] [--answers FILE]\n"
    "  --lines N     number of records to write\n"
    "  --errors P    per cent of the records that break one rule each (default 0)\n"
    "  --seed S      seed of the random choices (default 1)\n"
    "  --format F    csv (default), tab or fixed\n"
    "  --country K   make the records valid for country switch -gK (1 to 4)\n"
    "  --answers F   write the line number and rule of every broken record to F\n";

enum class Format { Csv, Tab, Fixed };

struct Options {
  const RecordKind *kind = nullptr;
  unsigned long lines = 0;
  bool lines_given = false;
  double errors = 0;
  uint64_t seed = 1;
  Format format = Format::Csv;
  int country = 0;
  std::string answers;
};

int usage_error(const std::string &text) {
  std::fprintf(stderr, "vora-gen: %s\n%s", text.c_str(), kUsage.data());
  return 2;
}

bool parse_unsigned(std::string_view text, uint64_t max, uint64_t &out) {
  if (text.empty() || text.size() > 20)
    return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > max / 10)
      return false;
    v *= 10;
    if (digit > max - v)
      return false;
    v += digit;
  }
  out = v;
  return true;
}

bool parse_percent(const std::string &text, double &out) {
  if (text.empty())
    return false;
  char *end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(v >= 0 && v <= 100))
    return false;
  out = v;
  return true;
}

// Fills opt from the command line; returns 0, or the exit status of a
// refused command line (the message is written).
int parse_options(int argc, char **argv, Options &opt) {
  if (argc < 2)
    return usage_error("no record type given");
  const std::string_view type = argv[1];
  if (type == "contract")
    opt.kind = &vora_gen::kContractKind;
  else if (type == "person")
    opt.kind = &vora_gen::kPersonKind;
  else
    return usage_error("unknown record type '" + std::string(type) + "' (contract or person)");
  for (int k = 2; k < argc; ++k) {
    std::string name = argv[k];
    std::string value;
    const size_t eq = name.find('=');
    if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (k + 1 < argc) {
      value = argv[++k];
    } else {
      return usage_error("no value after " + name);
    }
    uint64_t n = 0;
    if (name == "--lines") {
      if (!parse_unsigned(value, UINT32_MAX, n))
        return usage_error("--lines needs a whole number up to 4294967295, not '" + value + "'");
      opt.lines = static_cast<unsigned long>(n);
      opt.lines_given = true;
    } else if (name == "--errors") {
      if (!parse_percent(value, opt.errors))
        return usage_error("--errors needs a per cent from 0 to 100, not '" + value + "'");
    } else if (name == "--seed") {
      if (!parse_unsigned(value, UINT64_MAX, opt.seed))
        return usage_error("--seed needs a whole number, not '" + value + "'");
    } else if (name == "--format") {
      if (value == "csv")
        opt.format = Format::Csv;
      else if (value == "tab")
        opt.format = Format::Tab;
      else if (value == "fixed")
        opt.format = Format::Fixed;
      else
        return usage_error("--format needs csv, tab or fixed, not '" + value + "'");
    } else if (name == "--country") {
      if (!parse_unsigned(value, 4, n) || n == 0)
        return usage_error("--country needs 1, 2, 3 or 4, not '" + value + "'");
      opt.country = static_cast<int>(n);
    } else if (name == "--answers") {
      if (value.empty())
        return usage_error("--answers needs a file name");
      opt.answers = value;
    } else {
      return usage_error("unknown option '" + name + "'");
    }
  }
  if (!opt.lines_given)
    return usage_error("--lines is required");
  return 0;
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

} // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  Options opt;
  if (const int status = parse_options(argc, argv, opt); status != 0)
    return status;
  const RecordKind &kind = *opt.kind;

  // The rules that may be broken, on line 1 and on the other lines.
  const uint8_t country_bit = static_cast<uint8_t>(1u << opt.country);
  std::vector<uint32_t> first_rules;
  std::vector<uint32_t> rules;
  for (size_t k = 0; k < kind.breakable_count; ++k) {
    const vora_gen::Breakable &b = kind.breakable[k];
    if ((b.countries & country_bit) == 0)
      continue;
    rules.push_back(b.rule);
    if (b.first_line)
      first_rules.push_back(b.rule);
  }

  FILE *answers = nullptr;
  if (!opt.answers.empty()) {
    answers = std::fopen(opt.answers.c_str(), "w");
    if (answers == nullptr) {
      std::fprintf(stderr, "vora-gen: cannot write %s\n", opt.answers.c_str());
      return 1;
    }
  }

  vora_gen::Rng rng(opt.seed);
  kind.start(rng, opt.country);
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
    if (opt.format == Format::Fixed && !fits(rec, kind)) {
      std::fprintf(stderr,
                   "vora-gen: internal error: a value of line %lu is wider than its "
                   "field\n",
                   line);
      return 3;
    }
    ok = writer.put(rec);
  }
  ok = ok && writer.flush() && std::fflush(stdout) == 0;
  if (answers != nullptr && std::fclose(answers) != 0)
    ok = false;
  if (!ok) {
    std::fprintf(stderr, "vora-gen: cannot write the output\n");
    return 1;
  }
  return 0;
}
