// reading.h - the parts of the doctor that inspect and repair share, private
// to tools/doctor: the block reader of lines as their author meant them,
// the record's column domains, the dialect found at the head of a file, the
// split of one line into its fields, and the per-line analysis that turns a
// file into findings.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "doctor.h"
#include "progress.h"
#include "records.h"
#include "vora/fields.h"
#include "vora/layout.h"
#include "vora/reference.h"

namespace vora_doctor {

// Most fields a record has; a line may hold more.
constexpr int kMaxFields = 64;
// Lines of the head of a file that decide the dialect and the column order.
constexpr unsigned long kHeadLines = 1000;
// Lines (or places) listed for each finding.
constexpr size_t kListed = 20;

// How a line ended.
enum class LineEnd : uint8_t { none, lf, crlf, cr };

// How the characters of a file are written.
enum class Encoding : uint8_t {
  bytes,   // one byte a character (ASCII, UTF-8, Windows-1252)
  utf16le, // two bytes a character, the low one first
  utf16be, // two bytes a character, the high one first
};
// "UTF-16 LE", "UTF-16 BE"; "" for bytes.
const char *encoding_name(Encoding e);

// Reads a file in blocks and hands out its lines as their author meant
// them: a line ends at LF, CR LF, or a CR alone.  A file in UTF-16 is
// handed out as UTF-8, without its byte-order mark.
class LineReader {
public:
  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  // Opens path, which must be a regular file.
  bool open(const std::string &path, std::string &problem);
  // The next line, without its line end; false at the end of the file or
  // at a failure (failed() tells which).
  bool next(std::string_view &text, LineEnd &end);
  bool failed() const { return !problem_.empty(); }
  const std::string &problem() const { return problem_; }
  // Instead of lines, the next bytes they are made of (UTF-8 when the file
  // is UTF-16, without its byte-order mark), up to room of them: fewer
  // only at the end of the file or at a failure.  Not mixed with next()
  // between two rewinds.
  size_t read_bytes(char *out, size_t room);
  // Back to the first line.
  bool rewind();
  uint64_t size() const { return size_; }
  // The encoding of the file, and whether a byte-order mark told it.
  Encoding encoding() const { return encoding_; }
  bool encoding_bom() const { return encoding_bom_; }
  // Shows how far the reading has come on bar (null: none) as each block
  // is read: base plus the bytes read of the file, and the lines handed out.
  void show_progress(vora_cli::Progress *bar, uint64_t base = 0) {
    bar_ = bar;
    bar_base_ = base;
  }

private:
  bool fill();
  size_t read_utf16(char *out, size_t room);
  void find_encoding();

  std::FILE *file_ = nullptr;
  std::string path_;
  std::unique_ptr<char[]> buf_; // buf_size_ bytes
  size_t buf_size_ = 0;
  size_t pos_ = 0, end_ = 0;
  // The first CR of buf_ at or after pos_ (end_: none), while cr_known_.
  size_t cr_at_ = 0;
  bool cr_known_ = false;
  bool eof_ = false;
  unsigned long line_ = 0;
  uint64_t size_ = 0;
  std::string problem_;
  Encoding encoding_ = Encoding::bytes;
  bool encoding_bom_ = false;
  std::vector<char> raw_;     // UTF-16 bytes read and not yet decoded
  size_t raw_end_ = 0;        // bytes of raw_ held
  uint32_t high_ = 0;         // a high surrogate waiting for its pair
  std::vector<char> decoded_; // UTF-8 decoded by read_bytes, not yet handed out
  size_t decoded_pos_ = 0, decoded_end_ = 0;
  vora_cli::Progress *bar_ = nullptr;
  uint64_t bar_base_ = 0;
};

// What a column's values must look like: the record's own word for it.
using Form = vora_cli::FieldForm;

// A field of the record and its domain.
struct Domain {
  const char *name = "";
  int width = 0;
  Form form = Form::free;
  const vora::ValidEntryList *list = nullptr; // Form::code
  int not_before = -1; // a date field that this one is never before (index), or -1
  bool key = false;    // a key or the institution field: its lost zeros are leading-zeros
  unsigned first_date = 0, last_date = 0; // the dates the rules accept (0: no bound)
};

// The record's fields with their domains, the lists read from the
// valid-entries file of dir (else of the kit's lists).
struct RecordDomains {
  const vora_cli::KitRecord *record = nullptr;
  int count = 0;
  int record_length = 0;
  Domain field[kMaxFields];
};
const RecordDomains &record_domains(const vora_cli::KitRecord &record, const std::string &dir,
                                    const std::string &fallback_dir);

// Whether day, month and year (of four digits) make a date of the calendar.
inline bool real_date(unsigned year, unsigned month, unsigned day) {
  static constexpr unsigned char kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1000 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1])
    return false;
  return month != 2 || day < 29 || vora::is_leap_year(year) != 0;
}

