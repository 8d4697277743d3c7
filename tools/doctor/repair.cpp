// repair.cpp - the repair writer: a repaired copy of a return and the log
// of every change, each written through a temporary file and a rename.
// The repairs that change no value are always made; those that change
// values only when asked, and only where the result is unambiguous.  The
// copy is analysed as it is written, so that what still needs repair is
// known without reading it again.  A large file is repaired in blocks by
// workers (LineRepair for each, RepairHandler over them), each block into
// its own bytes, log entries and analysis, merged in the order of the file.
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "csv.h"
#include "reading.h"
#include "safe_file.h"
#include "vora/platform.h"

namespace vora_doctor {

namespace fs = std::filesystem;

namespace {

// The repaired lines of a piece of the file: the copy's bytes and the log's
// entries, each entry numbered by its line within the piece, so that a
// piece repaired on its own is shifted by the lines before it when it is
// written.
struct Repaired {
  std::string out; // the copy's bytes
  std::string log; // each entry after its line number: ",field,before,after,kind\n"
  std::vector<std::pair<unsigned long, size_t>> entries; // line, end of its entry in log
  unsigned long changes = 0;
  bool keep_log = false; // a log was asked for: the entries are written out

  void clear() {
    out.clear();
    log.clear();
    entries.clear();
    changes = 0;
  }
  void add(unsigned long line, std::string_view field, std::string_view before,
           std::string_view after, const char *kind) {
    ++changes;
    if (!keep_log)
      return;
    log.push_back(',');
    vora_cli::append_csv_field(log, field);
    log.push_back(',');
    vora_cli::append_csv_field(log, before);
    log.push_back(',');
    vora_cli::append_csv_field(log, after);
    log.push_back(',');
    log.append(kind);
    log.push_back('\n');
    entries.emplace_back(line, log.size());
  }
};

// The log: line, field, before, after, kind, as RFC 4180 CSV.
class ChangeLog {
public:
  bool open(const std::string &path, std::string &problem) {
    if (path.empty())
      return true;
    if (!file_.open(path, problem))
      return false;
    asked_ = true;
    std::fputs("line,field,before,after,kind\n", file_.stream());
    return true;
  }
  bool asked() const { return asked_; }
  // The entries of a piece whose lines follow the first lines of the file.
  void add(const Repaired &piece, unsigned long first) {
    count_ += piece.changes;
    std::FILE *f = file_.stream();
    if (f == nullptr)
      return;
    size_t from = 0;
    for (const auto &[line, to] : piece.entries) {
      char number[24];
      const auto [end, ec] = std::to_chars(number, number + sizeof number, first + line);
      std::fwrite(number, 1, static_cast<size_t>(end - number), f);
      std::fwrite(piece.log.data() + from, 1, to - from, f);
      from = to;
    }
  }
  bool finish(std::string &problem) { return !asked_ || file_.finish(problem); }
  bool publish(std::string &problem) { return !asked_ || file_.publish(problem); }
  unsigned long count() const { return count_; }

private:
  vora_cli::SafeFile file_;
  bool asked_ = false; // a log was asked for
  unsigned long count_ = 0;
};

// What tells a file's bytes apart from the bytes it held before: a file
// that another program cuts, rewrites or replaces while it is read differs
// in one of these at the end.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp &o) const {
    return device == o.device && inode == o.inode && size == o.size && modified_ns == o.modified_ns;
  }
};

bool stamp_of(const std::string &path, FileStamp &stamp) {
  const vora::platform::FileInfo info = vora::platform::file_info(path.c_str());
  if (info.kind == vora::platform::FileKind::missing)
    return false;
  stamp = {info.device, info.inode, info.size, info.mtime_ns};
  return true;
}

// Writes the copy a piece at a time on a thread of its own, so that the
// system's copying of the pieces into the file overlaps the reading and
// repair of the next ones.  A few pieces wait at most.
class BlockWriter {
public:
  explicit BlockWriter(std::FILE *file) : file_(file), thread_([this] { run(); }) {}
  ~BlockWriter() { finish(); }
  BlockWriter(const BlockWriter &) = delete;
  BlockWriter &operator=(const BlockWriter &) = delete;

