// differential_test.cpp - one thread against several, byte for byte.
//
// Each case validates a generated return, with errors and with structure
// faults put in at seeded places, once in-line (VORA_THREADS=1) and then with
// several workers and blocks of several sizes (VORA_BLOCK_BYTES): standard
// output, standard error, the exit status and every file that the run leaves
// must be the same, the clock's figures aside.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../e2e/e2e_support.h"
#include "scratch.h"

namespace vora_test {
namespace {

// The structure faults that a case's return holds.
enum Fault : unsigned {
  kIllegal = 1, // a control character, a byte above 127, a tab where tabs do not separate
  kQuotes = 2,  // quoted values, and stray double quotes
  kShort = 4,   // lines with fields missing
  kEmpty = 8,   // empty lines
  kLong = 16,   // lines read in pieces of 4,094 characters, one ending in CR LF
  kCrLf = 32,   // CR LF line ends
  kAll = 63,
  kJunk = 64, // lines of random bytes: under -y a report line for each bad byte
};

struct Case {
  const char *name;
  const char *record; // "contract" or "person"
  const char *format; // vora gen's format
  unsigned faults;
  std::vector<std::string> args; // after the data file's name
  const char *lines = "700";     // records of the generated return
};

void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

// Runs of several workers: the number and the block size in bytes.
struct Workers {
  const char *threads;
  const char *block_bytes;
};
// A return of more than a megabyte crosses blocks of a megabyte and more;
// the smaller ones fit in one such block and go in-line.
// Two workers on tiny blocks: the fewest blocks in flight, each handed on
// in batches that fill most of them.
constexpr Workers kWorkers[] = {{"3", "1"},        {"5", "97"},       {"8", "2048"},
                                {"2", "65536"},    {"14", "4096"},    {"12", "1048576"},
                                {"14", "1048576"}, {"13", "2500000"}, {"2", "97"}};

const Case kCases[] = {
    {"ContractErrors", "contract", "csv", 0, {}},
    {"ContractDefaultLimitQuiet", "contract", "csv", 0, {"-q", "-e7"}},
    // Quiet runs whose clean blocks the writer takes whole, between blocks
    // that report: every error, warnings counted and the limit among them.
    {"ContractQuietEveryError", "contract", "csv", 0, {"-q", "-e0", "-x"}},
    {"PersonQuietWarningsLimit", "person", "csv", kEmpty, {"-q", "-w0", "-y", "-e12"}},
    {"ContractEveryFaultGoesOn", "contract", "csv", kAll, {"-y", "-e0", "-x"}},
    {"ContractFaultEndsRun", "contract", "csv", kAll, {}},
    {"ContractLimitInsideBlock", "contract", "csv", kAll, {"-y", "-e23"}},
    {"ContractWarnings", "contract", "csv", kCrLf | kQuotes, {"-w0", "-e0", "-x", "-c"}},
    {"ContractDatabase", "contract", "csv", kEmpty, {"-h", "-x", "-y", "-e0"}},
    {"ContractRaw", "contract", "csv", kShort, {"-r", "-y", "-e0"}},
    {"ContractVerbose", "contract", "csv", kIllegal, {"-v", "-y", "-e40"}},
    // A block of such lines writes more than a worker keeps: the main thread
    // validates the rest of the block.
    {"ContractJunkGoesOn", "contract", "csv", kJunk, {"-y", "-e0", "-x"}},
    {"ContractSelectedFields", "contract", "csv", 0, {"-i4", "-n", "-e0"}},
    {"ContractSkippedFieldIgnoredRule", "contract", "csv", 0, {"-i16", "-j24943", "-e0", "-c"}},
    {"ContractScotlandG6", "contract", "csv", kLong, {"-g2", "-g6", "-y", "-e0"}},
    {"ContractStructureOnly", "contract", "csv", kAll, {"-z", "-y"}},
    {"ContractTabs", "contract", "tab", kAll, {"-tt", "-y", "-e0", "-x", "-c"}},
    {"ContractFixed", "contract", "fixed", kAll, {"-tf", "-y", "-e0", "-x"}},
    {"ContractFixedEndsRun", "contract", "fixed", kAll, {"-tf"}},
    {"PersonErrors", "person", "csv", kAll, {"-y", "-e0", "-x", "-c"}},
    {"PersonLimit", "person", "csv", 0, {"-e3", "-w0"}},
    {"PersonTabs", "person", "tab", kAll, {"-tt", "-y", "-e50", "-v"}},
    {"PersonFixed", "person", "fixed", kAll, {"-tf", "-y", "-e0", "-h"}},
    {"ContractLarge", "contract", "csv", kAll, {"-y", "-e0", "-x"}, "20000"},
    {"ContractLargeLimit", "contract", "csv", kAll, {"-y", "-e9000"}, "20000"},
    {"PersonLargeTabs", "person", "tab", kAll, {"-tt", "-y", "-e0", "-w0"}, "24000"},
};

// Replaces the byte at a seeded place of the line (after its first field).
void put_byte(std::string &line, std::mt19937 &rng, char byte) {
  if (line.size() < 8)
    return;
  line[6 + rng() % (line.size() - 6)] = byte;
}

// The generated return of a case with its faults put in, one in every
// dozen lines or so, at seeded places.
std::string with_faults(const std::string &data, const Case &c, unsigned seed) {
  std::mt19937 rng(seed);
  const bool csv = std::string(c.format) == "csv";
  const char separator = csv ? ',' : '\t';
  std::vector<unsigned> kinds;
  for (unsigned f = 1; f <= kJunk; f <<= 1) {
    if (c.faults & f)
      kinds.push_back(f);
  }
  std::string out;
  size_t start = 0;
  for (size_t end; (end = data.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = data.substr(start, end - start);
    std::string line_end = "\n";
    if (!kinds.empty() && rng() % 12 == 0) {
      switch (kinds[rng() % kinds.size()]) {
      case kIllegal: {
        const char bytes[] = {'\x01', '\x7f', static_cast<char>(0xe9), '\t', '\0'};
        put_byte(line, rng, bytes[rng() % sizeof bytes]);
        break;
      }
      case kQuotes:
        if (csv && rng() % 2 == 0) {
          // Every value quoted: a sound line.
          std::string quoted = "\"";
          for (char ch : line)
            quoted += ch == ',' ? std::string("\",\"") : std::string(1, ch);
          line = quoted + "\"";
        } else {
          put_byte(line, rng, '"');
        }
        break;
      case kShort: {
        if (c.format[0] == 'f') {
          line.resize(line.size() - 1 - rng() % 20);
          break;
        }
        const size_t cut = line.rfind(separator, line.size() / 2);
        line.resize(cut == std::string::npos ? 3 : cut);
        break;
      }
      case kEmpty:
        line.clear();
        break;
      case kLong:
        // 4,093 characters and CR LF make one full piece; longer lines
        // arrive in two or three.
        line += std::string(rng() % 2 == 0 ? 4093 - line.size() : 4094 + rng() % 4200, 'A');
        line_end = rng() % 2 == 0 ? "\r\n" : "\n";
        break;
      case kCrLf:
        line_end = rng() % 3 == 0 ? "\r\r\n" : "\r\n";
        break;
      case kJunk:
        line.resize(600 + rng() % 400);
        for (char &ch : line) {
          ch = static_cast<char>(rng() % 256);
          if (ch == '\n')
            ch = '\xff'; // the line stays one line
        }
        break;
      }
    }
    out += line + line_end;
  }
  return out;
}

class OneAgainstMany : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    const Case &c = GetParam();
    ScratchDir gen;
    const RunResult g = run_program("vora",
                                    {"gen", c.record, "--lines", c.lines, "--errors", "6", "--seed",
                                     "13", "--format", c.format},
                                    gen.path());
    ASSERT_EQ(g.status, 0) << g.err;
    data_ = with_faults(g.out, c, 29);
  }

