// show.cpp - `vora show LINE [--json]`: one line's record after a run, as
// the page's record view shows it: each field's number, name and value and
// the rules it breaks; a line the run stopped on, its structure fault.
//
// The run is read as `vora report` reads it (without touching its
// history), the line from the data file that the run recorded, split as
// the program split it, and the line's errors from the run's report.  A
// data file that changed since the run has no record to show.
//
// Exit status: 0 the line is shown; 2 no run to read, a line the data file
// does not hold, a data file that changed, or a bad command line.
#include <cstdio>
#include <string>
#include <vector>

#include "analyse.h"
#include "check.h"
#include "cli.h"
#include "data_file.h"
#include "json_writer.h"
#include "outputs.h"
#include "records.h"
#include "run_files.h"

namespace vora_check {
namespace {

// Every failure after the command line has been accepted ends with this status, by way of fail
// below.
constexpr int kFailStatus = 2;

constexpr vora_cli::Command kShow = {
    "show", "usage: vora show LINE [DIR] [--program 81047|81046] [--json]\n",
    "Shows line LINE of the data file of the last run in the working directory\n"
    "DIR (default: the current directory) as the report page's record view\n"
    "shows it: each field's number, name and value, and the rules it breaks\n"
    "with their severity and short message; for a line the run stopped on, or\n"
    "let through with -y, its data structure error with the byte at fault and\n"
    "the fix.  The data file is the one the run recorded; if it changed since\n"
    "the run, no record is shown.\n"
    "\n"
    "  --program CODE  81047 or 81046, when both ran in DIR\n"
    "  --json          one JSON document instead of the text\n"
    "\n"
    "Exit status: 0 the line is shown; 2 no run in DIR, a line the data file\n"
    "does not hold, a data file that changed since the run, or a bad command\n"
    "line.\n"};

// The reader copies these rows until it meets the null name, so the last row must stay last. It
// adds --help and --version itself, which is why they are missing here. The letters are the codes
// that show_main gets back from next.
constexpr option kOptions[] = {{"program", required_argument, nullptr, 'p'},
                               {"json", no_argument, nullptr, 'j'},
                               {nullptr, 0, nullptr, 0}};

// Reports a failure of the run or its data, without the usage text that reader.fail prints for a
// faulty command line. The text can hold a path or other bytes from outside, so it is escaped
// before it reaches the terminal.
int fail(const std::string &text) {
  std::fprintf(stderr, "vora show: %s\n", vora_cli::shown_bytes(text).c_str());
  return kFailStatus;
}

// One rule the line breaks.
struct Broken {
  // Counts from 1, so the matching index in layout and values is field_no - 1.
  int field_no = 0;
  int rule = 0;
  // 10 or more counts as an error, anything lower as a warning.
  int severity = 0;
  std::string short_text;
  std::string long_text; // from the rule list, or empty
};

// The rules of shown.broken whose field's rules read field number no.
std::vector<int> read_by(const vora::RecordSet &set, const std::vector<Broken> &broken, int no) {
  // The lookup goes by field, not by rule: if field 5 breaks two rules and consulted_fields lists
  // field 2 for field 5, both rules are returned for field 2.
  std::vector<int> rules;
  for (const Broken &b : broken) {
    // A field's own broken rules are shown beside it already, so they are not repeated as readers.
    if (b.field_no == no)
      continue;
    for (const int f : vora::consulted_fields(set, b.field_no)) {
      if (f == no)
        rules.push_back(b.rule);
    }
  }
  return rules;
}

// What the two writers print about the line. values and broken stay empty for a line that can show
// only its structure fault. The structure pointers lead into RunModel::structure, so the model
// must outlive this and that vector must not change meanwhile.
struct Shown {
  unsigned long line = 0;
  std::vector<std::string> values; // the fields in layout order
  std::vector<Broken> broken;      // in report order
  std::vector<const vora_report::StructureError *> structure;
};

void write_structure_text(const vora_report::StructureError &s) {
  std::printf("  Data structure error: %s", s.text.c_str());
  // The error text may name the position itself; the search for the word keeps it from being
  // printed twice.
  if (s.position > 0 && s.text.find("position") == std::string::npos)
    std::printf(" at position %d", s.position);
  // A negative byte means there is none to show. Zero is a real byte value and prints as 00, hence
  // >= here where position and field number use > 0.
  if (s.byte >= 0)
    std::printf(" (byte %02X)", s.byte);
  if (s.field_no > 0)
    std::printf(", in field %d %s", s.field_no, s.field.c_str());
  std::printf("\n");
  if (!s.context.empty())
    std::printf("  Around it: %s\n", vora_cli::shown_bytes(s.context).c_str());
  if (!s.fix.empty())
    std::printf("  Fix: %s\n", s.fix.c_str());
}

void write_text(const vora_report::RunModel &model, const Shown &shown) {
  const vora::RecordSet &set = *model.record;
  // An index from 0 into values and layout; a negative one means no key field. The size test below
  // also covers a line without values, for which the heading leaves the key out.
  const int key = set.profile->key_field;
  const std::string key_text =
      key >= 0 && static_cast<size_t>(key) < shown.values.size() ? shown.values[key] : "";
  unsigned long errors = 0, warnings = 0;
  for (const Broken &b : shown.broken)
    ++(b.severity >= 10 ? errors : warnings);
  std::printf(
      "Line %s of %s (%s)%s%s: ", vora_cli::with_commas(shown.line).c_str(),
      vora_cli::shown_bytes(model.data_path).c_str(), model.code.c_str(),
      key_text.empty() ? "" : ", ",
      key_text.empty()
          ? ""
          : (std::string(set.layout[key].name) + " " + vora_cli::shown_bytes(key_text)).c_str());
  // A line with only a structure fault must not be called free of errors, so both lists have to be
  // empty. Otherwise the counts are printed even when zero, as in "0 errors, 0 warnings, a data
  // structure error".
  if (errors + warnings == 0 && shown.structure.empty())
    std::printf("no error\n");
  else
    std::printf("%lu error%s, %lu warning%s%s\n", errors, errors == 1 ? "" : "s", warnings,
                warnings == 1 ? "" : "s",
                shown.structure.empty() ? "" : ", a data structure error");
  for (const vora_report::StructureError *s : shown.structure)
    write_structure_text(*s);
  // Without a split record there is no table to print, and no broken rules were gathered either,
  // so the structure fault is the whole answer.
  if (shown.values.empty())
    return;
  std::printf("\n   No Field     Value\n");
  for (size_t k = 0; k < shown.values.size(); ++k) {
    const int no = static_cast<int>(k) + 1;
    const std::string value = vora_report::console_text(shown.values[k], 24);
    // Apart from the value this row takes 18 columns: 2 + 3 + 1 + 9 + 1 and the two angle
    // brackets, as long as the name fits in 9. Padding of 25 less the value's size then brings the
    // next text to column 43. A value of 4 characters ends at 22 and gets 21 spaces. The line end
    // is left to the code below.
    std::printf("  %3d %-9s <%s>", no, set.layout[k].name, value.c_str());
    bool first = true;
    for (const Broken &b : shown.broken) {
      if (b.field_no != no)
        continue;
      // The first broken rule continues the field's row; later ones start a new line and need the
      // full 43 spaces to line up under it. The minimum of 1 keeps a space after a value longer
      // than 24.
      std::printf("%*s%s rule %d (%d) %s\n",
                  first ? std::max(1, 25 - static_cast<int>(value.size())) : 43, "",
                  b.severity >= 10 ? "breaks" : "warns", b.rule, b.severity,
                  vora_cli::shown_bytes(b.short_text).c_str());
      first = false;
    }
    // The rules printed above have already ended this row. The readers are listed only for a field
    // that breaks no rule of its own.
    if (!first)
      continue;
    std::string readers;
    // Builds one list such as "read by rule 12, 15": the prefix goes before the first number and a
    // comma before each later one.
    for (const int rule : read_by(set, shown.broken, no))
      readers += (readers.empty() ? "read by rule " : ", ") + std::to_string(rule);
    if (readers.empty())
      std::printf("\n");
    else
      std::printf("%*s(%s)\n", std::max(1, 25 - static_cast<int>(value.size())), "",
                  readers.c_str());
  }
  // The long message of each rule the line breaks, as the page gives it.
  for (const Broken &b : shown.broken) {
    if (!b.long_text.empty()) {
      std::printf("\nRule %d, %s:\n", b.rule, set.layout[b.field_no - 1].name);
      vora_report::write_paragraph(stdout, "  ", 2, b.long_text);
    }
  }
}

// Writes the same record as write_text, as one JSON object. The fields and structure arrays are
// present even when empty, so a reader can rely on both keys. Values go to the writer whole,
// without the console_text step of the text form.
void write_json(const vora_report::RunModel &model, const Shown &shown) {
  const vora::RecordSet &set = *model.record;
  vora_cli::JsonWriter w(stdout, false);
  w.begin_object();
  w.key("line");
  w.number(shown.line);
  w.key("program");
  w.string(model.code);
  w.key("data_file");
  w.string(model.data_path);
  w.key("fields");
  w.begin_array();
  for (size_t k = 0; k < shown.values.size(); ++k) {
    const int no = static_cast<int>(k) + 1;
    w.begin_object();
    w.key("field_no");
    w.number(no);
    w.key("field");
    w.string(set.layout[k].name);
    w.key("value");
    w.string(shown.values[k]);
    w.key("rules");
    w.begin_array();
    // Each rule is nested under its field, found by going through the whole list again, so the
    // rules of one field keep their report order.
    for (const Broken &b : shown.broken) {
      if (b.field_no != no)
        continue;
      w.begin_object();
      w.key("rule");
      w.number(b.rule);
      w.key("severity");
      w.number(b.severity);
      w.key("short");
      w.string(b.short_text);
      w.key("long");
      w.string(b.long_text);
      w.end_object();
    }
    w.end_array();
    w.key("read_by");
    w.begin_array();
    // Listed here for every field, including one that breaks rules itself, where the text form
    // leaves the readers out.
    for (const int rule : read_by(set, shown.broken, no))
      w.number(rule);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.key("structure");
  w.begin_array();
  for (const vora_report::StructureError *s : shown.structure) {
    w.begin_object();
    w.key("text");
    w.string(s->text);
    w.key("kind");
    w.string(s->kind);
    w.key("position");
    w.number(s->position);
    w.key("field_no");
    w.number(s->field_no);
    w.key("fix");
    w.string(s->fix);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  // The writer has to hand over its output before printf adds the final newline, or the two could
  // arrive in the wrong order.
  w.flush();
  std::printf("\n");
}

} // namespace
} // namespace vora_check

// Works in stages: read the command line, load the run, pick out the line's structure errors, read
// and split the record, gather its broken rules, then print. Nothing about the record is printed
// before the last stage, so a failure on the way leaves no partial record on standard output.
int show_main(int argc, char **argv) {
  using namespace vora_check;
  vora_cli::OptionReader reader(kShow, argc, argv, kOptions);
  vora_report::AnalyseOptions analyse;
  analyse.want_records = true;
  analyse.history.use_history = false;
  bool json = false;
  while (const int code = reader.next()) {
    if (code == 'j') {
      json = true;
    } else if (code == 'p') {
      analyse.program = reader.value();
      if (vora_cli::find_kit_code(analyse.program) == nullptr)
        return reader.fail("--program needs 81047 or 81046, not '" + analyse.program + "'");
    }
  }
  // next returns 0 at the end of the options and also after help, version or a refused option;
  // only this test tells them apart. The operands are complete only when the reader was not
  // stopped.
  if (reader.stopped())
    return reader.status();
  if (reader.operand_count() == 0 || reader.operand_count() > 2)
    return reader.fail(reader.operand_count() == 0 ? "no line given"
                                                   : "one line and at most one directory");
  const std::string text = reader.operand(0);
  const std::optional<unsigned long> line = vora_report::read_count(text);
  // The empty result must be tested before the number is read. Zero is refused because lines count
  // from 1.
  if (!line || *line == 0)
    return reader.fail("LINE is a line number from 1, not '" + text + "'");
  const std::string dir = reader.operand_count() == 2 ? reader.operand(1) : ".";

  // Declared before shown, which keeps pointers into model.structure.
  vora_report::RunModel model;
  std::string problem;
  if (!vora_report::analyse_run(dir, analyse, model, problem))
    return fail(problem);
  Shown shown;
  shown.line = *line;
  for (const vora_report::StructureError &s : model.structure) {
    if (s.line == *line)
      shown.structure.push_back(&s);
  }
  if (!model.data_readable || !model.record_view) {
    // A run that a data structure error stopped has no record view, but the
    // line it stopped on shows its fault.
    if (!shown.structure.empty()) {
      if (json)
        write_json(model, shown);
      else
        write_text(model, shown);
      return 0;
    }
    if (model.stopped_at_line && *line > *model.stopped_at_line)
      return fail("line " + vora_cli::with_commas(*line) + " was not validated: the run stopped " +
                  "at line " + vora_cli::with_commas(*model.stopped_at_line));
    return fail("the record of line " + text + " cannot be shown: " +
                (model.data_note.empty() ? "the data file cannot be read" : model.data_note));
  }
  // Must come before read_lines, which is given the line number to look up in the recorded
  // offsets.
  if (*line > model.data_lines)
    return fail(model.data_path + " has " + vora_cli::with_commas(model.data_lines) +
                (model.data_lines == 1 ? " line" : " lines") + ", not " +
                vora_cli::with_commas(*line));

  const unsigned long wanted[] = {*line};
  bool read = false;
  // Two things can go wrong: the read itself fails, or it succeeds without delivering the line.
  // The read flag catches the second, so an empty record is not printed as if it were the line's.
  // The fields are stored as strings of their own and remain usable after the callback.
  if (!vora_report::read_lines(model.data_full_path, model.line_offsets, wanted,
                               [&](unsigned long, std::string_view record) {
                                 shown.values = vora_report::split_record(
                                     *model.record, model.run.input_format, record);
                                 read = true;
                               }) ||
      !read)
    return fail(model.data_full_path + ": cannot be read again");
  if (!vora_report::for_each_error(
          model,
          [&](const vora_report::ErrorLine &e) {
            // The report is walked from end to end and filtered here. Entries with rule number 0
            // name no rule and are left out.
            if (e.line != *line || e.rule == 0)
              return;
            Broken b{e.field_no, e.rule, e.severity, std::string(e.message), {}};
            // The report's own message takes precedence; the rule list fills in the short text
            // only where that message is empty. A rule not found in the list keeps an empty long
            // text, and write_text then prints no paragraph for it.
            if (const vora_report::RuleModel *r = model.find_rule(e.rule)) {
              if (b.short_text.empty())
                b.short_text = r->short_text;
              b.long_text = r->long_text;
            }
            shown.broken.push_back(std::move(b));
          },
          problem))
    return fail(problem);
  if (json) {
    write_json(model, shown);
  } else {
    write_text(model, shown);
    // The record of a line beyond the stop can still be read and split, but its lack of broken
    // rules proves nothing, so the reader is told.
    if (model.stopped_at_line && *line > *model.stopped_at_line)
      std::printf("(The run stopped after line %s: this line was not validated.)\n",
                  vora_cli::with_commas(*model.stopped_at_line).c_str());
  }
  return 0;
}
