// batch_files.cpp - the country list, the run stamps, the directories
// and lock of `vora batch`, and the copy of a return in its working
// directory.  See batch_files.h and work_dirs.h.
#include "batch_files.h"

#include "safe_file.h"
#include "vora/platform.h"
#include "work_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

namespace vora_batch {

namespace {

// Blanks go first and then one pair of quotes, so blanks inside the quotes stay: "1001" with
// blanks around it gives 1001. A carriage return is dropped only at the end, which lets lists with
// CR LF line ends through.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return text;
}

// Only a is folded, so b must already be in lower case. The folding covers A to Z and does not
// depend on the locale.
bool same_words(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t k = 0; k < a.size(); ++k) {
    const char x = a[k] >= 'A' && a[k] <= 'Z' ? static_cast<char>(a[k] - 'A' + 'a') : a[k];
    if (x != b[k])
      return false;
  }
  return true;
}

// Digits only: an empty text, a sign, a blank or an upper-case hexadecimal letter gives nullopt.
// stamp_text writes lower case to match.
std::optional<uint64_t> read_unsigned(std::string_view text, int base) {
  if (text.empty())
    return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    if (digit < 0)
      return std::nullopt;
    // In base 16, "1f" gives 1 and then 1 * 16 + 15 = 31.
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

} // namespace

std::optional<unsigned> read_country(std::string_view text) {
  // The order fixes the numbers: the country is the index plus 1, so "wales" at index 2 gives 3.
  // The names must be in lower case for same_words.
  static constexpr std::string_view kNames[] = {"england", "scotland", "wales", "northern ireland"};
  text = trim(text);
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '4')
    return static_cast<unsigned>(text[0] - '0');
  for (unsigned k = 0; k < 4; ++k) {
    if (same_words(text, kNames[k]))
      return k + 1;
  }
  return std::nullopt;
}

bool parse_country_list(std::string_view text, CountryList &out, std::string &problem) {
  // Blank lines are counted too, so the number in a message is the one that an editor shows.
  size_t line = 0;
  bool seen = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view row = text.substr(0, end);
    // A last line without a line feed leaves nothing over and ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line;
    if (trim(row).empty())
      continue;
    // The split is at the first comma. The whole rest goes to read_country, so a third column, as
    // in "1001,1,x", makes the country unreadable.
    const size_t comma = row.find(',');
    const std::string_view institution = trim(row.substr(0, comma));
    const std::optional<unsigned> country =
        comma == std::string_view::npos ? std::nullopt : read_country(row.substr(comma + 1));
    // The first line is the first that is not blank. It passes as a heading only when its country
    // cannot be read; "1001,1" there is taken as an entry.
    const bool first = !seen;
    seen = true;
    if (!country && first)
      continue; // a heading
    if (!country || institution.empty()) {
      problem = "line " + std::to_string(line) +
                ": not \"institution,country\" with a country 1 to 4 or its name";
      return false;
    }
    // A later line for the same institution replaces the earlier one. When a bad line follows, the
    // entries stored so far remain in out.
    out[std::string(institution)] = *country;
  }
  return true;
}

namespace {

std::string hex_word(uint64_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int k = 0; k < 16; ++k)
    text[static_cast<size_t>(k)] = kHex[(value >> (60 - 4 * k)) & 15];
  return text;
}

// A value of the stamp stays on its line: a line feed or CR in it (a name
// that holds one) is written as \x0a or \x0d, as the shown bytes are.
std::string one_line(std::string_view value) {
  std::string text;
  for (const char c : value) {
    if (c == '\n')
      text += "\\x0a";
    else if (c == '\r')
      text += "\\x0d";
    else
      text += c;
  }
  return text;
}

// The keys every stamp holds once.
constexpr std::string_view kStampKeys[] = {"source",   "data_file", "size", "mtime_ns",
                                           "checksum", "command",   "run"};

} // namespace