  // Takes bytes to write after those before, and leaves bytes empty (with
  // the room of a piece already written, when there is one).
  void put(std::string &bytes) {
    if (bytes.empty())
      return;
    std::unique_lock<std::mutex> lock(mutex_);
    putting_ = true;
    room_.wait(lock, [this] { return waiting_.size() < kWaiting; });
    putting_ = false;
    waiting_.push_back(std::move(bytes));
    bytes.clear();
    if (!spare_.empty()) {
      bytes.swap(spare_.back());
      spare_.pop_back();
    }
    const bool wake = idle_;
    lock.unlock();
    if (wake)
      piece_.notify_one();
  }
  // Writes what is left and ends the thread; false when a write failed.
  bool finish() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
      }
      piece_.notify_one();
      thread_.join();
    }
    return !failed_;
  }

private:
  static constexpr size_t kWaiting = 16;

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      idle_ = true;
      piece_.wait(lock, [this] { return !waiting_.empty() || done_; });
      idle_ = false;
      if (waiting_.empty())
        return;
      std::string piece = std::move(waiting_.front());
      waiting_.pop_front();
      const bool wake = putting_;
      lock.unlock();
      if (wake)
        room_.notify_one();
      const bool ok = failed_ || std::fwrite(piece.data(), 1, piece.size(), file_) == piece.size();
      piece.clear();
      lock.lock();
      failed_ = failed_ || !ok;
      // Kept for the next piece: no more pieces are ever made than there
      // are places that hold one at once.
      spare_.push_back(std::move(piece));
    }
  }

  std::FILE *file_;
  std::mutex mutex_;
  std::condition_variable piece_, room_; // a piece to write, room for one
  bool idle_ = false;                    // the writer waits for a piece
  bool putting_ = false;                 // put() waits for room
  std::deque<std::string> waiting_;      // pieces to write, in order
  std::vector<std::string> spare_;       // pieces written, whose room is reused
  bool done_ = false;                    // no piece will follow
  bool failed_ = false;                  // read by the writer thread only, and after it ends
  std::thread thread_;
};

const char *word(Kind k) {
  return finding_kind(k).word;
}

bool asked(const RepairOptions &o, ValueKind k) {
  switch (k) {
  case ValueKind::whitespace:
    return o.trim;
  case ValueKind::leading_zeros:
    return o.pad_zeros;
  case ValueKind::number_format:
    return o.numbers;
  case ValueKind::date_format:
    return o.dates;
  // Kinds without an option of their own, scientific among them, are never applied.
  default:
    break;
  }
  return false;
}

// The line with its letters outside ASCII replaced by the fixed table.
bool to_ascii(std::string_view text, std::string &out, unsigned long no, Repaired &log) {
  bool changed = false;
  out.clear();
  for (size_t k = 0; k < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c < 0x80) {
      out.push_back(text[k++]);
      continue;
    }
    const Decoded d = decode_byte(text, k);
    const std::string_view bytes = text.substr(k, static_cast<size_t>(d.bytes));
    if (d.ascii == nullptr) {
      out.append(bytes);
    } else {
      out.append(d.ascii);
      log.add(no, "column " + std::to_string(k + 1), bytes, d.ascii, word(Kind::non_ascii));
      changed = true;
    }
    k += static_cast<size_t>(d.bytes);
  }
  return changed;
}

// What the repair of every line reads, the same for each.
struct RepairPlan {
  const Dialect &dialect; // the file's, with the column order asked for
  const RepairOptions &options;
  const std::vector<int> &order;               // field k comes from column order[k]
  const std::vector<ColumnEvidence> &evidence; // what the whole file says of each field
  const RecordDomains *domains;                // null without a record
  int n;                                       // the record's fields
  int line_columns;                            // the columns of a line the order reads
  bool foreign;                                // ';' or '|' between the fields
  LineEnd written_end;                         // how the copy's lines end
  const char *line_end;                        // and its bytes
};

