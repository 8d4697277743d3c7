// line_scanner.cpp - a scanner's record binding and the lines it takes: a
// piece read or given, its line end cut, its structure tested and its
// fields split, in the scanner's own buffer.
#include "vora/line_scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "errors.h"
#include "line_tokens.h"
#include "record_kinds.h"
#include "vora/structure.h"

namespace vora {

void bind_scanner(LineScanner &s, const RecordSet &set) {
  if (set.profile != nullptr && set.profile->field_count > kMaxRecordFields) {
    std::fprintf(stderr, "A record of %d fields has more than the %d the engine holds.\n",
                 set.profile->field_count, kMaxRecordFields);
    internal_error(IERR_MEMORY);
  }
  LineTokenAccess::record_slot(s) = set;
  LineTokenAccess::tolerance(s) = set.profile != nullptr ? missing_fields_allowed(*set.profile) : 0;
  refit_line_tokens(s); // the line split last is read through the new record's widths
}

LineScanner::LineScanner(const RecordSet &record, Dialect dialect) : dialect_(dialect) {
  bind_scanner(*this, record);
}

void LineScanner::take(const char *data, size_t n) {
  // The buffer is all NUL but for what the line before wrote: a split reads
  // NULs after a line's text, and columns beyond its end.
  std::memset(line_, 0, used_);
  clear_line_tokens(*this);
  if (n > static_cast<size_t>(kPieceRoom - 1))
    n = static_cast<size_t>(kPieceRoom - 1); // the longest piece a read gives
  std::memcpy(line_, data, n);
  used_ = n + 1;
  ++number_;
}

bool LineScanner::read(PieceReader &reader) {
  std::memset(line_, 0, used_);
  used_ = 0;
  const int got = reader.read_piece(line_);
  if (got == 0)
    return false;
  // The piece is in place: scan it there.
  clear_line_tokens(*this);
  used_ = static_cast<size_t>(got) + 1;
  ++number_;
  const PieceText text = cut_line_end(line_, got);
  length_ = text.length;
  structure_ = test_line_structure(*this, line_, text, dialect_.format);
  return true;
}

const LineStructure &LineScanner::scan(std::string_view piece) {
  take(piece.data(), piece.size());
  const PieceText text = cut_line_end(line_, static_cast<int>(used_ - 1));
  length_ = text.length;
  structure_ = test_line_structure(*this, line_, text, dialect_.format);
  return structure_;
}

int LineScanner::split(std::string_view text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(kMaxPiece));
  take(text.data(), n);
  length_ = static_cast<int>(n);
  structure_ = {};
  if (n == 0)
    return 0;
  structure_.fields = split_scanner_line(*this, line_, dialect_.format, length_, -1);
  return structure_.fields;
}

} // namespace vora
