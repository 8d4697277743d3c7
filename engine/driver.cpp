// driver.cpp - the engine's entry: start-up, the line loop and close-down.
//
// The data file is read in pieces of at most 4,094 characters up to and
// including a line feed, a carriage return and line feed pair counting as one
// character.  Each piece is a line: its terminator is cut, its characters are
// tested and folded into the checksum, it is split into the record's fields
// and every field goes through validate_field.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "line_tokens.h"
#include "vora/catalogue.h"
#include "vora/completion.h"
#include "vora/dump.h"
#include "vora/engine.h"
#include "vora/errors.h"
#include "vora/fields.h"
#include "vora/ini.h"
#include "vora/reference.h"
#include "vora/report.h"
#include "vora/settings.h"

namespace vora {

namespace {

constexpr int kMaxPiece = 4094; // characters one read takes

// A buffered reader of the data file that hands out pieces of lines.
class LineReader {
public:
  explicit LineReader(FILE *file) : file_(file) {}

  // Reads the next piece into out (which has room for kMaxPiece + 2 bytes)
  // and returns its length; 0 at the end of the file.
  int read_piece(char *out) {
    int n = 0;
    while (n < kMaxPiece) {
      if (pos_ == end_ && !refill())
        break;
      size_t take = end_ - pos_;
      if (take > static_cast<size_t>(kMaxPiece - n))
        take = kMaxPiece - n;
      const char *lf = static_cast<const char *>(std::memchr(buf_ + pos_, '\n', take));
      size_t chunk = lf != nullptr ? static_cast<size_t>(lf - (buf_ + pos_)) + 1 : take;
      std::memcpy(out + n, buf_ + pos_, chunk);
      pos_ += chunk;
      n += static_cast<int>(chunk);
      if (lf != nullptr)
        return n;
    }
    // A carriage return and line feed pair counts as one character: a full
    // piece that ends with the carriage return of such a pair takes its line
    // feed too (the piece is then one byte longer than kMaxPiece).
    if (n == kMaxPiece && out[n - 1] == '\r' && peek() == '\n') {
      ++pos_;
      out[n++] = '\n';
    }
    return n;
  }

private:
  bool refill() {
    pos_ = 0;
    end_ = std::fread(buf_, 1, sizeof buf_, file_);
    return end_ > 0;
  }
  int peek() {
    if (pos_ == end_ && !refill())
      return EOF;
    return static_cast<unsigned char>(buf_[pos_]);
  }

