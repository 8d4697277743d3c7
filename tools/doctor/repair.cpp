// repair.cpp - the repair writer: a repaired copy of a return and the log
// of every change, each written through a temporary file and a rename.
// The repairs that change no value are always made; those that change
// values only when asked, and only where the result is unambiguous.  The
// copy is analysed as it is written, so that what still needs repair is
// known without reading it again.
#include <algorithm>
#include <condition_variable>
#include <cstring>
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
  void add(unsigned long line, std::string_view field, std::string_view before,
           std::string_view after, const char *kind) {
    ++count_;
    std::FILE *f = file_.stream();
    if (f == nullptr)
      return;
    std::fprintf(f, "%lu,", line);
    put(field);
    std::fputc(',', f);
    put(before);
    std::fputc(',', f);
    put(after);
    std::fprintf(f, ",%s\n", kind);
  }
  bool finish(std::string &problem) { return !asked_ || file_.finish(problem); }
  bool publish(std::string &problem) { return !asked_ || file_.publish(problem); }
  unsigned long count() const { return count_; }

private:
  void put(std::string_view v) {
    field_.clear();
    vora_cli::append_csv_field(field_, v);
    std::fwrite(field_.data(), 1, field_.size(), file_.stream());
  }
  std::string field_; // the field being written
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

// Writes the copy in blocks of a megabyte on a thread of its own, so that
// the system's copying of one block into the file overlaps the repair of
// the next.
class BlockWriter {
public:
  explicit BlockWriter(std::FILE *file) : file_(file), thread_([this] { run(); }) {
    fill_.reserve(kBlockBytes + 4096);
    out_.reserve(kBlockBytes + 4096);
  }
  ~BlockWriter() { finish(); }
  BlockWriter(const BlockWriter &) = delete;
  BlockWriter &operator=(const BlockWriter &) = delete;

  void put(std::string_view bytes) {
    fill_.insert(fill_.end(), bytes.begin(), bytes.end());
    if (fill_.size() >= kBlockBytes)
      hand_over();
  }
  // Writes what is left and ends the thread; false when a write failed.
  bool finish() {
    if (thread_.joinable()) {
      hand_over();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
      }
      changed_.notify_all();
      thread_.join();
    }
    return !failed_;
  }

private:
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  void hand_over() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    fill_.swap(out_);
    fill_.clear();
    pending_ = true;
    lock.unlock();
    changed_.notify_all();
  }
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ || done_; });
      if (!pending_)
        return;
      lock.unlock();
      const bool ok = std::fwrite(out_.data(), 1, out_.size(), file_) == out_.size();
      lock.lock();
      failed_ = failed_ || !ok;
      pending_ = false;
      changed_.notify_all();
    }
  }

  std::FILE *file_;
  std::vector<char> fill_; // the block being filled (main thread)
  std::vector<char> out_;  // the block being written (writer thread, while pending_)
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false; // out_ holds a block to write
  bool done_ = false;    // no block will follow
  bool failed_ = false;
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
  default:
    break;
  }
  return false;
}

