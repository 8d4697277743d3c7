// driver.cpp - the engine's entry: start-up, the line loop and close-down.
//
// A run opens (settings, banner, files, reference data, the first keys of the
// information file), takes one step per piece of the data file (reader.h),
// and closes (totals, information file, control file, exit status).  A step
// cuts the piece's line end, tests its characters and folds them into the
// checksum, splits it into the record's fields and hands every field to
// validate_field.
#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "catalogue.h"
#include "completion.h"
#include "dump.h"
#include "errors.h"
#include "line_tokens.h"
#include "record_kinds.h"
#include "report.h"
#include "vora/directory_lock.h"
#include "vora/engine.h"
#include "vora/fields.h"
#include "vora/line_fault.h"
#include "vora/own_files.h"
#include "vora/reader.h"
#include "vora/reference.h"
#include "vora/settings.h"
#include "vora/split.h"
#include "vora/structure.h"
#include "vora/version.h"
#include "word_scan.h"
#include "worker.h"

namespace vora {

namespace {

// The size of a layout entry that the banner shows: what an entry took when
// the record's shape was settled.  The entry has since lost members that no
// code read, and the banner keeps its text.
constexpr unsigned kShownEntrySize = 120;

void show_banner() {
  const RunSettings &s = run_settings();
  const RulesVersion &v = *record().version;
  std::fprintf(stderr, "VORA Record Validation Program\n");
  std::fprintf(stderr, "%s.\n", s.program_name);
  std::fprintf(stderr, "Validation Rules Version %s\n", v.rules_version);
  std::fprintf(stderr, "Date written: %s\n", v.date_written);
  char text[64];
  std::snprintf(text, sizeof text, "Sizeof FLD:%u\n", kShownEntrySize);
  verbose_print(text, 1);
}

// Names the information file and deletes the one an earlier run left, before
// any file is opened, so that a run that fails early leaves no stale counts.
// One that exists and cannot be deleted ends the run before anything else is
// opened or written.
void name_information_file() {
  const RunSettings &s = run_settings();
  const RecordProfile &p = *record().profile;
  RunFacts &c = run_facts();
  if (s.field_dump) {
    std::snprintf(c.inf_file, sizeof c.inf_file, "%08lu%s", s.dump_number, p.inf_suffix);
  } else {
    std::snprintf(c.inf_file, sizeof c.inf_file, "%s.INF", p.code);
    if (s.country[6])
      c.inf_file[2] = '1';
  }
  if (std::remove(c.inf_file) == 0 || errno == ENOENT)
    return;
  // An old file left in place would be taken for this run's outcome.
  std::fprintf(stderr, "Can't write: %s\n", c.inf_file);
  c.inf_file[0] = '\0'; // nothing more is written to it
  internal_error(IERR_FOUTPUT);
}

[[noreturn]] void cannot_open(const char *name, int code) {
  std::fprintf(stderr, "Can't open: %s\n", name);
  internal_error(code);
}

// Takes the program's lock on its working directory: an exclusive flock on
// its valid-entries file, which every run reads from there, opened for
// reading only.  The lock lasts until the process ends, however it ends, and
// leaves no file behind; runs of other programs use other files and do not
// wait for it.  A second run of the same program stops here, before it has
// deleted or written anything.  Where the lock cannot be taken at all (no
// valid-entries file, which the run will report when it loads it, or a file
// system without locks) the run goes on without one.  The descriptor, and
// with it the lock, stays open until the process ends.  Holding the lock, the
// run rewrites its settings files through one temporary file of a fixed
// name, and first removes the one that a killed run may have left.
void lock_working_directory() {
  const RecordProfile &p = *record().profile;
  RunFacts &c = run_facts();
  int fd = -1;
  switch (take_directory_lock(p.valid_entries_file, 0, fd)) {
  case DirectoryLock::unguarded:
    return;
  case DirectoryLock::not_a_file:
    // A FIFO or a device is no list of codes, and reading one could wait
    // for ever.
    cannot_open(p.valid_entries_file, IERR_FINPUT);
  case DirectoryLock::held: {
    char cwd[4096];
    std::fprintf(stderr, "Another run of %s holds the working directory %s.\n", p.code,
                 ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".");
    internal_error(IERR_FOUTPUT);
  }
  case DirectoryLock::taken:
    break;
  }
  std::snprintf(c.temp_file, sizeof c.temp_file, "%s.tmp", p.code);
  ::unlink(c.temp_file);
}

void open_normal_files() {
  const RunSettings &s = run_settings();
  OutputFiles &out = output_files();
  std::printf("Processing data file %s.\n", s.data_file_name);
  out.data = std::fopen(s.data_file_name, "rb");
  if (out.data == nullptr)
    cannot_open(s.data_file_name, IERR_FINPUT);
  // The old report keeps its bytes until the run has loaded what it needs to
  // start: a run that cannot start leaves the previous run's outputs alone.
  out.report = open_output(record().profile->error_file, false);
  if (out.report == nullptr)
    cannot_open(record().profile->error_file, IERR_FOUTPUT);
}

// Reports the fault s of the current line in the run's input format.
void report_fault(const LineStructure &s) {
  char message[256];
  write_fault_sentence(message, sizeof message, s, run_counters().line_no,
                       run_settings().input_format);
  structure_error(message);
}

// Reports the illegal character ch at the 0-based position k of the line.
void illegal_character(unsigned char ch, int k) {
  report_fault({LineFault::illegal_character, k + 1, ch, 0});
}

// Folds the characters of the text into the checksum eight at a time and
// returns true, noting in quoted whether it holds a double quote, or returns
// false, folding nothing, when the text holds a character that is illegal
// here.  In a text of legal characters the only
// white space is the space (and, where tabs separate, the tab), so the
// checksum is the exclusive-or of all characters with the spaces' and tabs'
// contributions taken back out.
template <bool kTabsSeparate>
bool fold_legal_text(const char *line, int scan_length, bool &quoted) {
#if defined(__SSE2__)
  // Sixteen characters at a time; in the current line the last, short group
  // is read whole and the characters beyond the text are masked off.
  if (is_current_line(line) && scan_length <= kLineBufferSize - 16) {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i lowest = _mm_set1_epi8(32); // signed: bytes above 127 are below it too
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i folded = _mm_setzero_si128();
    __m128i illegal = _mm_setzero_si128();
    __m128i quotes = _mm_setzero_si128();
    // Folds sixteen characters, of which those in the lanes of inside count.
    const auto fold = [&](const __m128i chunk, const __m128i inside) {
      __m128i bad = _mm_cmplt_epi8(chunk, lowest);
      __m128i blank = _mm_cmpeq_epi8(chunk, space);
      if constexpr (kTabsSeparate) {
        const __m128i tabs = _mm_cmpeq_epi8(chunk, tab);
        bad = _mm_andnot_si128(tabs, bad);
        blank = _mm_or_si128(blank, tabs);
      }
      illegal = _mm_or_si128(illegal, _mm_and_si128(bad, inside));
      quotes = _mm_or_si128(quotes, _mm_and_si128(_mm_cmpeq_epi8(chunk, quote), inside));
      folded = _mm_xor_si128(folded, _mm_and_si128(_mm_andnot_si128(blank, chunk), inside));
    };
    const __m128i all = _mm_set1_epi8(-1);
    int k = 0;
    for (; k + 16 <= scan_length; k += 16)
      fold(_mm_loadu_si128(reinterpret_cast<const __m128i *>(line + k)), all);
    if (k < scan_length)
      fold(_mm_loadu_si128(reinterpret_cast<const __m128i *>(line + k)),
           _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(scan_length - k))));
    if (_mm_movemask_epi8(illegal) != 0)
      return false;
    quoted = _mm_movemask_epi8(quotes) != 0;
    folded = _mm_xor_si128(folded, _mm_srli_si128(folded, 8));
    folded = _mm_xor_si128(folded, _mm_srli_si128(folded, 4));
    folded = _mm_xor_si128(folded, _mm_srli_si128(folded, 2));
    folded = _mm_xor_si128(folded, _mm_srli_si128(folded, 1));
    run_counters().checksum ^= static_cast<unsigned char>(_mm_cvtsi128_si32(folded));
    return true;
  }
#endif
  uint64_t folded = 0;  // exclusive-or of the words
  uint64_t illegal = 0; // marks of illegal characters
  uint64_t quotes = 0;  // marks of double quotes
  int k = 0;
  for (; k + 8 <= scan_length; k += 8) {
    uint64_t word;
    std::memcpy(&word, line + k, sizeof word);
    uint64_t bad = bytes_illegal(word);
    quotes |= bytes_equal(word, '"');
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
    if (is_illegal_character(ch, kTabsSeparate))
      return false;
    if (!is_space_char(ch))
      tail ^= ch;
    if (ch == '"')
      quotes = 1;
  }
  if (illegal != 0)
    return false;
  quoted = quotes != 0;
  folded ^= folded >> 32;
  folded ^= folded >> 16;
  folded ^= folded >> 8;
  run_counters().checksum ^= static_cast<unsigned char>(folded) ^ tail;
  return true;
}

