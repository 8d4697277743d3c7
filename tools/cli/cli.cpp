// cli.cpp - the command-line conventions that every subcommand of `vora`
// follows, and the version text.
#include "cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records.h"
#include "vora/escape.h"
#include "vora/version.h"

namespace vora_cli {
namespace {

// Both values lie above the range of a character, so they cannot collide with the letter of a
// short option.
constexpr int kHelp = 0x100;    // the val of --help
constexpr int kVersion = 0x101; // the val of --version

} // namespace

// Builds one line for the kit and one for each entry of kKitRecords, so a record added to that
// table appears here without a change.
std::string version_text() {
  std::string text = std::string("vora ") + vora::kKitVersion + "\n";
  for (const KitRecord &r : kKitRecords) {
    const vora::RulesVersion &version = *r.rule_set().version;
    text += std::string(r.code) + " " + std::string(r.kind) + " record: rules " +
            version.rules_version + " of " + version.date_written + "\n";
  }
  return text;
}

// Gives the index of the first "--", or argc when there is none, so a caller can use the result as
// an end bound either way. For "vora show -- x" with argv[0] being "vora", it is 2.
int double_dash_at(int argc, char **argv) {
  for (int k = 1; k < argc; ++k) {
    if (std::string_view(argv[k]) == "--")
      return k;
  }
  return argc;
}

// The precision arguments are needed because a string_view need not end in a null byte. The status
// is returned so that a caller can report and leave in one statement.
int usage_error(const Command &command, std::string_view text) {
  std::fprintf(stderr, "vora %.*s: %.*s\n%.*s", static_cast<int>(command.name.size()),
               command.name.data(), static_cast<int>(text.size()), text.data(),
               static_cast<int>(command.usage.size()), command.usage.data());
  return kUsageStatus;
}

// In the short option string, the leading "-" makes getopt_long return operands as code 1, and the
// ":" after it makes a missing value come back as ':' instead of '?'. next and refusal depend on
// both.
OptionReader::OptionReader(const Command &command, int argc, char **argv, const option *options,
                           const char *shorts)
    : command_(command), argc_(argc), argv_(argv), short_options_(std::string("-:h") + shorts) {
  size_t n = 0;
  // Stops while three slots are still free, for --help, --version and the null row that ends the
  // table. With 16 slots, for example, at most 13 options are copied.
  for (; options[n].name != nullptr && n + 3 < std::size(long_options_); ++n)
    long_options_[n] = options[n];
  long_options_[n++] = option{"help", no_argument, nullptr, kHelp};
  long_options_[n++] = option{"version", no_argument, nullptr, kVersion};
  long_options_[n] = option{nullptr, 0, nullptr, 0};
}

// Marks the reader as stopped, so later calls of next return 0 at once, and returns the status so
// that the caller can pass it straight on.
int OptionReader::fail(std::string_view text) {
  stopped_ = true;
  status_ = usage_error(command_, text);
  return status_;
}

// Prefers the long name that shares the value, so a short option without its value is reported
// under its long form where it has one.
std::string OptionReader::name_of(int val) const {
  for (const option *o = long_options_; o->name != nullptr; ++o) {
    if (o->val == val)
      return std::string("--") + o->name;
  }
  return std::string("-") + static_cast<char>(val);
}

void OptionReader::show(int code) const {
  if (code == kVersion) {
    std::fputs(version_text().c_str(), stdout);
    return;
  }
  std::fwrite(command_.usage.data(), 1, command_.usage.size(), stdout);
  std::fputc('\n', stdout);
  std::fwrite(command_.help.data(), 1, command_.help.size(), stdout);
}

// Returns the code of the next option, or 0 when there is nothing more to handle: the line is
// finished, help or version was shown, or an option was refused. Operands are collected on the way
// and are complete only after the scan has ended normally.
int OptionReader::next() {
  if (stopped_)
    return 0;
  if (!started_) {
    started_ = true;
    // --help and --version win wherever they stand, so that a line with a
    // fault in it still shows them.
    for (int k = 1; k < argc_; ++k) {
      const std::string_view arg = argv_[k];
      if (arg == "--")
        break;
      if (arg == "--help" || arg == "--version") {
        stopped_ = true;
        show(arg == "--help" ? kHelp : kVersion);
        return 0;
      }
    }
    ::optind = 0; // a fresh scan of this line
    ::opterr = 0; // the messages are ours
  }
  // "-": getopt_long hands over each operand in place (code 1), so that
  // options and operands mix whatever POSIXLY_CORRECT says.
  int code = 0;
  while ((code = getopt_long(argc_, argv_, short_options_.c_str(), long_options_, nullptr)) == 1)
    operands_.push_back(::optarg);
  // Each call replaces this, so the value of an option has to be taken before next is called
  // again.
  value_ = ::optarg;
  if (code == -1) {
    for (int k = ::optind; k < argc_; ++k)
      operands_.push_back(argv_[k]); // those after "--"
    return 0;
  }
  if (code == 'h' || code == kHelp || code == kVersion) {
    // An abbreviation such as --he; the whole word was handled above.
    stopped_ = true;
    show(code);
    return 0;
  }
  // Any other code belongs to the command's own options and goes to its loop.
  if (code != '?' && code != ':')
    return code;

  fail(refusal(code));
  return 0;
}

// Turns a refusal of getopt_long into a message. Since opterr is 0 the library prints nothing, and
// the cause has to be worked out from the code, optopt and the word just passed.
std::string OptionReader::refusal(int code) const {
  // getopt_long has stepped past the option it refused, unless it was a
  // short option inside a group such as -hx.
  const std::string_view arg = ::optind >= 1 && ::optind <= argc_ ? argv_[::optind - 1] : "";
  if (!arg.starts_with("--")) {
    if (code == ':')
      return "option '" + name_of(::optopt) + "' needs a value";
    return std::string("unknown option '-") + static_cast<char>(::optopt) + "'";
  }
  // Cuts off a value given with "=", so "--progam=81047" is reported as "--progam".
  const std::string name(arg.substr(0, arg.find('=')));
  if (code == ':')
    return "option '" + name + "' needs a value";
  // For a long option, getopt_long sets optopt to the option's value when it was given an unwanted
  // argument, and to 0 when the name is unknown or ambiguous.
  if (::optopt != 0)
    return "option '" + name + "' takes no value";
  std::string candidates;
  int matches = 0;
  for (const option *o = long_options_; o->name != nullptr; ++o) {
    // Applies the prefix test by which getopt_long accepts abbreviations; substr(2) drops the
    // dashes, which the table's names lack.
    if (std::string_view(o->name).starts_with(std::string_view(name).substr(2)))
      candidates += (matches++ == 0 ? "--" : ", --") + std::string(o->name);
  }
  if (matches > 1)
    return "option '" + name + "' is ambiguous: " + candidates;
  return "unknown option '" + name + "'";
}

// To be called after all output: it flushes both streams and replaces the given status if either
// failed, so that lost output does not end as success.
int finish_console(int status) {
  errno = 0;
  // The flush finds a failure in what is still buffered; ferror finds one from an earlier write,
  // which a successful flush would hide.
  const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  // Saved before the flush of stderr can change errno. It stays 0 when the failure came earlier,
  // and EIO then supplies the message.
  const int out_errno = errno;
  errno = 0;
  const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  if (!out_failed && !err_failed)
    return status;
  if (out_failed) {
    std::fprintf(stderr, "vora: cannot write to standard output: %s\n",
                 std::strerror(out_errno != 0 ? out_errno : EIO));
  } else {
    std::fprintf(stdout, "vora: cannot write to standard error\n");
    std::fflush(stdout);
  }
  return kConsoleStatus;
}

namespace {

// bytes as a JSON string: each byte the Unicode character of the same
// number, so that every byte survives.
void append_json_string(std::string &out, std::string_view bytes) {
  out += '"';
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      // Holds a backslash, "u", four digits and the closing null byte, 7 in all.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c < 0x80) {
      out += ch;
    } else {
      // Two UTF-8 bytes cover 0x80 to 0xFF. For 0xE9 the first is 0xC0 | 3 = 0xC3 and the second
      // 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out += '"';
}

} // namespace

// Puts the document together by hand, with the three texts passing through append_json_string and
// the status as a bare number. An empty file name becomes null, not an empty string.
std::string json_error_document(std::string_view command, std::string_view file,
                                std::string_view error, int status) {
  std::string out = "{\"schema\":\"vora-error/1\",\"command\":";
  append_json_string(out, command);
  out += ",\"file\":";
  if (file.empty())
    out += "null";
  else
    append_json_string(out, file);
  out += ",\"error\":";
  append_json_string(out, error);
  out += ",\"status\":" + std::to_string(status) + "}\n";
  return out;
}

std::string shown_bytes(std::string_view bytes) {
  std::string s;
  vora::append_escaped(s, bytes, vora::HexDigits::lower);
  return s;
}

// Picks the simplest of three forms: the bare word, single quotes, or $'...' for a word with bytes
// outside printable ASCII. An empty word skips the first and becomes '', so that it still counts
// as an argument.
std::string shell_word(std::string_view word) {
  const auto plain = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("-_./,:+=@%", c) != nullptr);
  };
  const auto printable = [](unsigned char c) { return c >= 0x20 && c < 0x7f; };
  if (!word.empty() && std::all_of(word.begin(), word.end(), plain))
    return std::string(word);
  if (std::all_of(word.begin(), word.end(), printable)) {
    std::string quoted = "'";
    for (const char c : word)
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "$'";
  for (const char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\'' || c == '\\') {
      quoted += '\\';
      quoted += ch;
    } else if (printable(c)) {
      quoted += ch;
    } else {
      // Both digits are written even for small values: a newline becomes \x0a.
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    }
  }
  return quoted + "'";
}

std::string shell_command(const std::vector<std::string> &words) {
  std::string out;
  for (const std::string &w : words)
    out += (out.empty() ? "" : " ") + shell_word(w);
  return out;
}

std::string with_commas(unsigned long long n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (size_t k = 0; k < digits.size(); ++k) {
    // A comma goes in wherever the digits left are a multiple of three. With 1234567 that is at k
    // = 1 (6 left) and k = 4 (3 left), giving 1,234,567; k > 0 keeps 123456 from starting with a
    // comma.
    if (k > 0 && (digits.size() - k) % 3 == 0)
      text.push_back(',');
    text.push_back(digits[k]);
  }
  return text;
}

} // namespace vora_cli
