// workbook.h - the kit's spreadsheet workbooks (.xlsx): sheets that each
// hold one table, written so that a spreadsheet keeps every value as the
// kit wrote it.
//
// A table's header row is bold and frozen, its columns have the widths
// given, and an autofilter covers the rows written.  A cell is text or a
// number as the caller writes it: keys, codes, dates and values of a return
// go in as text, so that leading zeros and 13-digit keys survive; counts go
// in as numbers.
//
//   Workbook book;
//   if (!book.open(problem)) ...
//   Table &t = book.table("Errors", {{"Line", 9}, {"Key", 16}});
//   t.next_row(); t.number(12); t.text("0001234567890");
//   if (!book.commit("errors.xlsx", problem)) ...
//
// The workbook is built in a private temporary directory and copied to its
// target through the kit's safe writer, so a failed write leaves the old
// file as it was.  Where the kit was built without the workbook writer,
// available() is false and open() says so.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vora_workbook {

// Whether this build can write workbooks.
bool available();

// The sentence a command prints for --xlsx where available() is false.
extern const char *const kUnavailable;

// The most data rows a sheet holds (a sheet holds 1,048,576 rows, the
// header one of them).
inline constexpr uint32_t kMaxRows = 1048575;

struct Column {
  std::string_view title;
  double width = 10; // in characters
};

class Workbook;

// One sheet with one table.  Cells are written left to right, one row at a
// time; a row past kMaxRows is dropped and counted.
class Table {
public:
  // Starts the next data row; false (and the row is dropped) when the sheet
  // is full.
  bool next_row();
  void text(std::string_view bytes);
  void number(double value);
  // An empty cell.
  void skip() { ++column_; }
  // Data rows written, and rows dropped because the sheet was full.
  uint32_t rows() const { return rows_; }
  uint64_t dropped() const { return dropped_; }

private:
  friend class Workbook;
  void *sheet_ = nullptr;  // the writer's worksheet
  void *book_ = nullptr;   // the writer's workbook, for its formats
  uint16_t columns_ = 0;   // columns of the table
  uint32_t rows_ = 0;      // data rows written
  uint64_t dropped_ = 0;   // rows past kMaxRows
  uint16_t column_ = 0;    // the next cell's column in the current row
  bool dropping_ = false;  // the current row is dropped
  bool *failed_ = nullptr; // the workbook's failure flag
};

class Workbook {
public:
  Workbook();
  Workbook(const Workbook &) = delete;
  Workbook &operator=(const Workbook &) = delete;
  ~Workbook();

  // Makes the private directory and the workbook in it.  False with
  // problem set when it cannot, or where the build has no workbook writer.
  bool open(std::string &problem);
  // Adds a sheet named name (at most 31 characters) holding one table with
  // these columns; the reference stays valid until commit().
  Table &table(std::string_view name, const std::vector<Column> &columns);
  // Closes the workbook and writes it to target through the safe writer.
  // False with problem set ("<target>: <why>") when any step failed.
  bool commit(const std::string &target, std::string &problem);

private:
  void *book_ = nullptr;  // the writer's workbook
  void *bold_ = nullptr;  // the header rows' format
  std::string directory_; // the private temporary directory
  std::string path_;      // the workbook in it
  std::vector<std::unique_ptr<Table>> tables_;
  bool failed_ = false; // a cell could not be written
};

} // namespace vora_workbook