  // The outputs of one run of the case in a fresh working directory, the
  // clock's figures made alike.
  std::vector<std::string> outputs(const Workers *w) {
    const Case &c = GetParam();
    ScratchDir dir;
    for (const char *f : {"81047va.csv", "81046va.csv", "81047rl.csv", "81046rl.csv",
                          "veldcode.csv", "postcode.csv"})
      dir.copy_from_source(std::string("kit/") + f, f);
    for (const char *f : {"81047.bin", "81046.bin"})
      dir.write(f, read_built(std::string("kit/") + f));
    dir.write("data.txt", data_);
    setenv("VORA_THREADS", w == nullptr ? "1" : w->threads, 1);
    setenv("VORA_BLOCK_BYTES", w == nullptr ? "65536" : w->block_bytes, 1);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "data.txt");
    const RunResult r =
        run_program(std::string(c.record) == "contract" ? "81047" : "81046", args, dir.path());
    unsetenv("VORA_THREADS");
    unsetenv("VORA_BLOCK_BYTES");
    std::vector<std::string> out = {"status " + std::to_string(r.status), strip_timing(r.out),
                                    r.err};
    for (const std::string &name : dir.files())
      out.push_back(name + ":\n" + strip_timing(dir.read(name)));
    return out;
  }

  // A file of the build tree.
  static std::string read_built(const std::string &relative) {
    FILE *f = std::fopen((std::string(VORA_BUILD_DIR) + "/" + relative).c_str(), "rb");
    std::string s;
    if (f == nullptr)
      return s;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
      s.append(buf, n);
    std::fclose(f);
    return s;
  }

  std::string data_;
};

TEST_P(OneAgainstMany, SameOutputsByteForByte) {
  const std::vector<std::string> one = outputs(nullptr);
  ASSERT_GE(one.size(), 4u);
  for (const Workers &w : kWorkers) {
    const std::vector<std::string> many = outputs(&w);
    ASSERT_EQ(one.size(), many.size()) << w.threads << " threads, blocks of " << w.block_bytes;
    for (size_t k = 0; k < one.size(); ++k)
      EXPECT_EQ(one[k], many[k]) << w.threads << " threads, blocks of " << w.block_bytes;
  }
}

INSTANTIATE_TEST_SUITE_P(Returns, OneAgainstMany, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace vora_test