// Whether value fits domain d (inline: the analysis asks it of every value
// of every line).
[[gnu::always_inline]] inline bool fits(const Domain &d, std::string_view v) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  switch (d.form) {
  case Form::code:
    return vora::list_contains(*d.list, v);
  case Form::date: {
    if (v.size() != 8 || !vora::are_eight_digits(v.data()))
      return false;
    // 99991231, the date of no end, is a date of the calendar too.
    const uint64_t pairs = vora::digit_pairs(v.data());
    const auto pair = [pairs](int k) { return static_cast<unsigned>(pairs >> (16 * k) & 0xFF); };
    return real_date(pair(0) * 100 + pair(1), pair(2), pair(3));
  }
  case Form::proportion:
    return v.size() == 5 && (v == "XXXXX" || (digit(v[0]) && digit(v[1]) && digit(v[2]) &&
                                              v[3] == '.' && digit(v[4])));
  case Form::digits:
    if (static_cast<int>(v.size()) != d.width)
      return false;
    for (char c : v) {
      if (!digit(c) && c != 'X')
        return false;
    }
    return true;
  case Form::free:
    break;
  }
  return static_cast<int>(v.size()) <= d.width;
}
// Whether value fits domain d as it is or once a repair that needs no
// guess has made it the record's form (01 for 1, 050.0 for 50, ...).
bool fits_repaired(const Domain &d, std::string_view value);
// The value as it fits d: itself, or its certain repair (in buffer); empty
// when neither fits.
std::string_view as_repaired(const Domain &d, std::string_view value, std::string &buffer);

// What the head of a file says about the whole of it.
struct Dialect {
  Encoding encoding = Encoding::bytes;         // of the file, read as UTF-8 when UTF-16
  bool encoding_bom = false;                   // a byte-order mark told the encoding
  bool bom = false;                            // a byte-order mark opens line 1
  Format format = Format::comma;               // the format of the repaired file
  char delimiter = ',';                        // the separator of the export ('\0' fixed)
  const vora_cli::KitRecord *record = nullptr; // the record of the lines
  const vora_cli::KitRecord *expected = nullptr;
  bool header = false;           // a line of the head holds the field names
  unsigned long header_line = 0; // that line (1-based): line 1, or below a title
  bool records_among = false;    // the head's records outnumber its lines of no record:
                                 // those are the export's to take out
  std::vector<int> order;        // proposed: field k is in column order[k] (0-based); empty: as is
  std::vector<int> moved;        // the fields order puts elsewhere
  // A column inserted or deleted, every later value one place off.
  int columns = 0;             // the columns of a line that lines up (0: the record's fields)
  int extra_column = -1;       // an inserted column (0-based), or -1
  std::string extra_value;     // the one value of the inserted column in the head
  bool extra_constant = false; // the head holds only extra_value there: order leaves it out
  std::vector<int> missing;    // the fields that may be the deleted one (0-based), best first
  bool binary = false;         // the head is not text
  bool crlf_only = false;      // every line of the head ends with CR LF
  unsigned long head_lines = 0;
};