  FILE *file_;
  char buf_[65536];
  size_t pos_ = 0;
  size_t end_ = 0;
};

void show_banner() {
  const RunSettings &s = run_settings();
  const RulesVersion &v = *record().version;
  std::fprintf(stderr, "VORA Record Validation Program\n");
  std::fprintf(stderr, "%s.\n", s.program_name);
  std::fprintf(stderr, "Validation Rules Version %s\n", v.rules_version);
  std::fprintf(stderr, "Date written: %s\n", v.date_written);
  char text[64];
  std::snprintf(text, sizeof text, "Sizeof FLD:%u\n", static_cast<unsigned>(sizeof(FLD)));
  verbose_print(text, 1);
}

// Names the information file and deletes the one an earlier run left, before
// any file is opened, so that a run that fails early leaves no stale counts.
void name_information_file() {
  const RunSettings &s = run_settings();
  const RecordProfile &p = *record().profile;
  RunCounters &c = run_counters();
  if (s.field_dump) {
    std::snprintf(c.inf_file, sizeof c.inf_file, "%08lu%s", s.dump_number, p.inf_suffix);
  } else {
    std::snprintf(c.inf_file, sizeof c.inf_file, "%s.INF", p.code);
    if (s.country[6])
      c.inf_file[2] = '1';
  }
  std::remove(c.inf_file);
}

[[noreturn]] void cannot_open(const char *name, int code) {
  std::fprintf(stderr, "Can't open: %s\n", name);
  internal_error(code);
}

void open_normal_files() {
  const RunSettings &s = run_settings();
  OutputFiles &out = output_files();
  std::printf("Processing data file %s.\n", s.data_file_name);
  out.data = std::fopen(s.data_file_name, "rb");
  if (out.data == nullptr)
    cannot_open(s.data_file_name, IERR_FINPUT);
  out.report = std::fopen(record().profile->error_file, "w");
  if (out.report == nullptr)
    cannot_open(record().profile->error_file, IERR_FOUTPUT);
}

// The record-type character: the third character of the first field's raw
// text, read before the line is split.
char record_type_character(const char *line, int length) {
  const FLD &first = record().layout[0];
  const int start = run_settings().input_format == 1 && line[0] == '"' ? 1 : 0;
  if (first.width < 3 || start + 2 >= length)
    return '\0';
  return line[start + 2];
}

// Reports the illegal character ch at the 0-based position k of the line.
void illegal_character(unsigned char ch, int k) {
  char message[256];
  std::snprintf(message, sizeof message,
                "\nIllegal character (%c) in Data File, Line %lu at position "
                "%d.\nProcessing terminated due to illegal character.\n",
                ch == 0 ? ' ' : ch, run_counters().line_no, k + 1);
  structure_error(message);
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLows = 0x7f7f7f7f7f7f7f7full;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The bytes of a word that equal c, marked by their high bits (exactly).
uint64_t bytes_equal(uint64_t word, unsigned char c) {
  const uint64_t x = word ^ (kOnes * c);
  return ~(((x & kLows) + kLows) | x | kLows);
}

// The bytes of a word below 32 or above 127, marked by their high bits.
uint64_t bytes_illegal(uint64_t word) {
  return (~((word & kLows) + kOnes * 0x60) | word) & kHighs;
}

// Folds the characters of the text into the checksum eight at a time and
// returns true, or returns false, folding nothing, when the text holds a
// character that is illegal here.  In a text of legal characters the only
// white space is the space (and, where tabs separate, the tab), so the
// checksum is the exclusive-or of all characters with the spaces' and tabs'
// contributions taken back out.
template <bool kTabsSeparate> bool fold_legal_text(const char *line, int scan_length) {
  uint64_t folded = 0;  // exclusive-or of the words
  uint64_t illegal = 0; // marks of illegal characters
  int k = 0;
  for (; k + 8 <= scan_length; k += 8) {
    uint64_t word;
    std::memcpy(&word, line + k, sizeof word);
    uint64_t bad = bytes_illegal(word);
    folded ^= word ^ (bytes_equal(word, ' ') >> 2); // a mark is 0x80, a space 0x20
    if constexpr (kTabsSeparate) {
      const uint64_t tabs = bytes_equal(word, '\t');
      bad &= ~tabs;
      folded ^= (tabs >> 7) * '\t';
    }
    illegal |= bad;
  }
  unsigned char tail = 0;
  for (; k < scan_length; ++k) {
    const unsigned char ch = static_cast<unsigned char>(line[k]);
    if ((ch < 32 || ch > 127) && !(kTabsSeparate && ch == '\t'))
      return false;
    if (!is_space_char(ch))
      tail ^= ch;
  }
  if (illegal != 0)
    return false;
  folded ^= folded >> 32;
  folded ^= folded >> 16;
  folded ^= folded >> 8;
  run_counters().checksum ^= static_cast<unsigned char>(folded) ^ tail;
  return true;
}

// Tests the characters of the text (without its terminator and the carriage
// returns and line feeds that end it) and folds them into the checksum.  A
// text with an illegal character is taken one character at a time, so that
// each one is reported in turn.
void scan_characters(const char *line, int scan_length) {
  RunCounters &c = run_counters();
  const bool tabs_separate = run_settings().input_format == 2;
  if constexpr (std::endian::native == std::endian::little) {
    if (tabs_separate ? fold_legal_text<true>(line, scan_length)
                      : fold_legal_text<false>(line, scan_length))
      return;
  }
  for (int k = 0; k < scan_length; ++k) {
    const unsigned char ch = static_cast<unsigned char>(line[k]);
    if ((ch < 32 || ch > 127) && !(ch == '\t' && tabs_separate))
      illegal_character(ch, k);
    if (!is_space_char(ch))
      c.checksum ^= ch;
  }
}

// Splits the line and tests its field count, short by tolerance fields at
// most; false when the line has no fields to validate.
bool split_and_count(const char *line, int length, int tolerance) {
  RunCounters &c = run_counters();
  const RecordProfile &p = *record().profile;
  const char type_char = record_type_character(line, length);
  char message[128];
  if (length == 0) {
    std::snprintf(message, sizeof message, "Zero length line(ln= %08lu) in Data File.", c.line_no);
    structure_error(message);
    return false;
  }
  const int n = split_line();
  switch (run_settings().input_format) {
  case 2:
    break;
  case 3:
    if (n + tolerance < p.field_count && type_char == '0') {
      std::snprintf(message, sizeof message, "Only %d full field(s) in Line %08lu\n", n, c.line_no);
      structure_error(message);
    }
    break;
  default:
    if (n == -1) {
      structure_error("Illegal character (\") in Data File\n");
      break;
    }
    if (n + tolerance < p.field_count && type_char == '0') {
      std::snprintf(message, sizeof message, "Only %d fields in Line %08lu\n", n, c.line_no);
      structure_error(message);
    }
    break;
  }
  return true;
}

} // namespace

void verbose_print(const char *text, unsigned level) {
  if (level <= run_settings().diagnostic_level) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
  }
}

void wait_for_keypress() {
  (void)std::fgetc(stdin);
}

void run_validation(int argc, char **argv, const RecordSet &set) {
  bind_record(set);
  RunSettings &s = run_settings();
  RunCounters &c = run_counters();
  OutputFiles &out = output_files();
  c.start_time = std::time(nullptr);
  copy_text(s.program_name, argc > 0 ? argv[0] : "", sizeof s.program_name);

  parse_command_line(argc, argv);
  if (s.field_dump)
    apply_dump_settings();
  else
    show_banner();
  name_information_file();

  if (s.field_dump)
    open_dump_files();
  else
    open_normal_files();
  load_reference_data();
  print_report_heading();
  const RulesVersion &v = *record().version;
  if (!s.field_dump)
    ini_set("Main", "Version", "2.27", c.inf_file);
  ini_set("Main", "RulesVersion", v.rules_version, c.inf_file);
  ini_set("Main", "DateWritten", v.date_written, c.inf_file);

  char *line = line_buffer();
  std::memset(line, 0, kLineBufferSize);
  static LineReader reader(out.data);
  const int field_count = record().profile->field_count;
  RuleDef *const rules = record().rules;
  // The field-count tests accept one field fewer for a record-type code
  // that holds "021".
  const int tolerance = std::strstr(record().profile->code, "021") != nullptr ? 1 : 0;
  c.line_no = 1;
  for (int got = reader.read_piece(line); got > 0; got = reader.read_piece(line)) {
    if (s.error_limit != 0 && c.error_count >= s.error_limit)
      break;
    const unsigned long errors_before = c.error_count;
    clear_line_tokens(); // the table described the line before

    int length = got;
    if (line[length - 1] == '\n') {
      line[--length] = '\0';
      if (length > 0 && line[length - 1] == '\r')
        line[--length] = '\0';
    }
    c.line_length = length;
    int scan_length = length;
    while (scan_length > 0 && (line[scan_length - 1] == '\r' || line[scan_length - 1] == '\n'))
      line[--scan_length] = '\0';

    scan_characters(line, scan_length);
    const bool has_fields = split_and_count(line, length, tolerance);
    if (has_fields && c.line_no == 1) {
      const std::string_view id = field_raw(1);
      copy_text(c.institution_id, id.data(), sizeof c.institution_id);
    }
    if (s.field_dump)
      begin_dump_line();
    if (has_fields && s.field_dump) {
      for (int i = 0; i < field_count; ++i) {
        current_field = i;
        dump_field(validate_field(i, rules), i, out.dump);
      }
    } else if (has_fields && !s.structure_only) {
      for (int i = 0; i < field_count; ++i) {
        current_field = i;
        validate_field(i, rules);
      }
    }
    if (!s.quiet) {
      if ((c.line_no - 1) % 50 == 0)
        std::printf("\n%08lu: ", c.line_no - 1);
      std::fputc(c.error_count == errors_before ? '.' : 'X', stdout);
    }
    ++c.line_no;
    if (s.error_limit != 0 && c.error_count > s.error_limit && !s.field_dump)
      std::printf("\nThe maximum number of errors has been exceeded.\nProcessing will be "
                  "terminated.\n");
    std::memset(line, 0, static_cast<size_t>(got) + 1);
    if (s.field_dump)
      end_dump_line();
  }

  --c.line_no;
  // A read that failed (a directory named as the data file, a failing disk)
  // ended the loop early: the report would cover only part of the data.
  if (std::ferror(out.data)) {
    std::fprintf(stderr, "Can't read: %s\n", s.data_file_name);
    internal_error(IERR_FINPUT);
  }
  if (s.field_dump) {
    write_run_summary();
    std::fclose(out.data);
    out.data = nullptr;
    close_dump_files();
  } else {
    std::fclose(out.data);
    out.data = nullptr;
    close_output(out.report, record().profile->error_file);
  }
  c.end_time = std::time(nullptr);
  complete_run(argc, argv);
  if (s.explain && catalogue_loaded())
    release_catalogue();
  if (s.wait_for_key)
    wait_for_keypress();
  std::exit(c.error_count == 0 ? 1 : 0);
}

} // namespace vora
