// batch_files.cpp - the country list and the run stamps of `vora batch`.
// See batch_files.h.
#include "batch_files.h"

#include "vora/platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vora_batch {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return text;
}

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
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

} // namespace

std::optional<unsigned> read_country(std::string_view text) {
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
  size_t line = 0;
  bool seen = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view row = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line;
    if (trim(row).empty())
      continue;
    const size_t comma = row.find(',');
    const std::string_view institution = trim(row.substr(0, comma));
    const std::optional<unsigned> country =
        comma == std::string_view::npos ? std::nullopt : read_country(row.substr(comma + 1));
    const bool first = !seen;
    seen = true;
    if (!country && first)
      continue; // a heading
    if (!country || institution.empty()) {
      problem = "line " + std::to_string(line) +
                ": not \"institution,country\" with a country 1 to 4 or its name";
      return false;
    }
    out[std::string(institution)] = *country;
  }
  return true;
}

std::string stamp_text(const RunStamp &s) {
  char checksum[17];
  static constexpr char kHex[] = "0123456789abcdef";
  for (int k = 0; k < 16; ++k)
    checksum[k] = kHex[(s.checksum >> (60 - 4 * k)) & 15];
  checksum[16] = '\0';
  return "source=" + s.source + "\nsize=" + std::to_string(s.size) +
         "\nmtime_ns=" + std::to_string(s.mtime_ns) + "\nchecksum=" + checksum +
         "\ncommand=" + s.command + "\n";
}

bool parse_stamp(std::string_view text, RunStamp &out) {
  int found = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view row = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t eq = row.find('=');
    if (eq == std::string_view::npos)
      return false;
    const std::string_view key = row.substr(0, eq), value = row.substr(eq + 1);
    if (key == "source") {
      out.source = std::string(value);
    } else if (key == "command") {
      out.command = std::string(value);
    } else if (key == "size" || key == "mtime_ns" || key == "checksum") {
      const std::optional<uint64_t> n = read_unsigned(value, key == "checksum" ? 16 : 10);
      if (!n)
        return false;
      if (key == "size")
        out.size = *n;
      else if (key == "mtime_ns")
        out.mtime_ns = static_cast<int64_t>(*n);
      else
        out.checksum = *n;
    } else {
      return false;
    }
    ++found;
  }
  return found == 5;
}

bool file_facts(const std::string &path, uint64_t &size, int64_t &mtime_ns) {
  const vora::platform::FileInfo info = vora::platform::file_info(path.c_str());
  if (info.kind != vora::platform::FileKind::regular)
    return false;
  size = info.size;
  mtime_ns = info.mtime_ns;
  return true;
}

bool file_checksum(const std::string &path, uint64_t &checksum) {
  const int fd = vora::platform::open_read(path.c_str());
  if (fd < 0)
    return false;
  uint64_t h = 0xcbf29ce484222325ULL;
  static thread_local unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0)
      break;
    // Eight bytes a step, then the bytes left: the FNV-1a step on 64-bit
    // words, with a rotation so that every bit reaches the low ones.
    ssize_t k = 0;
    for (; k + 8 <= n; k += 8) {
      uint64_t word;
      std::memcpy(&word, buffer + k, sizeof word);
      h = (h ^ word) * 0x100000001b3ULL;
      h = (h << 23) | (h >> 41);
    }
    for (; k < n; ++k)
      h = (h ^ buffer[k]) * 0x100000001b3ULL;
  }
  ::close(fd);
  checksum = h;
  return true;
}

bool unchanged_since(const RunStamp &last, const std::string &path, RunStamp &now) {
  if (!file_facts(path, now.size, now.mtime_ns))
    return false;
  if (now.size == last.size && now.mtime_ns == last.mtime_ns) {
    now.checksum = last.checksum;
    return true;
  }
  if (!file_checksum(path, now.checksum))
    return false;
  return now.size == last.size && now.checksum == last.checksum;
}

} // namespace vora_batch