// What a line that is not a record of the return may be.
enum class LineHolds : uint8_t {
  record,    // a RECID or a staff identifier where the record has it
  no_record, // neither, and too few values fit their fields to be one
  broken,    // neither, but most of its values fit: a record with faults
};
// What text (a line other than the header, not empty) holds.
LineHolds line_holds(const RecordDomains &d, const Dialect &dialect, std::string_view text);

// Reads the head of the file (the reader is rewound after it).
Dialect read_dialect(LineReader &reader, const InspectOptions &options, const std::string &path);

// The fields of one line as their author meant them: the line converted to
// the comma format when it used another delimiter, and split with the
// engine's splitter over the record's layout.
class FieldSplitter {
public:
  FieldSplitter(const vora_cli::KitRecord &record, const Dialect &dialect);
  ~FieldSplitter();
  FieldSplitter(const FieldSplitter &) = delete;
  FieldSplitter &operator=(const FieldSplitter &) = delete;

  // Splits text; false when it is too long for the engine's line buffer.
  bool split(std::string_view text);
  // Fields found: as the program counts them, plus those the last field
  // would swallow.
  int count() const { return count_; }
  // Whether every field beyond the record's is empty.
  bool surplus_empty() const { return surplus_empty_; }
  // Field k in the order of the line (k < the record's count, or beyond it
  // up to count() and kMaxFields).
  std::string_view field(int k) const { return fields_[k]; }
  // The line as the comma format writes it, after a split of a line whose
  // fields another delimiter separates.
  std::string_view converted() const { return converted_; }
  // A quoted value that the comma format cannot hold (a double quote in it).
  bool unconvertible() const { return unconvertible_; }

private:
  struct Binding;
  Binding *binding_;
  const Dialect &dialect_;
  int n_;
  int count_ = 0;
  bool surplus_empty_ = true;
  bool unconvertible_ = false;
  std::string converted_;
  std::string_view fields_[kMaxFields];
};

// How a value of a column is repaired, if it can be.
enum class ValueKind : uint8_t {
  none,
  whitespace,
  leading_zeros,
  number_format,
  date_format,
  scientific,
};

// The finding kind of a value repair, and its word ("leading-zeros", ...;
// "" for none).
Kind value_finding_kind(ValueKind k);
const char *value_kind_word(ValueKind k);

// What the values of one column of the whole file showed.
// The forms of dates other than yyyymmdd, as bits.
enum DateForm : unsigned {
  kSlashDate = 1,  // dd/mm/yyyy
  kIsoDate = 2,    // yyyy-mm-dd
  kSerialDate = 4, // a spreadsheet's serial number
  kDottedDate = 8, // dd.mm.yyyy, dd-mm-yyyy
  kYearFirst = 16, // yyyy/mm/dd, yyyy.mm.dd
  kMonthName = 32, // d-Mon-yyyy, 26 May 1978
  kShortYear = 64, // dd/mm/yy, d-Mon-yy
};

struct ColumnEvidence {
  unsigned dmy_first_max = 0;  // the largest first part of a d/m/yyyy date
  unsigned dmy_second_max = 0; // and second part
  bool over_one = false;       // a proportion written as a number above 1
  bool fraction_seen = false;  // a proportion written as a number below 1
  unsigned date_forms = 0;     // DateForm bits of the dates seen
};

// The repair of value v of a field with domain d: the kind, and the
// repaired text in out (unchanged when it cannot be repaired unambiguously,
// with ambiguous set).  trimmed is set when only spaces came off.
ValueKind classify_value(const Domain &d, std::string_view v, const ColumnEvidence &e,
                         std::string &out, bool &ambiguous);

// Whether v is a d/m/yyyy date (or d.m.yyyy, d-m-yyyy) whose day and month
// only the other values of its column can tell apart (both 12 or below).
bool order_undecided(std::string_view v);

// Notes what value v says of its column's evidence.
void note_evidence(const Domain &d, std::string_view v, ColumnEvidence &e);

