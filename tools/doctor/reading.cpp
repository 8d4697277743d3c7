// reading.cpp - the block reader, the column domains, the values a
// spreadsheet writes and their repairs, the bytes outside ASCII, the
// dialect of a file's head and the split of a line into its fields.
#include "reading.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "code_lists.h"
#include "safe_file.h"
#include "vora/dates.h"
#include "vora/fields.h"
#include "vora/line_scanner.h"
#include "vora/reader.h"
#include "vora/reference.h"
#include "vora/split.h"

namespace vora_doctor {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- lines

namespace {
constexpr size_t kBlock = size_t{1} << 20; // bytes read at once
} // namespace

LineReader::~LineReader() {
  // file_ stays null when open refused the path before fopen or when fopen failed, and fclose must
  // not be given a null stream.
  if (file_ != nullptr)
    std::fclose(file_);
}

bool LineReader::open(const std::string &path, std::string &problem) {
  std::string why;
  if (!vora_cli::is_regular_input(path, why)) {
    const bool missing = ::access(path.c_str(), F_OK) != 0;
    problem = "cannot read " + (missing ? path : path + ": not a regular file");
    return false;
  }
  file_ = std::fopen(path.c_str(), "rb");
  struct stat st {};
  if (file_ == nullptr || ::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "cannot read " + path;
    return false;
  }
  path_ = path;
  size_ = static_cast<uint64_t>(st.st_size);
  // Left unset: only the bytes read into it are ever looked at.
  if (buf_ == nullptr) {
    buf_size_ = kLongestLine + kBlock + 1;
    buf_.reset(new char[buf_size_]);
  }
  find_encoding();
  return true;
}

const char *encoding_name(Encoding e) {
  return e == Encoding::utf16le ? "UTF-16 LE" : e == Encoding::utf16be ? "UTF-16 BE" : "";
}

// UTF-16 by its byte-order mark, else by the zero bytes of ASCII text in
// it: most of the first bytes at even places zero (big-endian) or at odd
// places (little-endian), and none of the other.
void LineReader::find_encoding() {
  unsigned char head[4096];
  const size_t got = std::fread(head, 1, sizeof head, file_);
  std::rewind(file_);
  if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
    encoding_ = head[0] == 0xFF ? Encoding::utf16le : Encoding::utf16be;
    encoding_bom_ = true;
  } else if (got >= 16) {
    size_t zero[2] = {0, 0};
    for (size_t k = 0; k + 1 < got; ++k)
      zero[k % 2] += head[k] == 0;
    const size_t pairs = got / 2;
    if (zero[1] * 10 >= pairs * 9 && zero[0] == 0)
      encoding_ = Encoding::utf16le;
    else if (zero[0] * 10 >= pairs * 9 && zero[1] == 0)
      encoding_ = Encoding::utf16be;
  }
  if (encoding_ != Encoding::bytes)
    raw_.resize(kBlock);
}

bool LineReader::rewind() {
  std::rewind(file_);
  pos_ = end_ = 0;
  cr_known_ = false;
  eof_ = false;
  line_ = 0;
  raw_end_ = 0;
  high_ = 0;
  decoded_pos_ = decoded_end_ = 0;
  return true;
}

namespace {

// Appends code point cp to out as UTF-8; the bytes written.
size_t put_utf8(char *out, uint32_t cp) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

} // namespace

// Reads UTF-16 from the file and writes it to out as UTF-8, at most room
// bytes; 0 at the end of the file.  A surrogate without its pair is
// U+FFFD; the byte-order mark at the start is dropped.
size_t LineReader::read_utf16(char *out, size_t room) {
  // Each unit takes at most three bytes of UTF-8 (a pair four).
  const size_t want = std::min(raw_.size() - raw_end_, (room / 3) * 2);
  const size_t got = std::fread(raw_.data() + raw_end_, 1, want, file_);
  const bool first = std::ftell(file_) == static_cast<long>(got + raw_end_) && line_ == 0;
  raw_end_ += got;
  if (raw_end_ < 2) {
    if (got == 0 && raw_end_ == 1) {
      raw_end_ = 0; // an odd byte at the end
      return put_utf8(out, 0xFFFD);
    }
    return 0;
  }
  const bool le = encoding_ == Encoding::utf16le;
  const unsigned char *raw = reinterpret_cast<const unsigned char *>(raw_.data());
  const size_t low = le ? 0 : 1, high = 1 - low; // the places of the two bytes of a unit
  size_t n = 0, k = 0;
  if (first && raw_end_ >= 2 && raw[high] == 0xFE && raw[low] == 0xFF)
    k = 2; // the byte-order mark
  for (; k + 1 < raw_end_; k += 2) {
    if constexpr (std::endian::native == std::endian::little) {
      // ASCII, the most of any return, eight units at a time: each unit's
      // high byte zero and its low byte below 0x80.
      const uint64_t outside = le ? 0xFF80FF80FF80FF80 : 0x80FF80FF80FF80FF;
      while (high_ == 0 && k + 16 <= raw_end_) {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, raw + k, 8);
        std::memcpy(&b, raw + k + 8, 8);
        if (((a | b) & outside) != 0)
          break;
        for (size_t j = 0; j < 8; ++j)
          out[n + j] = static_cast<char>(raw[k + 2 * j + low]);
        n += 8;
        k += 16;
      }
      if (k + 1 >= raw_end_)
        break;
    }
    // ASCII, a byte at a time.
    if (raw[k + high] == 0 && raw[k + low] < 0x80 && high_ == 0) {
      out[n++] = static_cast<char>(raw[k + low]);
      continue;
    }
    const uint32_t unit = (uint32_t{raw[k + high]} << 8) | raw[k + low];
    if (high_ != 0) {
      const uint32_t high = high_;
      high_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        n += put_utf8(out + n, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      n += put_utf8(out + n, 0xFFFD);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF)
      high_ = unit;
    else
      n += put_utf8(out + n, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  if (k < raw_end_)
    raw_[0] = raw_[k];
  raw_end_ -= k;
  if (n == 0 && got == 0 && high_ != 0) {
    high_ = 0;
    n = put_utf8(out, 0xFFFD);
  }
  return n;
}

// Moves the unread bytes to the front and reads more after them.
bool LineReader::fill() {
  if (eof_)
    return false;
  cr_known_ = false;
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  const size_t room = buf_size_ - 1 - end_;
  size_t got = 0;
  if (encoding_ == Encoding::bytes) {
    got = std::fread(buf_.get() + end_, 1, std::min(room, kBlock), file_);
  } else {
    // A block whose units all vanish (the mark alone) reads the next.
    do
      got = read_utf16(buf_.get() + end_, std::min(room, kBlock));
    while (got == 0 && !std::feof(file_) && !std::ferror(file_));
  }
  if (got == 0) {
    eof_ = true;
    if (std::ferror(file_))
      problem_ = "cannot read " + path_;
    return false;
  }
  end_ += got;
  if (bar_ != nullptr)
    bar_->update(bar_base_ + static_cast<uint64_t>(std::max(std::ftell(file_), 0L)), line_);
  return true;
}

size_t LineReader::read_bytes(char *out, size_t room) {
  size_t got = 0;
  if (encoding_ == Encoding::bytes) {
    got = std::fread(out, 1, room, file_);
  } else {
    // Decoded a block at a time, and handed out as asked.
    if (decoded_.empty())
      decoded_.resize(kBlock);
    while (got < room) {
      if (decoded_pos_ == decoded_end_) {
        decoded_pos_ = 0;
        decoded_end_ = read_utf16(decoded_.data(), decoded_.size());
        if (decoded_end_ == 0 && (std::feof(file_) || std::ferror(file_)))
          break;
      }
      const size_t n = std::min(room - got, decoded_end_ - decoded_pos_);
      std::memcpy(out + got, decoded_.data() + decoded_pos_, n);
      decoded_pos_ += n;
      got += n;
    }
  }
  if (std::ferror(file_))
    problem_ = "cannot read " + path_;
  if (bar_ != nullptr) {
    // The lines are counted only for a bar that may be drawn.
    for (const char *p = out; bar_->active() && p < out + got; ++line_) {
      p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(out + got - p)));
      if (p == nullptr)
        break;
      ++p;
    }
    bar_->update(bar_base_ + static_cast<uint64_t>(std::max(std::ftell(file_), 0L)), line_);
  }
  return got;
}