// What the scan of a line's characters tells its split.
struct ScannedText {
  bool legal;  // no illegal character: the text's first NUL ends it
  bool quoted; // it holds a double quote (when legal)
};

// Tests the characters of the text (without its terminator and the carriage
// returns and line feeds that end it) and folds them into the checksum.  A
// text with an illegal character is taken one character at a time, so that
// each one is reported in turn.
ScannedText scan_characters(const char *line, int scan_length) {
  RunCounters &c = run_counters();
  const bool tabs_separate = run_settings().input_format == InputFormat::tab;
  if constexpr (std::endian::native == std::endian::little) {
    bool quoted = true;
    if (tabs_separate ? fold_legal_text<true>(line, scan_length, quoted)
                      : fold_legal_text<false>(line, scan_length, quoted))
      return {true, quoted};
  }
  for (int k = 0; k < scan_length; ++k) {
    const unsigned char ch = static_cast<unsigned char>(line[k]);
    if (is_illegal_character(ch, tabs_separate))
      illegal_character(ch, k);
    if (!is_space_char(ch))
      c.checksum ^= ch;
  }
  return {false, true};
}

// Splits the line and tests its field count, short by tolerance fields at
// most; false when the line has no fields to validate.  The scan of its
// text (scan_length characters) may spare the split a look at it.
bool split_and_count(char *line, int length, int scan_length, ScannedText scanned, int tolerance) {
  const RecordProfile &p = *record().profile;
  const char type_char = record_type_character(record(), run_settings().input_format, line, length);
  if (length == 0) {
    report_fault({LineFault::empty_line, 0, 0, 0});
    return false;
  }
  const InputFormat format = run_settings().input_format;
  const int n = scanned.legal && !scanned.quoted && scan_length > 0
                    ? split_plain_line(line, format, length, scan_length)
                    : split_line_at(line, format, length);
  switch (format) {
  case InputFormat::tab:
    break;
  case InputFormat::fixed:
    if (too_few_fields(n, p.field_count, tolerance, type_char))
      report_fault({LineFault::short_line, 0, 0, n});
    break;
  case InputFormat::comma:
    if (n == -1) {
      report_fault({LineFault::quote, 0, 0, n});
      break;
    }
    if (too_few_fields(n, p.field_count, tolerance, type_char))
      report_fault({LineFault::short_line, 0, 0, n});
    break;
  }
  return true;
}

