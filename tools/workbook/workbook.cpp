// workbook.cpp - the kit's workbooks, written with libxlsxwriter (see
// workbook.h).  Without the library every Workbook fails to open with
// kUnavailable, so that the commands can say which option they lack.
#include "workbook.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "safe_file.h"

#if VORA_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace vora_workbook {

const char *const kUnavailable =
    "this vora was built without the workbook writer (libxlsxwriter): --xlsx is not "
    "available; use --csv FILE --spreadsheet";

#if VORA_HAVE_XLSXWRITER

namespace {

// Whether bytes are well-formed UTF-8 (no overlong form, no surrogate).
bool is_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const size_t n = c < 0x80                 ? 0
                     : c >= 0xC2 && c <= 0xDF ? 1
                     : c >= 0xE0 && c <= 0xEF ? 2
                     : c >= 0xF0 && c <= 0xF4 ? 3
                                              : 4;
    if (n == 4 || (n > 0 && i + n >= bytes.size()))
      return false;
    for (size_t k = 1; k <= n; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2)
        return false;
    }
    if (n >= 2) {
      const auto d = static_cast<unsigned char>(bytes[i + 1]);
      if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
          (c == 0xF4 && d >= 0x90))
        return false;
    }
    i += n + 1;
  }
  return true;
}

// The bytes of a return's value as the UTF-8 text of a cell: text that is
// valid UTF-8 stays as it is, any other byte above 127 is the character of
// the same number (as in the kit's JSON), and a control byte other than a
// tab, which a workbook cannot hold, is written \xNN.
void cell_text(std::string_view bytes, std::string &out) {
  out.clear();
  const bool utf8 = is_utf8(bytes);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else if (c < 0x80 || utf8) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

// A directory of this process's own in the system's temporary directory,
// readable by its owner only; empty when none can be made.
std::string private_directory(std::string &problem) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) {
    problem = "no temporary directory: " + ec.message();
    return {};
  }
  std::mt19937_64 random(
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      std::random_device{}());
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "vora-book-%016llx",
                  static_cast<unsigned long long>(random()));
    const std::filesystem::path dir = base / name;
    // create_directory makes the directory or fails: a name another user
    // planted is never used.
    if (std::filesystem::create_directory(dir, ec) && !ec) {
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      if (ec) {
        std::filesystem::remove(dir, ec);
        break;
      }
      return dir.string();
    }
  }
  problem = "cannot make a temporary directory in " + base.string();
  return {};
}

} // namespace

bool available() {
  return true;
}

bool Table::next_row() {
  column_ = 0;
  if (rows_ >= kMaxRows) {
    ++dropped_;
    dropping_ = true;
    return false;
  }
  ++rows_;
  dropping_ = false;
  return true;
}

void Table::text(std::string_view bytes) {
  if (dropping_ || column_ >= columns_) {
    ++column_;
    return;
  }
  thread_local std::string utf8;
  cell_text(bytes, utf8);
  if (worksheet_write_string(static_cast<lxw_worksheet *>(sheet_), rows_, column_, utf8.c_str(),
                             nullptr) != LXW_NO_ERROR)
    *failed_ = true;
  ++column_;
}

void Table::number(double value) {
  if (!dropping_ && column_ < columns_ &&
      worksheet_write_number(static_cast<lxw_worksheet *>(sheet_), rows_, column_, value,
                             nullptr) != LXW_NO_ERROR)
    *failed_ = true;
  ++column_;
}

Workbook::Workbook() = default;

Workbook::~Workbook() {
  if (book_ != nullptr) {
    // Closing writes the file, which is then removed with the directory.
    workbook_close(static_cast<lxw_workbook *>(book_));
  }
  if (!directory_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
  }
}

bool Workbook::open(std::string &problem) {
  directory_ = private_directory(problem);
  if (directory_.empty())
    return false;
  path_ = directory_ + "/book.xlsx";
  lxw_workbook_options options{};
  // Rows go straight to the sheets' files: memory stays small however many
  // errors a run has.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char *>(directory_.c_str());
  lxw_workbook *book = workbook_new_opt(path_.c_str(), &options);
  if (book == nullptr) {
    problem = "cannot start a workbook in " + directory_;
    return false;
  }
  book_ = book;
  lxw_format *bold = workbook_add_format(book);
  format_set_bold(bold);
  bold_ = bold;
  return true;
}

Table &Workbook::table(std::string_view name, const std::vector<Column> &columns) {
  auto *book = static_cast<lxw_workbook *>(book_);
  const std::string sheet_name(name.substr(0, 31));
  lxw_worksheet *sheet = workbook_add_worksheet(book, sheet_name.c_str());
  auto table = std::make_unique<Table>();
  table->sheet_ = sheet;
  table->book_ = book;
  table->failed_ = &failed_;
  table->columns_ = static_cast<uint16_t>(columns.size());
  if (sheet == nullptr) {
    failed_ = true;
    table->dropping_ = true;
    table->rows_ = kMaxRows; // nothing can be written
    tables_.push_back(std::move(table));
    return *tables_.back();
  }
  lxw_col_t col = 0;
  std::string title;
  for (const Column &c : columns) {
    worksheet_set_column(sheet, col, col, c.width, nullptr);
    cell_text(c.title, title);
    if (worksheet_write_string(sheet, 0, col, title.c_str(), static_cast<lxw_format *>(bold_)) !=
        LXW_NO_ERROR)
      failed_ = true;
    ++col;
  }
  worksheet_freeze_panes(sheet, 1, 0);
  tables_.push_back(std::move(table));
  return *tables_.back();
}

bool Workbook::commit(const std::string &target, std::string &problem) {
  if (book_ == nullptr) {
    problem = target + ": the workbook was not started";
    return false;
  }
  for (const auto &t : tables_) {
    if (t->sheet_ != nullptr && t->columns_ > 0)
      worksheet_autofilter(static_cast<lxw_worksheet *>(t->sheet_), 0, 0, t->rows_,
                           static_cast<lxw_col_t>(t->columns_ - 1));
  }
  const lxw_error closed = workbook_close(static_cast<lxw_workbook *>(book_));
  book_ = nullptr;
  if (closed != LXW_NO_ERROR || failed_) {
    problem = target + ": the workbook cannot be written (" +
              (closed != LXW_NO_ERROR ? lxw_strerror(closed) : "a cell was refused") + ")";
    return false;
  }
  std::ifstream in(path_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    problem = target + ": the workbook cannot be read back from " + path_;
    return false;
  }
  return vora_cli::write_file_safely(target, bytes, problem);
}

#else // without libxlsxwriter

bool available() {
  return false;
}
bool Table::next_row() {
  return false;
}
void Table::text(std::string_view) {}
void Table::number(double) {}
Workbook::Workbook() = default;
Workbook::~Workbook() = default;
bool Workbook::open(std::string &problem) {
  problem = kUnavailable;
  return false;
}
Table &Workbook::table(std::string_view, const std::vector<Column> &) {
  tables_.push_back(std::make_unique<Table>());
  return *tables_.back();
}
bool Workbook::commit(const std::string &target, std::string &problem) {
  problem = target + ": " + kUnavailable;
  return false;
}

#endif

} // namespace vora_workbook
