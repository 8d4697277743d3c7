// findings.cpp - the table of finding kinds.
#include "findings.h"

#include <iterator>

namespace vora_doctor {

namespace {

// The rows are looked up by position as well as by word, so a row's place must equal the numeric
// value of its Kind: header_row is 4 in the enum and stands fifth here. A new kind needs its
// enumerator and its row put in at the same place in both lists. Each row with Repair::option
// names its option, but an option does not identify a kind, since column_order and column_shift
// share --columns. The words are matched exactly by find_finding_kind, so changing one breaks
// whoever looks the kind up by its old spelling.
constexpr FindingKind kKinds[] = {
    {Kind::empty_file, "empty-file", Severity::stop, Repair::none, "", "the file holds no line",
     "export the return again"},
    {Kind::bom, "bom", Severity::stop, Repair::always, "",
     "a byte-order mark (EF BB BF) opens the file; the program stops at line 1", ""},
    {Kind::line_ends, "line-ends", Severity::stop, Repair::always, "",
     "lines end with CR alone, or with a mix of LF, CR LF and CR; the programs end a line at LF",
     ""},
    {Kind::empty_lines, "empty-lines", Severity::stop, Repair::always, "",
     "lines with nothing on them, which the program stops at", ""},
    {Kind::header_row, "header-row", Severity::stop, Repair::always, "",
     "a line of the record's field names, which the program reads as a record", ""},
    {Kind::delimiter, "delimiter", Severity::stop, Repair::always, "",
     "fields separated by ';' or '|', which the programs do not read",
     "export the return with commas"},
    {Kind::unknown_record, "unknown-record", Severity::stop, Repair::none, "",
     "no line has the RECID of a contract (81047) or person (81046) record",
     "export the contract or person record, with RECID first"},
    {Kind::wrong_record, "wrong-record", Severity::stop, Repair::none, "",
     "the lines hold the other record than the directory's", "validate them with their program"},
    {Kind::quotes, "quotes", Severity::stop, Repair::none, "",
     "a double quote inside a value, which the program stops at",
     "export the values without double quotes inside them"},
    {Kind::field_count, "field-count", Severity::stop, Repair::partly, "",
     "lines with other than the record's number of fields (or characters, fixed); a surplus of "
     "empty trailing fields is removed",
     "export every field of the record, in its order"},
    {Kind::non_ascii, "non-ascii", Severity::stop, Repair::option, "--ascii",
     "characters outside printable ASCII (Windows-1252 or UTF-8 letters, curly quotes)",
     "export the return as plain ASCII"},
    {Kind::nul_bytes, "nul-bytes", Severity::stop, Repair::none, "", "NUL bytes in lines",
     "export the return as plain text"},
    {Kind::long_lines, "long-lines", Severity::stop, Repair::none, "",
     "lines longer than the programs read at once", "export one record a line"},
    {Kind::column_order, "column-order", Severity::fail, Repair::option, "--columns",
     "columns whose values fit other fields better than their own (two swapped columns), judged "
     "on the values as the certain repairs leave them",
     ""},
    {Kind::whitespace, "whitespace", Severity::fail, Repair::option, "--trim",
     "spaces around coded values", ""},
    {Kind::leading_zeros, "leading-zeros", Severity::fail, Repair::option, "--pad-zeros",
     "codes and key fields (STAFFID, INSTID) that lost their leading zeros (1 for 01)", ""},
    {Kind::number_format, "number-format", Severity::fail, Repair::option, "--numbers",
     "numbers as a spreadsheet writes them: 50, 50.00 or 0.5 for 050.0, thousands separators, "
     "decimal commas, fixed-width numbers (SALREF, TOTSAL) without their leading zeros",
     "re-export the values that stay"},
    {Kind::date_format, "date-format", Severity::fail, Repair::option, "--dates",
     "dates not written yyyymmdd: dd/mm/yyyy, dd.mm.yyyy, yyyy-mm-dd, yyyy/mm/dd, d-Mon-yyyy, "
     "d-Mon-yy, serial numbers, or a mix; each is repaired only where its day, month and "
     "century are certain (a year of two digits where the field's dates leave one century)",
     "re-export the dates as yyyymmdd"},
    {Kind::scientific_notation, "scientific-notation", Severity::fail, Repair::none, "",
     "numbers in scientific notation (4.61E+12), whose digits are lost",
     "re-export the column as text"},
    {Kind::column_shift, "column-shift", Severity::stop, Repair::option, "--columns",
     "a column inserted or deleted, every later value one place off; an inserted column whose "
     "values are all empty or all one constant is left out by --columns, a deleted one is named",
     "export every field of the record, in its order, and no other column"},
    {Kind::encoding, "encoding", Severity::stop, Repair::always, "",
     "the file is written in UTF-16 (two bytes a character, little- or big-endian, with or "
     "without a byte-order mark), not in the single bytes the programs read; the copy is "
     "transcoded, and letters outside ASCII are then non-ascii findings",
     "export the return as plain text"},
    {Kind::non_record_lines, "non-record-lines", Severity::stop, Repair::always, "",
     "lines that hold no record: a title above the header, a row of field descriptions, a "
     "totals line, rows of bare separators, notes before or after the records; they are "
     "removed where no value on them reads as a record's, and a line that may be a broken "
     "record is named and left",
     "export the records alone"},
};

} // namespace

// Gives a view of the constant table, without copying it. The table has static storage, so the
// span and references to its rows stay valid for the whole run.
std::span<const FindingKind> finding_kinds() {
  return kKinds;
}

// Turns the kind straight into an index, with no search and no bounds check. The caller must pass
// a declared enumerator that has a row; Kind::bom, for example, has the value 1 and gives the
// second row.
const FindingKind &finding_kind(Kind k) {
  return kKinds[static_cast<size_t>(k)];
}

// Searches the rows from the top, which is enough for so short a table. The result points into the
// table itself, so the caller must not free it and may keep it.
const FindingKind *find_finding_kind(std::string_view word) {
  for (const FindingKind &k : kKinds) {
    // Compares the characters and the length, not the pointers, so case counts and a prefix does
    // not match: "bom" is found at the second row, "BOM" and "bo" nowhere.
    if (word == k.word)
      return &k;
  }
  return nullptr;
}

// Each entry stands at the place of its kind.
constexpr bool in_order() {
  // Walks the rows, not the enumerators. Were the rows of bom and line_ends swapped, place 1 would
  // hold a kind of value 2 and the result would be false. A kind added at the end of the enum
  // without a row goes unnoticed here, so add both together.
  for (size_t k = 0; k < std::size(kKinds); ++k) {
    if (static_cast<size_t>(kKinds[k].kind) != k)
      return false;
  }
  return true;
}
// Evaluated while compiling, so a misplaced row stops the build instead of making finding_kind
// return another kind's words and severity at run time.
static_assert(in_order(), "the table of kinds is in the order of Kind");

} // namespace vora_doctor