bool LineReader::next(std::string_view &text, LineEnd &end) {
  for (;;) {
    const char *base = buf_.get();
    const char *p = base + pos_;
    const size_t avail = end_ - pos_;
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', avail));
    const size_t span = lf != nullptr ? static_cast<size_t>(lf - p) : avail;
    // The first CR at or after pos_ is looked for once for all the lines
    // before it: a file of LF lines has none, and is searched once a block.
    if (!cr_known_ || cr_at_ < pos_) {
      const char *next_cr = static_cast<const char *>(std::memchr(p, '\r', avail));
      cr_at_ = next_cr != nullptr ? static_cast<size_t>(next_cr - base) : end_;
      cr_known_ = true;
    }
    const char *cr = cr_at_ < pos_ + span ? base + cr_at_ : nullptr;
    if (cr != nullptr && (cr + 1 < base + end_ || eof_)) {
      const size_t length = static_cast<size_t>(cr - p);
      const bool pair = cr + 1 < base + end_ && cr[1] == '\n';
      if (length > kLongestLine)
        break;
      text = std::string_view(p, length);
      end = pair ? LineEnd::crlf : LineEnd::cr;
      pos_ += length + (pair ? 2 : 1);
      ++line_;
      return true;
    }
    if (cr == nullptr && lf != nullptr) {
      if (span > kLongestLine)
        break;
      text = std::string_view(p, span);
      end = LineEnd::lf;
      pos_ += span + 1;
      ++line_;
      return true;
    }
    if (avail > kLongestLine)
      break;
    if (!fill()) {
      if (failed() || pos_ == end_)
        return false;
      if (cr != nullptr)
        continue; // a CR that ends the file ends its line

      text = std::string_view(buf_.get() + pos_, end_ - pos_);
      end = LineEnd::none;
      pos_ = end_;
      ++line_;
      return true;
    }
  }
  problem_ = path_ + ": line " + std::to_string(line_ + 1) + " is longer than " +
             with_commas(kLongestLine) + " bytes: this is not a return";
  return false;
}

// ---------------------------------------------------------------- domains

namespace {

// Reads the second column of each line of a reference file into lists,
// by the first column's field name (or all into one list when into_one),
// as the programs read the file.
bool read_reference_file(const std::string &path, RecordDomains &d, vora::ValidEntryList *lists,
                         vora::ValidEntryList *into_one) {
  return vora_cli::read_list_file(path, [&](std::string_view name, std::string_view code) {
    const std::string text(code);
    if (into_one != nullptr) {
      vora::add_valid_entry(*into_one, text.c_str());
      return;
    }
    for (int i = 0; i < d.count; ++i) {
      if (name == d.field[i].name) {
        vora::add_valid_entry(lists[i], text.c_str());
        break;
      }
    }
  });
}

// The first of dirs that holds name, as a path, or "".
std::string first_holding(std::initializer_list<std::string> dirs, const std::string &name) {
  for (const std::string &dir : dirs) {
    // An empty directory joined to a name gives a path relative to the current directory, which
    // would find a file nobody pointed to.
    if (dir.empty())
      continue;
    // With an error code the test returns false for a missing or unreadable path instead of
    // throwing, and the search goes on to the next directory.
    std::error_code ec;
    const fs::path p = fs::path(dir) / name;
    if (fs::is_regular_file(p, ec))
      return p.string();
  }
  return {};
}

// The bytes of a small file, for the key of the lists it holds.
bool read_whole(const std::string &path, std::string &bytes) {
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (in == nullptr)
    return false;
  char buffer[8192];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
    bytes.append(buffer, n);
  const bool ok = std::ferror(in) == 0;
  std::fclose(in);
  return ok;
}

// A record's domains with the lists they point to; kept for the process,
// as the engine keeps every list it loads.
struct LoadedDomains {
  // Each Domain's list pointer refers to a member of this same object, so the object must stay
  // where it was built. The map therefore holds it through a unique_ptr.
  RecordDomains domains;
  vora::ValidEntryList lists[kMaxFields];
  vora::ValidEntryList subjects;
};

} // namespace