// The line with its letters outside ASCII replaced by the fixed table.
bool to_ascii(std::string_view text, std::string &out, unsigned long no, ChangeLog &log) {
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
  if (learns) {
    Analyzer first(dialect, in, inspect);
    unsigned long no = 0;
    // A large file of one byte a character is shared out among workers.
    const bool in_blocks = dialect.encoding == Encoding::bytes &&
                           BlockPass::worth_it(reader.size()) &&
                           analyze_in_blocks(in, dialect, inspect, first, bar ? &*bar : nullptr);
    if (!in_blocks)
      first.reset();
    while (!in_blocks && reader.next(text, end))
      first.add(text, end, ++no);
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
  std::setvbuf(o, nullptr, _IONBF, 0); // the blocks go to the file as they are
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
  // The copy's lines are analyzed by workers as they are written, when the
  // file is large enough to share out.
  std::unique_ptr<BlockPass> check_pass;
  if (BlockPass::worth_it(reader.size()))
    check_pass = std::make_unique<BlockPass>(written, out, inspect, reader.size(), check, false);
  std::unique_ptr<FieldSplitter> splitter;
  const RecordDomains *domains = nullptr;
  if (dialect.record != nullptr) {
    splitter = std::make_unique<FieldSplitter>(*dialect.record, dialect);
    domains =
        &record_domains(*dialect.record, fs::path(in).parent_path().string(), options.lists_dir);
  }
  const bool foreign = dialect.delimiter == ';' || dialect.delimiter == '|';
  // CR LF stays where every line of the head has it, unless the whole file
  // is written anew from UTF-16: then lines end as the programs end them.
  const bool crlf = dialect.crlf_only && dialect.encoding == Encoding::bytes;
  const char *line_end = crlf ? "\r\n" : "\n";
  const LineEnd written_end = crlf ? LineEnd::crlf : LineEnd::lf;
  std::string ascii, line, value, repaired;
  std::vector<std::string> fields(static_cast<size_t>(std::max(n, 1)));
  unsigned long no = 0, written_no = 0;
  while (reader.next(text, end)) {
    ++no;
    if (no == 1 && dialect.encoding != Encoding::bytes)
      log.add(no, "", encoding_name(dialect.encoding), "UTF-8", word(Kind::encoding));
    if (no == 1 && dialect.bom && text.starts_with("\xEF\xBB\xBF")) {
      text.remove_prefix(3);
      log.add(no, "", "EF BB BF", "", word(Kind::bom));
    }
    if (text.empty()) {
      log.add(no, "", "(empty line)", "", word(Kind::empty_lines));
      continue;
    }
    if (no == dialect.header_line) {
      log.add(no, "", text, "", word(Kind::header_row));
      continue;
    }
    if (domains != nullptr && dialect.records_among &&
        line_holds(*domains, dialect, text) == LineHolds::no_record) {
      log.add(no, "", text, "", word(Kind::non_record_lines));
      continue;
    }
    if (end == LineEnd::cr || (end == LineEnd::lf) != (written_end == LineEnd::lf))
      if (end != LineEnd::none)
        log.add(no, "",
                end == LineEnd::cr   ? "CR"
                : end == LineEnd::lf ? "LF"
                                     : "CR LF",
                written_end == LineEnd::lf ? "LF" : "CR LF", word(Kind::line_ends));
    if (options.ascii && to_ascii(text, ascii, no, log))
      text = ascii;
    std::string_view result_text = text;
    // The fields of the copy's line, when it reads as the line split here.
    const FieldSplitter *same_split = nullptr;
    if (splitter != nullptr && splitter->split(text)) {
      same_split = splitter.get();
      if (foreign)
        result_text = splitter->converted();
    }
    if (same_split != nullptr && splitter->count() >= 0) {
      FieldSplitter &sp = *splitter;
      const bool fixed = dialect.format == Format::fixed;
      const int count = sp.count();
      bool changed = false;
      // The delimiter is already a comma in result_text.
      if (foreign && !sp.unconvertible())
        log.add(no, "", std::string(1, dialect.delimiter), ",", word(Kind::delimiter));
      const bool drop = !fixed && line_columns == n && count > n && sp.surplus_empty();
      // Only a line whose fields are those the columns asked for is
      // rewritten field by field: any other keeps every field it has.
      const bool whole = fixed ? count >= domains->record_length : count == line_columns || drop;
      if (drop) {
        log.add(no, "", std::to_string(count) + " fields", std::to_string(n) + " fields",
                word(Kind::field_count));
        changed = true;
      }
      const bool values_asked =
          options.pad_zeros || options.numbers || options.dates || options.trim;
      for (int k = 0; (drop || values_asked || !order.empty()) && k < n; ++k)
        fields[static_cast<size_t>(k)].assign(
            sp.field(order.empty() || !whole ? k : order[static_cast<size_t>(k)]));
      if (!order.empty() && whole) {
        const Kind moved = line_columns > n ? Kind::column_shift : Kind::column_order;
        log.add(no, "", "", columns_list(order), word(moved));
        // The values of the columns left out, each logged.
        for (int c = 0; c < line_columns; ++c) {
          if (std::find(order.begin(), order.end(), c) == order.end())
            log.add(no, "column " + std::to_string(c + 1), sp.field(c), "", word(moved));
        }
        changed = true;
      }
      for (int k = 0; whole && values_asked && k < n; ++k) {
        const Domain &d = domains->field[k];
        std::string &v = fields[static_cast<size_t>(k)];
        for (int step = 0; step < 3; ++step) {
          bool ambiguous = false;
          const ValueKind kind =
              classify_value(d, v, evidence[static_cast<size_t>(k)], repaired, ambiguous);
          if (kind == ValueKind::none || ambiguous || !asked(options, kind) ||
              (fixed && kind == ValueKind::whitespace) ||
              (fixed && static_cast<int>(repaired.size()) > d.width))
            break;
          log.add(no, d.name, v, repaired, value_kind_word(kind));
          v = repaired;
          changed = true;
        }
      }
      if (changed && fixed) {
        line.assign(text);
        int at = 0;
        for (int k = 0; k < n; ++k) {
          const int w = domains->field[k].width;
          std::string cell = fields[static_cast<size_t>(k)];
          const std::string_view was =
              std::string_view(line).substr(static_cast<size_t>(at), static_cast<size_t>(w));
          // A column keeps its bytes unless its value changed.
          std::string_view trimmed = was;
          while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.remove_suffix(1);
          if (trimmed != cell) {
            cell.resize(static_cast<size_t>(w), ' ');
            line.replace(static_cast<size_t>(at), static_cast<size_t>(w), cell);
          }
          at += w;
        }
        result_text = line;
        same_split = nullptr;
      } else if (changed) {
        line.clear();
        const char sep = dialect.delimiter == '\t' ? '\t' : ',';
        const int last = whole || drop ? n : std::min(count, n);
        for (int k = 0; k < last; ++k) {
          if (k > 0)
            line.push_back(sep);
          const std::string &v = fields[static_cast<size_t>(k)];
          const bool quote = sep == ',' && v.find(',') != std::string::npos;
          if (quote)
            line.push_back('"');
          line += v;
          if (quote)
            line.push_back('"');
        }
        if (!whole && !drop && count > n) {
          // The rest of a line the program would not split as meant stays.
          line.assign(foreign ? sp.converted() : text);
        } else if (!whole && foreign) {
          line.assign(sp.converted());
        }
        result_text = line;
        same_split = nullptr;
      }
    }
    writer.put(result_text);
    if (end != LineEnd::none)
      writer.put(line_end);
    if (check_pass != nullptr) {
      ++written_no;
      check_pass->feed(result_text);
      if (end != LineEnd::none)
        check_pass->feed(line_end);
    } else {
      check.add(result_text, end == LineEnd::none ? LineEnd::none : written_end, ++written_no,
                same_split);
    }
  }
  if (reader.failed()) {
    problem = reader.problem();
    return false;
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
  if (check_pass != nullptr) {
    check_pass->finish();
    check_pass.reset();
  }
  check.finish(after);
  inspect_copy(out, written, inspect, after);
  result.changes = log.count();
  result.lines_written = written_no;
  result.left = after.findings;
  return true;
}

} // namespace vora_doctor