std::string stamp_text(const RunStamp &s) {
  std::string text = "source=" + one_line(s.source) + "\ndata_file=" + one_line(s.data_file) +
                     "\nsize=" + std::to_string(s.size) +
                     "\nmtime_ns=" + std::to_string(s.mtime_ns) +
                     "\nchecksum=" + hex_word(s.checksum) + "\ncommand=" + one_line(s.command) +
                     "\nrun=" + one_line(s.run) + "\n";
  for (const auto &[name, word] : s.inputs)
    text += "input:" + one_line(name) + "=" + one_line(word) + "\n";
  for (const auto &[name, word] : s.look)
    text += "look:" + one_line(name) + "=" + one_line(word) + "\n";
  return text;
}

bool parse_stamp(std::string_view text, RunStamp &out) {
  out = RunStamp{};
  unsigned found = 0; // a bit for each key that must be there once
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view row = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t eq = row.find('=');
    if (eq == std::string_view::npos)
      return false;
    const std::string_view key = row.substr(0, eq), value = row.substr(eq + 1);
    if (key.starts_with("input:") || key.starts_with("look:")) {
      const bool input = key.starts_with("input:");
      auto &into = input ? out.inputs : out.look;
      if (!into.emplace(std::string(key.substr(input ? 6 : 5)), std::string(value)).second)
        return false;
      continue;
    }
    const auto at = std::find(std::begin(kStampKeys), std::end(kStampKeys), key);
    if (at == std::end(kStampKeys))
      return false;
    const unsigned bit = 1u << (at - std::begin(kStampKeys));
    if ((found & bit) != 0)
      return false;
    found |= bit;
    if (key == "source") {
      out.source = std::string(value);
    } else if (key == "data_file") {
      out.data_file = std::string(value);
    } else if (key == "command") {
      out.command = std::string(value);
    } else if (key == "run") {
      out.run = std::string(value);
    } else {
      const std::optional<uint64_t> n = read_unsigned(value, key == "checksum" ? 16 : 10);
      if (!n)
        return false;
      if (key == "size")
        out.size = *n;
      else if (key == "mtime_ns")
        out.mtime_ns = static_cast<int64_t>(*n);
      else
        out.checksum = *n;
    }
  }
  return found == (1u << std::size(kStampKeys)) - 1;
}

bool same_run(const RunStamp &last, const RunStamp &now) {
  return last.source == now.source && last.data_file == now.data_file && last.size == now.size &&
         last.checksum == now.checksum && last.command == now.command &&
         last.inputs == now.inputs && last.run == now.run;
}

bool file_facts(const std::string &path, uint64_t &size, int64_t &mtime_ns) {
  const vora::platform::FileInfo info = vora::platform::file_info(path.c_str());
  if (info.kind != vora::platform::FileKind::regular)
    return false;
  size = info.size;
  mtime_ns = info.mtime_ns;
  return true;
}

namespace {

// One step on a word of eight bytes, with a rotation so that every bit
// reaches the low ones.
uint64_t word_step(uint64_t h, const unsigned char *bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  h = (h ^ word) * 0x100000001b3ULL;
  return (h << 23) | (h >> 41);
}

} // namespace

void ChecksumStream::add(const void *bytes, size_t n) {
  const auto *p = static_cast<const unsigned char *>(bytes);
  if (pending_n_ > 0) {
    // The word not yet whole first.
    const size_t take = std::min(n, sizeof pending_ - pending_n_);
    std::memcpy(pending_ + pending_n_, p, take);
    pending_n_ += take;
    p += take;
    n -= take;
    if (pending_n_ < sizeof pending_)
      return; // every byte went into it
    h_ = word_step(h_, pending_);
    pending_n_ = 0;
  }
  for (; n >= 8; p += 8, n -= 8)
    h_ = word_step(h_, p);
  std::memcpy(pending_, p, n);
  pending_n_ = n;
}

uint64_t ChecksumStream::value() const {
  uint64_t h = h_;
  for (size_t k = 0; k < pending_n_; ++k)
    h = (h ^ pending_[k]) * 0x100000001b3ULL;
  return h;
}

namespace {

// The checksum of what is left to read at fd.
bool descriptor_checksum(int fd, uint64_t &checksum) {
  ChecksumStream sum;
  static thread_local unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    sum.add(buffer, static_cast<size_t>(n));
  }
  checksum = sum.value();
  return true;
}

} // namespace