const RecordDomains &record_domains(const vora_cli::KitRecord &record, const std::string &dir,
                                    const std::string &fallback_dir) {
  // Never destroyed: the lists stay reachable until the process ends, as
  // the engine's own lists do.
  static auto &loaded = *new std::map<std::string, std::unique_ptr<LoadedDomains>>;
  // Inspections may run in several threads at once; a record's domains are
  // loaded once, under the lock, and never change after.
  static std::mutex loading;
  const vora::RecordSet &set = record.rule_set();
  const std::string code(record.code);
  const std::string here = dir.empty() ? std::string(".") : dir;
  const std::string va = first_holding({here, fallback_dir}, code + "va.csv");
  const std::string subjects = first_holding({here, here + "/..", fallback_dir}, "veldcode.csv");
  // Kept by what the lists hold, not where they lie: many working
  // directories with copies of the same kit share one set of lists.
  std::string key = code;
  for (const std::string &path : {va, subjects}) {
    std::string bytes;
    key += '\0';
    key += path.empty() || !read_whole(path, bytes) ? "\n" + path : bytes;
  }
  const std::lock_guard<std::mutex> lock(loading);
  auto [at, added] = loaded.try_emplace(key);
  if (!added)
    return at->second->domains;
  at->second = std::make_unique<LoadedDomains>();
  LoadedDomains &l = *at->second;
  RecordDomains &d = l.domains;
  d.record = &record;
  d.count = std::min(set.profile->field_count, kMaxFields);
  d.record_length = set.profile->record_length;
  for (int i = 0; i < d.count; ++i) {
    d.field[i].name = set.layout[i].name;
    d.field[i].width = set.layout[i].width;
  }
  if (!va.empty())
    read_reference_file(va, d, l.lists, nullptr);
  if (!subjects.empty())
    read_reference_file(subjects, d, nullptr, &l.subjects);
  if (l.subjects.count > 0)
    vora::finish_list(l.subjects);
  for (int i = 0; i < d.count; ++i) {
    Domain &f = d.field[i];
    if (l.lists[i].count > 0 && vora::finish_list(l.lists[i])) {
      f.form = Form::code;
      f.list = &l.lists[i];
    }
    if (vora_cli::is_subject_field(record, f.name) && l.subjects.count > 0) {
      f.form = Form::code;
      f.list = &l.subjects;
    }
    f.key = f.name == record.institution_field;
    for (const std::string_view k : record.key_fields)
      f.key = f.key || f.name == k;
    if (const Form form = vora_cli::field_form(record, f.name); form != Form::free) {
      f.form = form;
      if (const std::string_view nb = vora_cli::not_before(record, f.name); !nb.empty())
        f.not_before = vora_cli::field_index(record, nb);
      vora_cli::date_bounds(record, f.name, f.first_date, f.last_date);
    }
  }
  return d;
}