// Decodes the bytes outside printable ASCII at text[at]: the character and
// its name ("é U+00E9", else the Windows-1252 letter), the bytes it takes,
// and its ASCII form by the fixed table ("" when it has none).
struct Decoded {
  std::string shown; // "é U+00E9"
  int bytes = 1;     // bytes of text it takes
  const char *ascii; // "e", "ss", ... or nullptr
};
Decoded decode_byte(std::string_view text, size_t at);

// The per-line analysis: what every line of a file (or of a repaired copy,
// as it is written) shows, turned into findings at the end.
class Analyzer {
public:
  // With part, the analyzer takes one block of the file after its first
  // block, its lines numbered from 1, for merge into the whole file's.
  // With evidence_only, it keeps only what the columns' values show
  // (evidence()), for the pass that learns it before values are repaired.
  Analyzer(const Dialect &dialect, const std::string &path, const InspectOptions &options,
           bool part = false, bool evidence_only = false);
  ~Analyzer();
  Analyzer(const Analyzer &) = delete;
  Analyzer &operator=(const Analyzer &) = delete;

  // One line (line number no) and its end.  With split, the line's fields
  // are those that split holds (it split text, or a line that reads as
  // text); without, the analyzer splits text itself.
  void add(std::string_view text, LineEnd end, unsigned long no,
           const FieldSplitter *split = nullptr);
  // What block (a part) showed, as though its lines had been added here
  // after those so far: the same counts, places, values and samples.
  void merge(const Analyzer &block);
  // Forgets the lines added, for the next block.
  void reset();
  // Completes found (everything but path and bytes).
  void finish(Inspection &found);
  // What the columns showed, by field.
  const std::vector<ColumnEvidence> &evidence() const { return evidence_; }

  struct State;  // what the lines showed so far
  struct Report; // the findings being made of it

private:
  // One function for each kind of finding, in the order they are reported.
  void find_encoding(Report &r);
  void find_bom(Report &r);
  void find_line_ends(Report &r);
  void find_empty_lines(Report &r);
  void find_header_row(Report &r);
  void find_non_record_lines(Report &r);
  void find_delimiter(Report &r);
  void find_record(Report &r);
  void find_quotes(Report &r);
  void find_column_shift(Report &r);
  void find_field_count(Report &r);
  void find_non_ascii(Report &r);
  void find_nul_bytes(Report &r);
  void find_long_lines(Report &r);
  void find_column_order(Report &r);
  void find_values(Report &r, ValueKind k);
  // Whether each value of a line is read in its own field, or will be once
  // the column repair offered is made.
  bool columns_line_up(const Report &r) const;
  // The one fix command, whether the run is blocked, the run command.
  void finish_commands(Report &r);

  State *s_;
  std::vector<ColumnEvidence> evidence_;
};

// Calls line(text, end) for each line of bytes [data, data + size), each
// ended as LineReader ends it (LF, CR LF, or a CR alone); with limit,
// false at a line longer than a return's (which the reader of the whole
// file reports).
template <class Line> bool each_line(const char *data, size_t size, bool limit, Line &&line) {
  size_t pos = 0;
  while (pos < size) {
    const char *p = data + pos;
    const size_t avail = size - pos;
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', avail));
    const size_t span = lf != nullptr ? static_cast<size_t>(lf - p) : avail;
    const char *cr = static_cast<const char *>(std::memchr(p, '\r', span));
    if (cr != nullptr) {
      const size_t length = static_cast<size_t>(cr - p);
      const bool pair = cr + 1 < data + size && cr[1] == '\n';
      if (limit && length > kLongestLine)
        return false;
      line(std::string_view(p, length), pair ? LineEnd::crlf : LineEnd::cr);
      pos += length + (pair ? 2 : 1);
    } else {
      if (limit && span > kLongestLine)
        return false;
      line(std::string_view(p, span), lf != nullptr ? LineEnd::lf : LineEnd::none);
      pos += span + (lf != nullptr ? 1 : 0);
    }
  }
  return true;
}