bool file_checksum(const std::string &path, uint64_t &checksum) {
  // A FIFO is not waited on, and only a regular file is read.
  const int fd = vora::platform::open_read(path.c_str());
  if (fd < 0)
    return false;
  const bool read = descriptor_checksum(fd, checksum);
  ::close(fd);
  return read;
}

std::string checksum_word(const std::string &path) {
  uint64_t checksum = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return "absent";
  if (!S_ISREG(st.st_mode) || !file_checksum(path, checksum))
    return "unreadable";
  return hex_word(checksum);
}

bool unchanged_since(const RunStamp &last, const std::string &path, RunStamp &now) {
  if (!file_facts(path, now.size, now.mtime_ns) || !file_checksum(path, now.checksum))
    return false;
  return now.size == last.size && now.checksum == last.checksum;
}

int open_own_directory(const std::string &path, std::string &problem) {
  if (!vora::platform::make_directory(path.c_str()) && errno != EEXIST) {
    problem = "cannot make the directory " + path + ": " + std::strerror(errno);
    return -1;
  }
  const int fd = vora::platform::open_directory(path.c_str());
  if (fd >= 0)
    return fd;
  const int error = errno;
  if (vora::platform::file_info(path.c_str(), false).kind == vora::platform::FileKind::link)
    problem = path + " is a symbolic link, not a directory of the batch: it is not followed";
  else if (error == ENOTDIR)
    problem = path + " exists and is not a directory";
  else
    problem = path + ": " + std::strerror(error);
  return -1;
}

WorkLock::~WorkLock() {
  if (fd_ < 0)
    return;
  vora::platform::remove_in_directory(fd_, std::string(kHolderName).c_str());
  vora::platform::close_locked(fd_); // ends the lock
}

bool WorkLock::take(int fd, const std::string &work,
                    const std::function<void(const std::string &)> &waiting,
                    const std::function<bool()> &give_up, std::string &problem) {
  // The lock is on the directory itself, so that it leaves no file behind
  // and no link can be planted in its place.
  const int own = vora::platform::duplicate(fd);
  if (own < 0) {
    problem = work + ": " + std::strerror(errno);
    return false;
  }
  const std::string holder(kHolderName);
  bool said = false;
  for (vora::platform::Lock lock;
       (lock = vora::platform::try_lock(own)) != vora::platform::Lock::taken;) {
    if (lock == vora::platform::Lock::none) {
      problem = work + ": cannot be locked: " + std::strerror(errno);
      ::close(own);
      return false;
    }
    if (give_up()) {
      problem = work + ": stopped while waiting for the batch that holds it";
      ::close(own);
      return false;
    }
    if (!said) {
      said = true;
      std::string who = "another batch";
      const int h = vora::platform::open_in_directory(own, holder.c_str(), false);
      if (h >= 0) {
        char text[256];
        const auto n = ::read(h, text, sizeof text - 1);
        ::close(h);
        if (n > 0) {
          std::string_view line(text, static_cast<size_t>(n));
          line = line.substr(0, line.find('\n'));
          who.clear();
          for (const char c : line)
            who += c >= 32 && c < 127 ? c : '?';
        }
      }
      waiting(work + " is in use by " + who + ": waiting for it to end");
    }
    vora::platform::sleep_ms(50);
  }
  // Who holds it now, for a batch that comes while this one runs.
  const int h = vora::platform::open_in_directory(own, holder.c_str(), true);
  if (h >= 0) {
    char text[128];
    const std::time_t now = std::time(nullptr);
    char when[32] = "";
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    const int n = std::snprintf(text, sizeof text, "the batch of process %ld, started %s\n",
                                vora::platform::process_id(), when);
    [[maybe_unused]] const auto w = ::write(h, text, static_cast<size_t>(n));
    ::close(h);
  }
  fd_ = own;
  return true;
}