namespace {

bool all_digits(std::string_view v) {
  // Empty text is not a number. slash_date relies on this to refuse "1//2024".
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

unsigned number_of(std::string_view v) {
  // There is no check for digits or overflow, so callers test with all_digits first and limit the
  // length. The longest text passed in this code has seven digits.
  unsigned n = 0;
  for (char c : v)
    n = n * 10 + static_cast<unsigned>(c - '0');
  return n;
}

// The low width decimal digits of n at out, with leading zeros.
void put_digits(char *out, unsigned long n, int width) {
  for (int k = width - 1; k >= 0; --k, n /= 10)
    out[k] = static_cast<char>('0' + n % 10);
}

std::string date8(unsigned year, unsigned month, unsigned day) {
  // yyyymmdd, as "%04u%02u%02u" writes each part cut to its width.
  char text[8];
  put_digits(text, year % 10000, 4);
  put_digits(text + 4, month % 100, 2);
  put_digits(text + 6, day % 100, 2);
  return std::string(text, sizeof text);
}

// d/m/yyyy, d.m.yyyy or d-m-yyyy with one or two digits for d and m: the
// three numbers.  A year of two digits (d/m/yy) is below 100.
bool slash_date(std::string_view v, unsigned &a, unsigned &b, unsigned &year) {
  const size_t s1 = v.find_first_of("/.-");
  if (s1 == std::string_view::npos)
    return false;
  const size_t s2 = v.find(v[s1], s1 + 1);
  if (s2 == std::string_view::npos)
    return false;
  const std::string_view pa = v.substr(0, s1), pb = v.substr(s1 + 1, s2 - s1 - 1),
                         py = v.substr(s2 + 1);
  if (pa.size() > 2 || pb.size() > 2 || (py.size() != 4 && py.size() != 2) || !all_digits(pa) ||
      !all_digits(pb) || !all_digits(py))
    return false;
  a = number_of(pa);
  b = number_of(pb);
  year = number_of(py);
  return true;
}

// yyyy-mm-dd, yyyy/mm/dd or yyyy.mm.dd: the three numbers.
bool year_first_date(std::string_view v, unsigned &year, unsigned &month, unsigned &day) {
  if (v.size() != 10 || v[7] != v[4] || (v[4] != '-' && v[4] != '/' && v[4] != '.') ||
      !all_digits(v.substr(0, 4)) || !all_digits(v.substr(5, 2)) || !all_digits(v.substr(8, 2)))
    return false;
  year = number_of(v.substr(0, 4));
  month = number_of(v.substr(5, 2));
  day = number_of(v.substr(8, 2));
  return true;
}

// 26-May-1978, 26-May-78, 26 May 1978, 1-may-1978: the day, the month of
// its English name (three letters or whole), and the year as written (two
// or four digits, digits telling which).
bool month_name_date(std::string_view v, unsigned &day, unsigned &month, unsigned &year,
                     size_t &year_digits) {
  static constexpr const char *kMonths[12] = {"january",   "february", "march",    "april",
                                              "may",       "june",     "july",     "august",
                                              "september", "october",  "november", "december"};
  const size_t s1 = v.find_first_of("- ");
  if (s1 == std::string_view::npos || s1 == 0 || s1 > 2 || !all_digits(v.substr(0, s1)))
    return false;
  const size_t s2 = v.find(v[s1], s1 + 1);
  if (s2 == std::string_view::npos)
    return false;
  std::string name(v.substr(s1 + 1, s2 - s1 - 1));
  for (char &c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  month = 0;
  for (unsigned m = 0; m < 12 && name.size() >= 3; ++m) {
    if (std::string_view(kMonths[m]).substr(0, name.size()) == name &&
        (name.size() == 3 || name == kMonths[m]))
      month = m + 1;
  }
  const std::string_view y = v.substr(s2 + 1);
  if (month == 0 || (y.size() != 2 && y.size() != 4) || !all_digits(y))
    return false;
  day = number_of(v.substr(0, s1));
  year = number_of(y);
  year_digits = y.size();
  return true;
}

// The year of a date whose year has two digits (yy), when one century
// only gives a date that the field's rules accept (BIRTHDTE's 26-May-78
// is 1978: 1878 and 2078 are out of its bounds); false when none or more
// than one do, or the field has no bounds on one side.
bool one_century(const Domain &d, unsigned month, unsigned day, unsigned &year) {
  if (d.first_date == 0 || d.last_date == 0)
    return false;
  unsigned found = 0, count = 0;
  for (unsigned century = 1800; century <= 2000; century += 100) {
    const unsigned y = century + year % 100;
    const unsigned date = y * 10000 + month * 100 + day;
    if (real_date(y, month, day) && date >= d.first_date && date <= d.last_date) {
      found = y;
      ++count;
    }
  }
  if (count != 1)
    return false;
  year = found;
  return true;
}

// The DateForm of a date value other than yyyymmdd, or 0.
unsigned date_form_of(std::string_view v) {
  unsigned a = 0, b = 0, c = 0;
  size_t digits = 0;
  if (slash_date(v, a, b, c))
    return c < 100 ? kShortYear : v.find('/') != std::string_view::npos ? kSlashDate : kDottedDate;
  if (year_first_date(v, a, b, c))
    return v[4] == '-' ? kIsoDate : kYearFirst;
  if (month_name_date(v, a, b, c, digits))
    return digits == 2 ? kShortYear : kMonthName;
  if (all_digits(v) && v.size() <= 5)
    return kSerialDate;
  return 0;
}

// 4.61E+12, 1e5.
bool scientific(std::string_view v) {
  // The text must start with a digit and have digits after the exponent sign, so "E12" and "12E"
  // are not taken. A comma is accepted as the decimal mark, as in "1,5e3".
  size_t k = 0;
  if (k >= v.size() || v[k] < '0' || v[k] > '9')
    return false;
  while (k < v.size() && v[k] >= '0' && v[k] <= '9')
    ++k;
  if (k < v.size() && (v[k] == '.' || v[k] == ',')) {
    ++k;
    while (k < v.size() && v[k] >= '0' && v[k] <= '9')
      ++k;
  }
  if (k >= v.size() || (v[k] != 'E' && v[k] != 'e'))
    return false;
  ++k;
  if (k < v.size() && (v[k] == '+' || v[k] == '-'))
    ++k;
  return k < v.size() && all_digits(v.substr(k));
}

// A number written with digits and at most one point (or one decimal
// comma, 22,3): its value in ten-thousandths; false when it is not one or
// has more decimals.
bool decimal_value(std::string_view v, unsigned long &units) {
  size_t point = v.find('.');
  if (point == std::string_view::npos) {
    point = v.find(',');
    // A comma is the decimal point when one or two digits follow it.
    if (point != std::string_view::npos && (v.size() - point - 1 < 1 || v.size() - point - 1 > 2))
      return false;
  }
  const std::string_view whole = v.substr(0, point);
  std::string_view part =
      point == std::string_view::npos ? std::string_view() : v.substr(point + 1);
  if (whole.empty() && part.empty())
    return false;
  if ((!whole.empty() && !all_digits(whole)) || (!part.empty() && !all_digits(part)) ||
      whole.size() > 6)
    return false;
  while (part.size() > 4 && part.back() == '0')
    part.remove_suffix(1);
  if (part.size() > 4)
    return false;
  unsigned long n = whole.empty() ? 0 : number_of(whole);
  unsigned long frac = 0;
  for (size_t k = 0; k < 4; ++k)
    frac = frac * 10 + (k < part.size() ? static_cast<unsigned long>(part[k] - '0') : 0);
  units = n * 10000 + frac;
  return true;
}

} // namespace

namespace {

// Whether v, which does not fit d, has a certain repair (left in buffer)
// that does.
bool repair_fits(const Domain &d, std::string_view v, std::string &buffer) {
  bool ambiguous = false;
  const ColumnEvidence none;
  const ValueKind k = classify_value(d, v, none, buffer, ambiguous);
  return k != ValueKind::none && k != ValueKind::whitespace && k != ValueKind::scientific &&
         !ambiguous && fits(d, buffer);
}

} // namespace

std::string_view as_repaired(const Domain &d, std::string_view v, std::string &buffer) {
  if (fits(d, v))
    return v;
  return repair_fits(d, v, buffer) ? std::string_view(buffer) : std::string_view();
}

namespace {

// Whether a value that does not fit d may have a certain repair that does:
// false for one that no repair of classify_value could make fit (each
// opens with a digit, or a point for a proportion; spaces around a value
// are no certain repair; a code is padded only from fewer digits than its
// width), which is most values tried in a field not their own.
bool may_be_repaired(const Domain &d, std::string_view v) {
  if (v.empty() || v.front() == ' ' || v.back() == ' ')
    return false;
  const bool digit = v[0] >= '0' && v[0] <= '9';
  switch (d.form) {
  case Form::code:
    return static_cast<int>(v.size()) < d.width && all_digits(v);
  case Form::date:
    // Serial numbers have at most five digits (or are the last day,
    // 2958465); the other forms have separators.
    return digit &&
           (v.size() <= 5 || v.size() == 7 || v.find_first_of("/.- ") != std::string_view::npos);
  case Form::digits:
    // At most one separator in four characters comes off.
    return digit && 3 * v.size() <= 4 * static_cast<size_t>(d.width);
  case Form::proportion:
    return digit || v[0] == '.' || v[0] == ',';
  case Form::free:
    break;
  }
  return false;
}

} // namespace

bool fits_repaired(const Domain &d, std::string_view v) {
  // The empty text is no value, even where it fits.
  if (v.empty())
    return false;
  if (fits(d, v))
    return true;
  if (!may_be_repaired(d, v))
    return false;
  thread_local std::string buffer;
  return repair_fits(d, v, buffer) && !buffer.empty();
}

bool order_undecided(std::string_view v) {
  unsigned a = 0, b = 0, y = 0;
  return slash_date(v, a, b, y) && a != b && a >= 1 && b >= 1 && a <= 12 && b <= 12;
}

void note_evidence(const Domain &d, std::string_view v, ColumnEvidence &e) {
  if (d.form == Form::date) {
    e.date_forms |= date_form_of(v);
    unsigned a = 0, b = 0, y = 0;
    if (slash_date(v, a, b, y)) {
      e.dmy_first_max = std::max(e.dmy_first_max, a);
      e.dmy_second_max = std::max(e.dmy_second_max, b);
    }
  } else if (d.form == Form::proportion) {
    unsigned long units = 0;
    if (!fits(d, v) && decimal_value(v, units)) {
      e.over_one = e.over_one || units > 10000;
      e.fraction_seen = e.fraction_seen || (units > 0 && units < 10000);
    }
  }
}

ValueKind classify_value(const Domain &d, std::string_view v, const ColumnEvidence &e,
                         std::string &out, bool &ambiguous) {
  ambiguous = false;
  if (v.empty() || d.form == Form::free)
    return ValueKind::none;
  size_t from = 0, to = v.size();
  while (from < to && v[from] == ' ')
    ++from;
  while (to > from && v[to - 1] == ' ')
    --to;
  if (from == to)
    return ValueKind::none;
  if (from > 0 || to < v.size()) {
    out.assign(v.substr(from, to - from));
    return ValueKind::whitespace;
  }
  if (fits(d, v))
    return ValueKind::none;
  out.assign(v);
  if (scientific(v)) {
    ambiguous = true;
    return ValueKind::scientific;
  }
  switch (d.form) {
  case Form::code:
    if (all_digits(v) && static_cast<int>(v.size()) < d.width) {
      std::string padded(static_cast<size_t>(d.width) - v.size(), '0');
      padded.append(v);
      if (vora::list_contains(*d.list, padded)) {
        out = padded;
        return ValueKind::leading_zeros;
      }
    }
    return ValueKind::none;
  case Form::proportion: {
    unsigned long units = 0;
    if (!decimal_value(v, units))
      return ValueKind::none;
    if (e.fraction_seen && !e.over_one && units <= 10000)
      units *= 100;
    if (units % 1000 != 0 || units > 9999000) {
      ambiguous = true;
      return ValueKind::number_format;
    }
    // ddd.d
    char text[5];
    put_digits(text, (units / 10000) % 1000, 3);
    text[3] = '.';
    put_digits(text + 4, (units / 1000) % 10, 1);
    out.assign(text, sizeof text);
    return ValueKind::number_format;
  }
  case Form::date: {
    unsigned a = 0, b = 0, year = 0;
    if (slash_date(v, a, b, year)) {
      bool day_first = a > 12 || (a == b);
      bool month_first = b > 12;
      if (!day_first && !month_first) {
        day_first = e.dmy_first_max > 12 && e.dmy_second_max <= 12;
        month_first = e.dmy_second_max > 12 && e.dmy_first_max <= 12;
      }
      const unsigned day = day_first ? a : b, month = day_first ? b : a;
      // A year of two digits is certain only where the field's dates
      // leave one century.
      if (year < 100 && !one_century(d, month, day, year))
        year = 0;
      if (day_first == month_first || year < 100 ||
          !(real_date(year, month, day) || (year == 9999 && month == 12 && day == 31))) {
        ambiguous = true;
        return ValueKind::date_format;
      }
      out = date8(year, month, day);
      return ValueKind::date_format;
    }
    unsigned month = 0, day = 0;
    if (year_first_date(v, year, month, day)) {
      out = date8(year, month, day);
      ambiguous = !fits(d, out);
      return ValueKind::date_format;
    }
    size_t year_digits = 0;
    if (month_name_date(v, day, month, year, year_digits)) {
      // A year of two digits is certain only where the field's dates
      // leave one century.
      ambiguous = (year_digits != 4 && !one_century(d, month, day, year)) ||
                  !(real_date(year, month, day) || (year == 9999 && month == 12 && day == 31));
      if (!ambiguous)
        out = date8(year, month, day);
      return ValueKind::date_format;
    }
    if (all_digits(v) && (v.size() <= 5 || v == "2958465")) {
      // A spreadsheet's serial number: day 1 is 1 January 1900, and day 60
      // the 29 February 1900 that never was.
      const unsigned long serial = number_of(v);
      if (serial < 1 || serial > 2958465)
        return ValueKind::none;
      if (serial == 60) {
        ambiguous = true;
        return ValueKind::date_format;
      }
      const vora::DateTriple t =
          vora::date_of_day_number(static_cast<long>(serial < 60 ? serial - 1 : serial - 2));
      out = date8(t.year, t.month, t.day);
      return ValueKind::date_format;
    }
    return ValueKind::none;
  }
  case Form::digits: {
    // Digits the spreadsheet grouped in thousands (249,331, or 249.331
    // and 249 331 in other countries: one separator, groups of three) or
    // took the leading zeros of: the field's width of digits again.
    std::string digits;
    const size_t first = v.find_first_not_of("0123456789");
    const char group = first == std::string_view::npos ? ',' : v[first];
    for (size_t k = 0; k < v.size(); ++k) {
      if ((group == ',' || group == '.' || group == ' ') && v[k] == group && k > 0 &&
          v.size() - k - 1 >= 3 && (v.size() - k - 1) % 4 == 3)
        continue;
      digits.push_back(v[k]);
    }
    if (!all_digits(digits) || static_cast<int>(digits.size()) > d.width)
      return ValueKind::none;
    const bool grouped = digits.size() != v.size();
    if (static_cast<int>(digits.size()) < d.width)
      digits.insert(0, static_cast<size_t>(d.width) - digits.size(), '0');
    out = digits;
    return d.key && !grouped ? ValueKind::leading_zeros : ValueKind::number_format;
  }
  case Form::free:
    break;
  }
  return ValueKind::none;
}

// ---------------------------------------------------------------- bytes

namespace {

// The Windows-1252 characters of the bytes 0x80 to 0x9F (0: none).
constexpr uint16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The fixed table of --ascii: a character outside ASCII and its letters.
struct AsciiEntry {
  uint32_t code_point;
  const char *ascii;
};
constexpr AsciiEntry kAscii[] = {
    {0x00A0, " "},  {0x00C0, "A"},  {0x00C1, "A"},   {0x00C2, "A"}, {0x00C3, "A"}, {0x00C4, "A"},
    {0x00C5, "A"},  {0x00C6, "AE"}, {0x00C7, "C"},   {0x00C8, "E"}, {0x00C9, "E"}, {0x00CA, "E"},
    {0x00CB, "E"},  {0x00CC, "I"},  {0x00CD, "I"},   {0x00CE, "I"}, {0x00CF, "I"}, {0x00D0, "D"},
    {0x00D1, "N"},  {0x00D2, "O"},  {0x00D3, "O"},   {0x00D4, "O"}, {0x00D5, "O"}, {0x00D6, "O"},
    {0x00D8, "O"},  {0x00D9, "U"},  {0x00DA, "U"},   {0x00DB, "U"}, {0x00DC, "U"}, {0x00DD, "Y"},
    {0x00DE, "TH"}, {0x00DF, "ss"}, {0x00E0, "a"},   {0x00E1, "a"}, {0x00E2, "a"}, {0x00E3, "a"},
    {0x00E4, "a"},  {0x00E5, "a"},  {0x00E6, "ae"},  {0x00E7, "c"}, {0x00E8, "e"}, {0x00E9, "e"},
    {0x00EA, "e"},  {0x00EB, "e"},  {0x00EC, "i"},   {0x00ED, "i"}, {0x00EE, "i"}, {0x00EF, "i"},
    {0x00F0, "d"},  {0x00F1, "n"},  {0x00F2, "o"},   {0x00F3, "o"}, {0x00F4, "o"}, {0x00F5, "o"},
    {0x00F6, "o"},  {0x00F8, "o"},  {0x00F9, "u"},   {0x00FA, "u"}, {0x00FB, "u"}, {0x00FC, "u"},
    {0x00FD, "y"},  {0x00FE, "th"}, {0x00FF, "y"},   {0x0141, "L"}, {0x0142, "l"}, {0x0152, "OE"},
    {0x0153, "oe"}, {0x0160, "S"},  {0x0161, "s"},   {0x0178, "Y"}, {0x017D, "Z"}, {0x017E, "z"},
    {0x2013, "-"},  {0x2014, "-"},  {0x2018, "'"},   {0x2019, "'"}, {0x201A, "'"}, {0x201C, "\""},
    {0x201D, "\""}, {0x201E, "\""}, {0x2026, "..."},
};

const char *ascii_of(uint32_t cp) {
  // Null means the table has no letters for the character, and decode_byte passes that on in its
  // ascii member.
  for (const AsciiEntry &e : kAscii) {
    if (e.code_point == cp)
      return e.ascii;
  }
  return nullptr;
}

void append_utf8(std::string &out, uint32_t cp) {
  // The code point is cut into groups of six bits from the right, with the lead byte carrying the
  // rest and the length. U+00E9 becomes C3 A9.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The UTF-8 character at text[at]: its code point and length, or 0.
int utf8_at(std::string_view text, size_t at, uint32_t &cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char c = b(0);
  int n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  // The length is checked against the text before any following byte is read, so a character cut
  // off at the end gives 0.
  if (n == 0 || at + static_cast<size_t>(n) > text.size())
    return 0;
  cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (int k = 1; k < n; ++k) {
    if ((b(static_cast<size_t>(k)) & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b(static_cast<size_t>(k)) & 0x3F);
  }
  // Refuses a character written in more bytes than it needs, such as E0 80 80 for zero, as well as
  // the surrogate range and values past the end of Unicode.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// Whether the character may reach a terminal as it stands: not a control
// character, nor one that changes the direction or the joining of text.
bool shown_as_letter(uint32_t cp) {
  return cp >= 0xA0 && !(cp >= 0x2000 && cp <= 0x200F) && !(cp >= 0x2028 && cp <= 0x202F) &&
         !(cp >= 0x2060 && cp <= 0x206F) && cp != 0xFEFF && !(cp >= 0xFFF0 && cp <= 0xFFFF) &&
         cp < 0xE0000;
}

} // namespace

Decoded decode_byte(std::string_view text, size_t at) {
  // The index must lie inside the text. The byte is tried as ASCII, then as the start of a UTF-8
  // character, then as Windows-1252. For a byte outside ASCII, bytes tells how many bytes the
  // description covers.
  Decoded d;
  d.ascii = nullptr;
  const unsigned char c = static_cast<unsigned char>(text[at]);
  char code[40];
  if (c < 0x80) {
    std::snprintf(code, sizeof code, "0x%02X%s", c,
                  c == '\t'   ? " (tab)"
                  : c == '\r' ? " (CR)"
                              : "");
    d.shown = code;
    return d;
  }
  uint32_t cp = 0;
  // UTF-8 goes first because its byte pattern seldom arises by chance. C3 A9 is read as one
  // character U+00E9, while E9 followed by a space fails here and is shown as a Windows-1252 byte.
  d.bytes = utf8_at(text, at, cp);
  if (d.bytes > 0) {
    // A character unfit for a terminal is described by its code point alone.
    if (shown_as_letter(cp)) {
      append_utf8(d.shown, cp);
      d.shown += ' ';
    }
    std::snprintf(code, sizeof code, "U+%04X", cp);
    d.shown += code;
    d.ascii = ascii_of(cp);
    return d;
  }
  d.bytes = 1;
  // From 0xA0 up, the Windows-1252 byte equals the code point, so only the 32 bytes below need the
  // table.
  cp = c < 0xA0 ? kWindows1252[c - 0x80] : c;
  // Five bytes have no character in the table; they are shown as plain hexadecimal, with no ASCII
  // letters offered.
  if (cp == 0) {
    std::snprintf(code, sizeof code, "0x%02X", c);
    d.shown = code;
    return d;
  }
  append_utf8(d.shown, cp);
  std::snprintf(code, sizeof code, " (byte 0x%02X in Windows-1252)", c);
  d.shown += code;
  d.ascii = ascii_of(cp);
  return d;
}

// ---------------------------------------------------------------- splitting

namespace {

// Copies text to out with every byte from made to; sixteen bytes at a time.
void replace_byte(std::string_view text, char from, char to, char *out) {
  using Block = char __attribute__((vector_size(16)));
  // out must have room for as many bytes as text holds.
  const size_t n = text.size();
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    Block w;
    std::memcpy(&w, text.data() + k, sizeof w);
    // The comparison sets every bit of a matching byte and none of the others, so the next line
    // picks the new byte where it matched and the old one elsewhere, without a branch.
    const Block hit = w == from;
    w = (w & ~hit) | (hit & to);
    std::memcpy(out + k, &w, sizeof w);
  }
  // The remainder that does not fill a block: of 37 bytes, the last 5.
  for (; k < n; ++k)
    out[k] = text[k] == from ? to : text[k];
}

} // namespace

namespace {
vora::InputFormat engine_format(const Dialect &d) {
  if (d.format == Format::fixed)
    return vora::InputFormat::fixed;
  // Semicolons and bars also count as commas, because split rewrites them before the engine sees
  // the line.
  return d.delimiter == '\t' ? vora::InputFormat::tab : vora::InputFormat::comma;
}
} // namespace

// The splitter's own line scanner, over the record in the dialect's format.
struct FieldSplitter::Binding {
  Binding(const vora::RecordSet &set, const Dialect &dialect)
      : scanner(set, {engine_format(dialect)}) {}
  vora::LineScanner scanner;
};

FieldSplitter::FieldSplitter(const vora_cli::KitRecord &record, const Dialect &dialect)
    : binding_(new Binding(record.rule_set(), dialect)), dialect_(dialect),
      n_(std::min(record.rule_set().profile->field_count, kMaxFields)) {
  converted_.reserve(vora::kLineBufferSize);
}

FieldSplitter::~FieldSplitter() {
  delete binding_;
}

bool FieldSplitter::split(std::string_view text) {
  unconvertible_ = false;
  const bool foreign = dialect_.delimiter == ';' || dialect_.delimiter == '|';
  bool special = false; // a value is quoted or holds a comma
  if (foreign) {
    // Each delimiter becomes a comma, in one pass that notes the quotes
    // and commas that need the slower conversion below.
    converted_.resize(text.size());
    special = std::memchr(text.data(), '"', text.size()) != nullptr ||
              std::memchr(text.data(), ',', text.size()) != nullptr;
    replace_byte(text, dialect_.delimiter, ',', converted_.data());
    if (!special)
      text = converted_;
  }
  if (foreign && special) {
    // The export's fields, quoted as a spreadsheet quotes them (a doubled
    // quote inside), written again as the comma format reads them.
    converted_.clear();
    size_t k = 0;
    for (bool first = true; k <= text.size(); first = false) {
      if (!first)
        converted_.push_back(',');
      std::string_view field;
      std::string unquoted;
      bool quoted = false;
      if (k < text.size() && text[k] == '"') {
        quoted = true;
        size_t j = k + 1;
        for (; j < text.size(); ++j) {
          if (text[j] == '"') {
            if (j + 1 < text.size() && text[j + 1] == '"') {
              unquoted.push_back('"');
              ++j;
              continue;
            }
            break;
          }
          unquoted.push_back(text[j]);
        }
        k = j + 1;
        while (k < text.size() && text[k] != dialect_.delimiter)
          unquoted.push_back(text[k++]);
        field = unquoted;
      } else {
        const size_t stop = text.find(dialect_.delimiter, k);
        field = text.substr(k, stop == std::string_view::npos ? text.size() - k : stop - k);
        k += field.size();
      }
      const bool has_comma = field.find(',') != std::string_view::npos;
      if (field.find('"') != std::string_view::npos && (quoted || has_comma))
        unconvertible_ = true;
      if (has_comma)
        converted_.push_back('"');
      converted_.append(field);
      if (has_comma)
        converted_.push_back('"');
      if (k >= text.size())
        break;
      ++k; // the delimiter
    }
    text = converted_;
  }
  if (text.size() + 1 >= static_cast<size_t>(vora::kLineBufferSize))
    return false;
  if (binding_->scanner.dialect().format != engine_format(dialect_)) {
    // The dialect has changed since the last split: a scanner of its format.
    const vora::RecordSet set = binding_->scanner.record();
    delete binding_;
    binding_ = new Binding(set, dialect_);
  }
  count_ = binding_->scanner.split(text);
  surplus_empty_ = true;
  const bool fixed = dialect_.format == Format::fixed;
  if (fixed)
    count_ = static_cast<int>(text.size());
  // The fields beyond the record's, and the record's last field without
  // them: cut from the scanner's last field (commas, no quotes), or from
  // text (a line with quotes, whose quoted values keep their own commas,
  // or tabs).
  std::string_view rest;       // the text after the record's last field
  std::string_view last_field; // that field, when it is cut here
  bool cut_here = false;
  const bool comma = engine_format(dialect_) == vora::InputFormat::comma;
  const bool has_quotes = std::memchr(text.data(), '"', text.size()) != nullptr;
  if (!fixed && count_ >= n_ && comma) {
    // The last field holds what the program does not split: more fields.
    const std::string_view last = binding_->scanner.field(n_ - 1);
    if (!has_quotes) {
      const size_t at = last.find(',');
      if (at != std::string_view::npos) {
        count_ += static_cast<int>(std::count(last.begin(), last.end(), ','));
        surplus_empty_ = last.find_first_not_of(',', at) == std::string_view::npos;
        rest = last.substr(at + 1);
        last_field = last.substr(0, at);
        cut_here = true;
      }
    } else {
      bool quoted = false;
      int seps = 0;
      size_t start = 0, surplus_at = 0;
      for (size_t c = 0; c < text.size(); ++c) {
        if (text[c] == '"') {
          quoted = !quoted;
        } else if (text[c] == ',' && !quoted) {
          if (++seps == n_ - 1)
            start = c + 1;
          else if (seps == n_)
            surplus_at = c;
        }
      }
      if (seps >= n_) {
        count_ = seps + 1;
        last_field = text.substr(start, surplus_at - start);
        rest = text.substr(surplus_at + 1);
        surplus_empty_ = rest.find_first_not_of(',') == std::string_view::npos;
        cut_here = true;
      }
    }
  } else if (!fixed && count_ > n_) {
    const size_t surplus = static_cast<size_t>(count_ - n_);
    surplus_empty_ = text.size() >= surplus &&
                     text.find_first_not_of('\t', text.size() - surplus) == std::string_view::npos;
    // The tab that ends the record's last field.
    size_t at = std::string_view::npos, from = 0;
    for (int k = 0; k < n_; ++k) {
      at = text.find('\t', from);
      if (at == std::string_view::npos)
        break;
      from = at + 1;
    }
    if (at != std::string_view::npos)
      rest = text.substr(at + 1);
  }
  if (!fixed && count_ <= n_) {
    // The common line: the scanner's fields as they are, none beyond.
    const int held = std::max(count_, 0);
    for (int k = 0; k < held; ++k)
      fields_[k] = binding_->scanner.field(k);
    for (int k = held; k < n_; ++k)
      fields_[k] = std::string_view();
    return true;
  }
  for (int k = 0; k < n_; ++k) {
    std::string_view v = fixed ? binding_->scanner.raw(k) : binding_->scanner.field(k);
    if (!fixed && k == n_ - 1 && count_ > n_) {
      const char sep = comma ? ',' : '\t';
      if (cut_here)
        v = last_field;
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
      for (int j = n_; j < kMaxFields && j < count_; ++j) {
        std::string_view f = rest.substr(0, rest.find(sep));
        rest = f.size() < rest.size() ? rest.substr(f.size() + 1) : std::string_view();
        if (f.size() >= 2 && f.front() == '"' && f.back() == '"')
          f = f.substr(1, f.size() - 2);
        fields_[j] = f;
      }
    }
    fields_[k] = (fixed || k < count_) ? v : std::string_view();
  }
  return true;
}

// ---------------------------------------------------------------- helpers

std::string lines_text(unsigned long n) {
  return with_commas(n) + (n == 1 ? " line" : " lines");
}

std::string fixed_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // Only a dot inside the last path part, and not at its start, begins an extension: "d/a.csv"
  // gives "d/a-fixed.csv", while "d.1/a" and ".a" simply get the suffix at the end.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return path + "-fixed";
  return path.substr(0, dot) + "-fixed" + path.substr(dot);
}

Kind value_finding_kind(ValueKind k) {
  switch (k) {
  case ValueKind::whitespace:
    return Kind::whitespace;
  case ValueKind::leading_zeros:
    return Kind::leading_zeros;
  case ValueKind::number_format:
    return Kind::number_format;
  case ValueKind::date_format:
    return Kind::date_format;
  case ValueKind::scientific:
  case ValueKind::none:
    break;
  }
  return Kind::scientific_notation;
}

const char *value_kind_word(ValueKind k) {
  return k == ValueKind::none ? "" : finding_kind(value_finding_kind(k)).word;
}

std::string columns_list(const std::vector<int> &order) {
  std::string list;
  const int n = static_cast<int>(order.size());
  for (int k = 0; k < n;) {
    int j = k;
    while (j + 1 < n && order[static_cast<size_t>(j + 1)] == order[static_cast<size_t>(j)] + 1)
      ++j;
    if (!list.empty())
      list += ",";
    list += std::to_string(order[static_cast<size_t>(k)] + 1);
    if (j > k)
      list += (j == k + 1 ? "," : "-") + std::to_string(order[static_cast<size_t>(j)] + 1);
    k = j + 1;
  }
  return list;
}

} // namespace vora_doctor