// The repair of one line after another, on one thread: a repairer for each
// thread that repairs, each with its own splitter and buffers.
class LineRepair {
public:
  explicit LineRepair(const RepairPlan &plan)
      : p_(plan), fields_(static_cast<size_t>(std::max(plan.n, 1))) {
    if (plan.dialect.record != nullptr)
      splitter_ = std::make_unique<FieldSplitter>(*plan.dialect.record, plan.dialect);
  }

  // Repairs line no, which ended with end, into r, and adds what it writes
  // to check, numbered on from written.  With head, no is the line's
  // number in the file; else its number in a piece after the file's first
  // line and its header.
  void line(std::string_view text, LineEnd end, unsigned long no, bool head, Repaired &r,
            Analyzer &check, unsigned long &written);

private:
  const RepairPlan &p_;
  std::unique_ptr<FieldSplitter> splitter_;
  std::string ascii_, line_, repaired_;
  std::vector<std::string> fields_;    // the values repairs changed
  std::string_view value_[kMaxFields]; // the values of the line being repaired
};

void LineRepair::line(std::string_view text, LineEnd end, unsigned long no, bool head, Repaired &r,
                      Analyzer &check, unsigned long &written) {
  const Dialect &dialect = p_.dialect;
  const RepairOptions &options = p_.options;
  const std::vector<int> &order = p_.order;
  const RecordDomains *domains = p_.domains;
  const int n = p_.n, line_columns = p_.line_columns;
  const bool foreign = p_.foreign;
  const LineEnd written_end = p_.written_end;
  if (head && no == 1 && dialect.encoding != Encoding::bytes)
    r.add(no, "", encoding_name(dialect.encoding), "UTF-8", word(Kind::encoding));
  if (head && no == 1 && dialect.bom && text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
    r.add(no, "", "EF BB BF", "", word(Kind::bom));
  }
  if (text.empty()) {
    r.add(no, "", "(empty line)", "", word(Kind::empty_lines));
    return;
  }
  if (head && no == dialect.header_line) {
    r.add(no, "", text, "", word(Kind::header_row));
    return;
  }
  if (domains != nullptr && dialect.records_among &&
      line_holds(*domains, dialect, text) == LineHolds::no_record) {
    r.add(no, "", text, "", word(Kind::non_record_lines));
    return;
  }
  if (end == LineEnd::cr || (end == LineEnd::lf) != (written_end == LineEnd::lf))
    if (end != LineEnd::none)
      r.add(no, "",
            end == LineEnd::cr   ? "CR"
            : end == LineEnd::lf ? "LF"
                                 : "CR LF",
            written_end == LineEnd::lf ? "LF" : "CR LF", word(Kind::line_ends));
  if (options.ascii && to_ascii(text, ascii_, no, r))
    text = ascii_;
  std::string_view result_text = text;
  // The fields of the copy's line, when it reads as the line split here.
  const FieldSplitter *same_split = nullptr;
  if (splitter_ != nullptr && splitter_->split(text)) {
    same_split = splitter_.get();
    if (foreign)
      result_text = splitter_->converted();
  }
  if (same_split != nullptr && splitter_->count() >= 0) {
    FieldSplitter &sp = *splitter_;
    const bool fixed = dialect.format == Format::fixed;
    const int count = sp.count();
    bool changed = false;
    // The delimiter is already a comma in result_text.
    if (foreign && !sp.unconvertible())
      r.add(no, "", std::string(1, dialect.delimiter), ",", word(Kind::delimiter));
    const bool drop = !fixed && line_columns == n && count > n && sp.surplus_empty();
    // Only a line whose fields are those the columns asked for is
    // rewritten field by field: any other keeps every field it has.
    const bool whole = fixed ? count >= domains->record_length : count == line_columns || drop;
    if (drop) {
      r.add(no, "", std::to_string(count) + " fields", std::to_string(n) + " fields",
            word(Kind::field_count));
      changed = true;
    }
    const bool values_asked = options.pad_zeros || options.numbers || options.dates || options.trim;
    // The fields of the copy's line: the split's own, until a repair
    // changes one (then its new value is kept in fields_).
    std::string_view *value = value_;
    for (int k = 0; (drop || values_asked || !order.empty()) && k < n; ++k)
      value[k] = sp.field(order.empty() || !whole ? k : order[static_cast<size_t>(k)]);
    if (!order.empty() && whole) {
      const Kind moved = line_columns > n ? Kind::column_shift : Kind::column_order;
      r.add(no, "", "", columns_list(order), word(moved));
      // The values of the columns left out, each logged.
      for (int c = 0; c < line_columns; ++c) {
        if (std::find(order.begin(), order.end(), c) == order.end())
          r.add(no, "column " + std::to_string(c + 1), sp.field(c), "", word(moved));
      }
      changed = true;
    }
    for (int k = 0; whole && values_asked && k < n; ++k) {
      const Domain &d = domains->field[k];
      // A code changes only when trimmed or padded with zeros.
      if (d.form == Form::code && !options.trim && !options.pad_zeros)
        continue;
      std::string_view &v = value[k];
      for (int step = 0; step < 3; ++step) {
        bool ambiguous = false;
        const ValueKind kind =
            classify_value(d, v, p_.evidence[static_cast<size_t>(k)], repaired_, ambiguous);
        if (kind == ValueKind::none || ambiguous || !asked(options, kind) ||
            (fixed && kind == ValueKind::whitespace) ||
            (fixed && static_cast<int>(repaired_.size()) > d.width))
          break;
        r.add(no, d.name, v, repaired_, value_kind_word(kind));
        fields_[static_cast<size_t>(k)] = repaired_;
        v = fields_[static_cast<size_t>(k)];
        changed = true;
      }
    }
    if (changed && fixed) {
      line_.assign(text);
      int at = 0;
      for (int k = 0; k < n; ++k) {
        const int w = domains->field[k].width;
        std::string cell(value[k]);
        const std::string_view was =
            std::string_view(line_).substr(static_cast<size_t>(at), static_cast<size_t>(w));
        // A column keeps its bytes unless its value changed.
        std::string_view trimmed = was;
        while (!trimmed.empty() && trimmed.back() == ' ')
          trimmed.remove_suffix(1);
        if (trimmed != cell) {
          cell.resize(static_cast<size_t>(w), ' ');
          line_.replace(static_cast<size_t>(at), static_cast<size_t>(w), cell);
        }
        at += w;
      }
      result_text = line_;
      same_split = nullptr;
    } else if (changed) {
      line_.clear();
      const char sep = dialect.delimiter == '\t' ? '\t' : ',';
      const int last = whole || drop ? n : std::min(count, n);
      for (int k = 0; k < last; ++k) {
        if (k > 0)
          line_.push_back(sep);
        const std::string_view v = value[k];
        // Values are a few bytes: a loop, not a call, looks for the comma.
        bool quote = false;
        for (size_t j = 0; sep == ',' && j < v.size() && !quote; ++j)
          quote = v[j] == ',';
        if (quote)
          line_.push_back('"');
        line_ += v;
        if (quote)
          line_.push_back('"');
      }
      if (!whole && !drop && count > n) {
        // The rest of a line the program would not split as meant stays.
        line_.assign(foreign ? sp.converted() : text);
      } else if (!whole && foreign) {
        line_.assign(sp.converted());
      }
      result_text = line_;
      same_split = nullptr;
    }
  }
  r.out.append(result_text);
  if (end != LineEnd::none)
    r.out.append(p_.line_end);
  check.add(result_text, end == LineEnd::none ? LineEnd::none : written_end, ++written, same_split);
}