namespace {

// Reads in to its end beside the file at target, summing its bytes into
// sum; true when target holds just those bytes and is a regular file of
// this one name (no link to it, no other name for it), which may then stay
// as it is.  False as soon as it differs; read_failed when in could not be
// read.
bool copy_in_place(std::FILE *in, const std::string &target, ChecksumStream &sum,
                   bool &read_failed) {
  const vora::platform::FileInfo named = vora::platform::file_info(target.c_str(), false);
  if (named.kind != vora::platform::FileKind::regular)
    return false;
  std::FILE *old = std::fopen(target.c_str(), "rb");
  if (old == nullptr)
    return false;
  struct stat st {};
  bool same = ::fstat(::fileno(old), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
              static_cast<uint64_t>(st.st_dev) == named.device &&
              static_cast<uint64_t>(st.st_ino) == named.inode &&
              static_cast<uint64_t>(st.st_size) == named.size;
  static thread_local char mine[1 << 16], kept[1 << 16];
  while (same) {
    const size_t n = std::fread(mine, 1, sizeof mine, in);
    if (n == 0)
      break;
    sum.add(mine, n);
    same = std::fread(kept, 1, n, old) == n && std::memcmp(mine, kept, n) == 0;
  }
  read_failed = std::ferror(in) != 0;
  same = same && !read_failed && std::fgetc(old) == EOF && std::ferror(old) == 0;
  std::fclose(old);
  return same;
}

// Whether the file at target is a regular file of this one name that
// holds size bytes whose checksum is known: those the caller read of the
// return, so the return need not be read again.
bool holds_known_bytes(const std::string &target, uint64_t size, uint64_t known) {
  const vora::platform::FileInfo named = vora::platform::file_info(target.c_str(), false);
  if (named.kind != vora::platform::FileKind::regular || named.size != size)
    return false;
  const int fd = vora::platform::open_read(target.c_str());
  if (fd < 0)
    return false;
  struct stat st {};
  const bool same_file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                         static_cast<uint64_t>(st.st_dev) == named.device &&
                         static_cast<uint64_t>(st.st_ino) == named.inode &&
                         static_cast<uint64_t>(st.st_size) == size;
  uint64_t kept = 0;
  const bool same = same_file && descriptor_checksum(fd, kept) && kept == known;
  ::close(fd);
  return same;
}

} // namespace

bool place_return(const std::string &input, const std::string &directory,
                  const std::string &data_name, std::string &problem, uint64_t *checksum,
                  const uint64_t *known) {
  const std::string target = directory + "/" + data_name;
  if (!vora_cli::is_regular_input(input, problem))
    return false;
  std::FILE *in = std::fopen(input.c_str(), "rb");
  if (in == nullptr) {
    problem = input + ": " + std::strerror(errno);
    return false;
  }
  // A copy that holds the bytes the caller summed stays, and the return is
  // not read again.
  if (struct stat st{}; known != nullptr && ::fstat(::fileno(in), &st) == 0 &&
                        holds_known_bytes(target, static_cast<uint64_t>(st.st_size), *known)) {
    std::fclose(in);
    if (checksum != nullptr)
      *checksum = *known;
    return true;
  }
  // A copy of the same bytes placed by an earlier batch stays: the return
  // is read once, beside it, and nothing is written.
  ChecksumStream sum;
  bool read_failed = false;
  if (copy_in_place(in, target, sum, read_failed) || read_failed) {
    std::fclose(in);
    if (read_failed) {
      problem = input + ": cannot be read";
      return false;
    }
    if (checksum != nullptr)
      *checksum = sum.value();
    return true;
  }
  std::rewind(in);
  sum = ChecksumStream();
  vora_cli::SafeFile out;
  if (!out.open(target, problem)) {
    std::fclose(in);
    return false;
  }
  static thread_local char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    sum.add(buffer, n);
    if (std::fwrite(buffer, 1, n, out.stream()) != n)
      break;
  }
  read_failed = std::ferror(in) != 0;
  std::fclose(in);
  if (read_failed) {
    problem = input + ": cannot be read";
    return false;
  }
  if (checksum != nullptr)
    *checksum = sum.value();
  return out.commit(problem);
}

} // namespace vora_batch