LineLoop line_loop() {
  const RunSettings &s = run_settings();
  const RecordSet &r = record();
  const int tolerance = missing_fields_allowed(*r.profile);
  bool every_field = !s.only_selected && !s.verbose;
  for (int i = 0; i < r.profile->field_count; ++i)
    every_field = every_field && r.layout[i].skip == 0;
  return {r.profile->field_count, r.rules, tolerance,  s.field_dump,
          s.structure_only,       s.quiet, every_field};
}

// Start-up: settings, banner, files, reference data, the report heading and
// the first keys of the information file.
void open_run(int argc, char **argv) {
  RunSettings &s = run_settings();
  run_facts().start_time = std::time(nullptr);
  parse_command_line(argc, argv); // also names the program (s.program_name)
  if (s.field_dump)
    apply_dump_settings();
  else
    show_banner();
  refuse_own_file_as_data();
  lock_working_directory();
  name_information_file();

  if (s.field_dump)
    open_dump_files();
  else
    open_normal_files();
  load_reference_data();
  if (!s.field_dump)
    truncate_output(output_files().report, record().profile->error_file);
  print_report_heading();
  const RulesVersion &v = *record().version;
  if (!s.field_dump)
    info_set("Main", "Version", kKitVersion);
  info_set("Main", "RulesVersion", v.rules_version);
  info_set("Main", "DateWritten", v.date_written);
  write_info_file();
}

} // namespace

bool error_limit_reached() {
  const unsigned long limit = run_settings().error_limit;
  return limit != 0 && run_counters().error_count >= limit;
}