// Bytes of the copy gathered before they are handed to the writer.
constexpr size_t kPieceBytes = size_t{1} << 20;

// The repair of a large file in blocks: the first blocks (up to the header)
// repaired on the reading thread as lines of the file, each later one by a
// worker on its own, its lines and the copy's numbered from 1 in the block,
// and written in the order of the file, the log's lines shifted by the
// lines before the block.
class RepairHandler : public BlockPass::Handler {
public:
  RepairHandler(const RepairPlan &plan, size_t slots, Analyzer &check, const Dialect &written,
                const std::string &out, const InspectOptions &inspect, BlockWriter &writer,
                ChangeLog &log)
      : plan_(plan), check_(check), writer_(writer), log_(log), head_(plan) {
    head_out_.keep_log = log.asked();
    for (size_t k = 0; k < slots; ++k) {
      parts_.push_back(std::make_unique<Part>(plan, written, out, inspect));
      parts_.back()->out.keep_log = log.asked();
    }
  }
  bool in_line(const char *data, size_t size, bool &more) override {
    const bool ok = each_line(data, size, true, [this](std::string_view text, LineEnd end) {
      head_.line(text, end, ++lines_, true, head_out_, check_, written_);
    });
    writer_.put(head_out_.out);
    log_.add(head_out_, 0);
    head_out_.clear();
    // The header is taken here, and the copy's first lines are its check's
    // own.
    more = lines_ < plan_.dialect.header_line || written_ == 0;
    return ok;
  }
  bool block(size_t slot, const char *data, size_t size) override {
    Part &p = *parts_[slot];
    p.out.clear();
    p.out.out.reserve(size + size / 8);
    p.check.reset();
    p.lines = p.written = 0;
    return each_line(data, size, true, [&p](std::string_view text, LineEnd end) {
      p.repair.line(text, end, ++p.lines, false, p.out, p.check, p.written);
    });
  }
  void merge(size_t slot) override {
    Part &p = *parts_[slot];
    writer_.put(p.out.out);
    log_.add(p.out, lines_);
    check_.merge(p.check);
    lines_ += p.lines;
    written_ += p.written;
  }
  unsigned long written() const { return written_; }

private:
  struct Part {
    Part(const RepairPlan &plan, const Dialect &written, const std::string &out,
         const InspectOptions &inspect)
        : repair(plan), check(written, out, inspect, true) {}
    LineRepair repair;
    Repaired out;
    Analyzer check;
    unsigned long lines = 0, written = 0;
  };
  const RepairPlan &plan_;
  Analyzer &check_;
  BlockWriter &writer_;
  ChangeLog &log_;
  LineRepair head_;
  Repaired head_out_;
  std::vector<std::unique_ptr<Part>> parts_;
  unsigned long lines_ = 0, written_ = 0; // of the file and the copy, merged so far
};