// A file's lines shared out among workers as the programs share out a data
// file's: the bytes, given in the order of the file, are cut into blocks at
// line ends; the first blocks (up to the header line) are taken on the
// calling thread, each later one by a worker on its own, and the blocks are
// merged on the calling thread in the order of the file.  At most the
// plan's blocks are in flight, so memory stays flat.  The workers and the
// size of a block are the programs' plan for a file of that many bytes
// (VORA_THREADS, VORA_BLOCK_BYTES).
class BlockPass {
public:
  // What is done with the blocks.  A block is a slot's (0 to slots() - 1)
  // while it is in flight; block() runs on a worker, the others on the
  // thread that feeds the pass.
  class Handler {
  public:
    virtual ~Handler() = default;
    // Takes a block of the file's first lines; false when the pass fails.
    // more is set while the next block is to be taken here as well.
    virtual bool in_line(const char *data, size_t size, bool &more) = 0;
    // Takes a later block on its own, in slot; false when the pass fails.
    virtual bool block(size_t slot, const char *data, size_t size) = 0;
    // Merges the block in slot, the oldest not yet merged.
    virtual void merge(size_t slot) = 0;
  };

  // Whether a file of bytes is shared out at all (else one thread reads it).
  static bool worth_it(uint64_t bytes);
  // The slots of the pass for a file of bytes.
  static size_t slots(uint64_t bytes);
  // With reading, the bytes are a file's as read: a line longer than a
  // return's fails the pass (the file is then read line by line).
  BlockPass(uint64_t bytes, Handler &handler, bool reading);
  ~BlockPass();
  BlockPass(const BlockPass &) = delete;
  BlockPass &operator=(const BlockPass &) = delete;

  // Room for the next n bytes (n set), to be filled and then committed.
  char *room(size_t &n);
  void commit(size_t n);
  // The next bytes, copied.
  void feed(std::string_view bytes);
  // Takes the rest and merges every block; false when the pass failed.
  bool finish();
  bool failed() const { return failed_; }

private:
  struct Slot {
    std::vector<char> data;
    size_t size = 0;
    bool done = false;
    bool ok = true;
  };
  struct Plan {
    int workers;
    size_t block_bytes;
    size_t blocks;
  };
  static Plan plan(uint64_t bytes);
  void work();
  Slot &filling();
  void dispatch(bool last);
  void merge_oldest();

  Plan plan_;
  Handler &handler_;
  bool reading_;
  std::vector<Slot> slots_;
  std::vector<char> carry_; // the bytes after the last line end of a block
  size_t read_ = 0, merged_ = 0;
  bool filling_ = false;
  bool in_line_ = true;
  bool failed_ = false;
  std::mutex mutex_;
  std::condition_variable work_ready_, block_done_;
  std::deque<Slot *> queue_;
  // Wake-ups only for a thread that waits: the workers waiting for a block,
  // and the block the merge waits for.
  int idle_ = 0;
  const Slot *awaited_ = nullptr;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// Feeds the rest of the file that reader reads (its lines' bytes, UTF-8
// when the file is UTF-16) to pass; false when the reading or the pass
// failed.
bool feed_in_blocks(LineReader &reader, BlockPass &pass);

// The lines that reader reads (from its first) analyzed into whole with a
// BlockPass; false when the file must be read line by line instead (the
// reader is then rewound and whole reset).  The reading shows on the
// reader's progress bar.  With evidence_only, the blocks' analyzers keep
// only what the columns' values show, as whole does.
bool analyze_in_blocks(LineReader &reader, const Dialect &dialect, const std::string &path,
                       const InspectOptions &options, Analyzer &whole, bool evidence_only = false);

// A column order (field k in column order[k], 0-based) as --columns takes
// it: "1-21,23,22,24-32".
std::string columns_list(const std::vector<int> &order);

// "1 line", "1,000 lines".
std::string lines_text(unsigned long n);
// The name of out for `vora fix` of path: "c.csv" gives "c-fixed.csv".
std::string fixed_name(const std::string &path);
// A word of a shell command, quoted when it needs to be.
using vora_cli::shell_word;

} // namespace vora_doctor