void check_line(char *line, int got, const LineLoop &loop) {
  RunCounters &c = run_counters();
  OutputFiles &out = output_files();
  clear_line_tokens(); // the table described the line before

  const PieceText text = cut_line_end(line, got);
  c.line_length = text.length;
  const ScannedText scanned = scan_characters(line, text.scan_length);
  const bool has_fields =
      split_and_count(line, text.length, text.scan_length, scanned, loop.tolerance);
  if (has_fields && c.line_no == 1) {
    const std::string_view id = field_raw(1);
    copy_text(c.institution_id, id.data(), sizeof c.institution_id);
  }
  if (loop.dump)
    begin_dump_line();
  if (has_fields && loop.dump) {
    for (int i = 0; i < loop.field_count; ++i) {
      current_field = i;
      dump_field(validate_field(i, loop.rules), i, out.dump);
    }
  } else if (has_fields && !loop.structure_only && loop.every_field) {
    validate_every_field(loop.field_count, loop.rules);
  } else if (has_fields && !loop.structure_only) {
    for (int i = 0; i < loop.field_count; ++i) {
      current_field = i;
      validate_field(i, loop.rules);
    }
  }
}

void end_line(unsigned long errors_before, const LineLoop &loop) {
  RunCounters &c = run_counters();
  if (!loop.quiet) {
    if ((c.line_no - 1) % 50 == 0)
      std::printf("\n%08lu: ", c.line_no - 1);
    std::fputc(c.error_count == errors_before ? '.' : 'X', stdout);
  }
  ++c.line_no;
  const unsigned long limit = run_settings().error_limit;
  if (limit != 0 && c.error_count > limit && !loop.dump)
    std::printf("\nThe maximum number of errors has been exceeded.\nProcessing will be "
                "terminated.\n");
}

// One step: the piece of got characters in the line buffer, from its line
// end to its progress mark; the buffer is cleared for the next piece.
void validate_line(char *line, int got, const LineLoop &loop) {
  const unsigned long errors_before = run_counters().error_count;
  check_line(line, got, loop);
  end_line(errors_before, loop);
  std::memset(line, 0, static_cast<size_t>(got) + 1);
  if (loop.dump)
    end_dump_line();
}

namespace {

// Close-down: the files, the totals, the information file, the control
// file and the exit status.
[[noreturn]] void close_run(int argc, char **argv) {
  const RunSettings &s = run_settings();
  RunCounters &c = run_counters();
  OutputFiles &out = output_files();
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
  run_facts().end_time = std::time(nullptr);
  complete_run(argc, argv);
  if (s.explain && catalogue_loaded())
    release_catalogue();
  if (s.wait_for_key)
    wait_for_keypress();
  check_console_streams();
  std::exit(c.error_count == 0 ? 1 : 0);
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

// The line buffer takes the longest piece that one read gives, and a piece
// taken in place may be read as the line buffer is read.
static_assert(kPieceRoom <= kLineBufferSize);
static_assert(kPieceInPlaceRoom >= kLineBufferSize + 16);

bool validates_in_place(const LineLoop &loop) {
  return !loop.dump && run_settings().input_format != InputFormat::fixed;
}

void check_line_in_place(char *piece, int got, const LineLoop &loop) {
  const char *&in_place = LineTokenAccess::block_line(thread_scanner());
  in_place = piece;
  check_line(piece, got, loop);
  clear_line_tokens();
  in_place = nullptr;
}

void run_validation(int argc, char **argv, const RecordSet &set) {
  bind_record(set);
  open_run(argc, argv);
  static PieceReader reader(output_files().data);
  const LineLoop loop = line_loop();
  char *line = line_buffer();
  std::memset(line, 0, kLineBufferSize);
  run_counters().line_no = 1;
  if (!run_pipelined(reader, loop)) {
    // A delimited line that ends with its line feed in the bytes the reader
    // holds is validated there; any other piece in the line buffer.
    const bool in_place = validates_in_place(loop);
    for (;;) {
      char *piece = nullptr;
      int got = in_place ? reader.take_piece_in_place(piece) : 0;
      if (got == 0) {
        got = reader.read_piece(line);
        if (got == 0)
          break;
      }
      if (error_limit_reached()) {
        run_facts().stopped_at_limit = true;
        break;
      }
      if (piece != nullptr) {
        // The reader's bytes need no clearing after the step.
        const unsigned long errors_before = run_counters().error_count;
        check_line_in_place(piece, got, loop);
        end_line(errors_before, loop);
      } else {
        validate_line(line, got, loop);
      }
    }
  }
  close_run(argc, argv);
}

} // namespace vora