// What is left in the copy at out, which the analysis made as it was
// written (in after) knows unless the copy's own head reads otherwise than
// the lines were written: a first line that now looks like a header, a
// column order, another delimiter or record.  Then the copy is inspected
// again, so that what is said to be left is what inspecting it finds.
void inspect_copy(const std::string &out, const Dialect &written, const InspectOptions &asked,
                  Inspection &after) {
  LineReader reader;
  std::string problem;
  InspectOptions options = asked;
  if (options.record.empty() && written.expected != nullptr)
    options.record = written.expected->kind;
  if (!reader.open(out, problem))
    return;
  const Dialect head = read_dialect(reader, options, out);
  if (reader.failed() || (head.header == written.header && head.order.empty() &&
                          head.delimiter == written.delimiter && head.record == written.record &&
                          head.bom == written.bom && head.encoding == written.encoding &&
                          head.extra_column < 0 && head.missing.empty() && !head.binary))
    return;
  Inspection again;
  if (inspect_file(out, options, again, problem))
    after = again;
}

} // namespace

// Turns 1-3,7,6-5 into 1, 2, 3, 7, 6, 5: a range may run downwards. Only the form is checked here;
// whether the numbers fit the record and name each column once is left to repair_file, which knows
// the record.
bool parse_columns(const std::string &text, std::vector<int> &columns, std::string &problem) {
  columns.clear();
  size_t k = 0;
  while (k < text.size()) {
    size_t end = text.find(',', k);
    if (end == std::string::npos)
      end = text.size();
    const std::string item = text.substr(k, end - k);
    const size_t dash = item.find('-');
    const auto number = [](const std::string &s, int &n) {
      if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
      n = std::stoi(s);
      return n >= 1;
    };
    int a = 0, b = 0;
    if (!number(item.substr(0, dash), a) ||
        (dash != std::string::npos && !number(item.substr(dash + 1), b))) {
      problem =
          "--columns: '" + text + "' is not a list of column numbers such as 1-21,23,22,24-32";
      return false;
    }
    if (dash == std::string::npos)
      b = a;
    for (int c = a; a <= b ? c <= b : c >= b; c += a <= b ? 1 : -1)
      columns.push_back(c);
    k = end + 1;
  }
  if (columns.empty()) {
    problem = "--columns: no column given";
    return false;
  }
  return true;
}

RepairOptions certain_repairs(const Inspection &found) {
  RepairOptions options;
  for (const std::string &o : found.fix_options) {
    if (o == "--pad-zeros")
      options.pad_zeros = true;
    else if (o == "--numbers")
      options.numbers = true;
    else if (o == "--dates")
      options.dates = true;
    else if (o == "--trim")
      options.trim = true;
    else if (o == "--ascii")
      options.ascii = true;
    else if (std::string problem; o.starts_with("--columns "))
      parse_columns(o.substr(10), options.columns, problem);
  }
  if (found.record != nullptr)
    options.record = std::string(found.record->kind);
  return options;
}

bool repair_file(const std::string &in, const std::string &out, const std::string &log_path,
                 const RepairOptions &options, RepairResult &result, std::string &problem) {
  result = RepairResult{};
  InspectOptions inspect;
  inspect.record = options.record;
  inspect.lists_dir = options.lists_dir;
  if (!options.record.empty() && vora_cli::find_kit_record(options.record) == nullptr) {
    problem = "--record: '" + options.record + "' is not contract or person";
    return false;
  }
  LineReader reader;
  if (!reader.open(in, problem))
    return false;
  FileStamp read_from;
  stamp_of(in, read_from);
  if (!vora_cli::refuse_outputs_over_inputs({{out, "the repaired file"}, {log_path, "the log"}},
                                            {{in, "the file to repair"}}, problem))
    return false;
  Dialect dialect = read_dialect(reader, inspect, in);
  if (reader.failed()) {
    problem = reader.problem();
    return false;
  }
  if (dialect.binary) {
    problem = in + ": binary data, not a return (a text file of one record a line)";
    return false;
  }
  const int n = dialect.record != nullptr ? dialect.record->rule_set().profile->field_count : 0;
  std::vector<int> order; // field k comes from column order[k]
  for (int c : options.columns) {
    if (dialect.record == nullptr || c > kMaxFields) {
      problem = "--columns: column " + std::to_string(c) + " is not a column of the record";
      return false;
    }
    order.push_back(c - 1);
  }
  if (!order.empty()) {
    std::vector<int> sorted = order;
    std::ranges::sort(sorted);
    if (static_cast<int>(sorted.size()) != n ||
        std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      problem = "--columns: the list must name " + std::to_string(n) +
                " columns, one for each of the record's fields, each once";
      return false;
    }
  }
  // The columns of a line the list reads: the record's, or more when it
  // leaves columns out (an inserted column).
  const int line_columns =
      order.empty() ? n : std::max(n, *std::max_element(order.begin(), order.end()) + 1);
  // The order asked for, not the one the head suggests.
  dialect.order = order;
  dialect.moved.clear();
  dialect.columns = line_columns == n ? 0 : line_columns;
  dialect.extra_column = -1;
  dialect.missing.clear();

  // What the whole file says of its dates and numbers, when they are to be
  // repaired.
  std::vector<ColumnEvidence> evidence(static_cast<size_t>(n));
  std::string_view text;
  LineEnd end;
  // One bar over the passes: the first pass that learns the columns' forms,
  // when one runs, then the repair.
  const bool learns = (options.dates || options.numbers) && dialect.record != nullptr;
  std::optional<vora_cli::Progress> bar;
  if (!options.progress_label.empty()) {
    bar.emplace(options.progress_label, reader.size() * (learns ? 2 : 1));
    reader.show_progress(&*bar);
  }
  // A large file is shared out among workers.
  const bool in_blocks = BlockPass::worth_it(reader.size());
  if (learns) {
    Analyzer first(dialect, in, inspect, false, true);
    unsigned long no = 0;
    if (!in_blocks || !analyze_in_blocks(reader, dialect, in, inspect, first, true)) {
      while (reader.next(text, end))
        first.add(text, end, ++no);
    }
    if (reader.failed()) {
      problem = reader.problem();
      return false;
    }
    evidence = first.evidence();
    reader.rewind();
    if (bar)
      reader.show_progress(&*bar, reader.size());
  }

  vora_cli::SafeFile file;
  ChangeLog log;
  if (!file.open(out, problem) || !log.open(log_path, problem))
    return false;
  std::FILE *o = file.stream();
  std::setvbuf(o, nullptr, _IONBF, 0); // the pieces go to the file as they are
  BlockWriter writer(o);

  Dialect written = dialect;
  written.encoding = Encoding::bytes;
  written.encoding_bom = false;
  written.bom = false;
  written.header = false;
  written.header_line = 0;
  written.order.clear();
  written.columns = 0;
  written.delimiter = dialect.format == Format::fixed ? '\0'
                      : dialect.format == Format::tab ? '\t'
                                                      : ',';
  Analyzer check(written, out, inspect);
  const RecordDomains *domains =
      dialect.record == nullptr
          ? nullptr
          : &record_domains(*dialect.record, fs::path(in).parent_path().string(),
                            options.lists_dir);
  // CR LF stays where every line of the head has it, unless the whole file
  // is written anew from UTF-16: then lines end as the programs end them.
  const bool crlf = dialect.crlf_only && dialect.encoding == Encoding::bytes;
  const RepairPlan plan{dialect,
                        options,
                        order,
                        evidence,
                        domains,
                        n,
                        line_columns,
                        dialect.delimiter == ';' || dialect.delimiter == '|',
                        crlf ? LineEnd::crlf : LineEnd::lf,
                        crlf ? "\r\n" : "\n"};
  unsigned long written_no = 0;
  if (in_blocks) {
    RepairHandler handler(plan, BlockPass::slots(reader.size()), check, written, out, inspect,
                          writer, log);
    bool ok = false;
    {
      BlockPass pass(reader.size(), handler, true);
      ok = feed_in_blocks(reader, pass);
    }
    if (!ok) {
      // The reading of the file line by line tells why.
      reader.rewind();
      while (reader.next(text, end)) {
      }
      problem = reader.failed() ? reader.problem() : "cannot read " + in;
      return false;
    }
    written_no = handler.written();
  } else {
    LineRepair repair(plan);
    Repaired piece;
    piece.keep_log = log.asked();
    unsigned long no = 0;
    while (reader.next(text, end)) {
      repair.line(text, end, ++no, true, piece, check, written_no);
      if (piece.out.size() >= kPieceBytes) {
        writer.put(piece.out);
        log.add(piece, 0);
        piece.clear();
      }
    }
    writer.put(piece.out);
    log.add(piece, 0);
    if (reader.failed()) {
      problem = reader.problem();
      return false;
    }
  }
  if (!writer.finish()) {
    problem = out + ": cannot be written";
    return false;
  }
  // A copy of a file that changed under the reading would be a copy of
  // neither its old bytes nor its new ones.
  FileStamp read_to;
  if (!stamp_of(in, read_to) || !(read_to == read_from)) {
    problem =
        in + ": changed while it was read; nothing is written (run again when it is complete)";
    return false;
  }
  // The copy and the log replace their targets together or not at all.
  if (!file.finish(problem) || !log.finish(problem))
    return false;
  if (!file.publish(problem) || !log.publish(problem))
    return false;
  Inspection after;
  after.path = out;
  check.finish(after);
  inspect_copy(out, written, inspect, after);
  result.changes = log.count();
  result.lines_written = written_no;
  result.left = after.findings;
  return true;
}

} // namespace vora_doctor
