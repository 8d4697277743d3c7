// cross_outputs.cpp - the console summary, CSV, JSON and HTML of a
// crosscheck.  The JSON writer, the CSV field and the console's escape are
// the report's; the page is the run page's frame with an island of its own.
#include "cross_outputs.h"

#include <filesystem>
#include <optional>
#include <string_view>

#include "cli.h"
#include "html_page.h"
#include "json_writer.h"
#include "outputs.h"
#include "workbook.h"

namespace vora_cross {

namespace {

// Also the limit for the lines left out, which are listed after the kinds.
constexpr size_t kConsoleFindings = 3; // findings of a kind on the console
constexpr size_t kConsoleLines = 6;    // line numbers of a finding on the console
// Applied to each kind by itself, so a kind with very many findings does not crowd out the others.
// The JSON file has no such limit.
constexpr size_t kPageFindings = 2000; // findings of a kind on the page
// What an empty return is, as the report says it.
constexpr const char *kEmptyText = "empty: the data file holds no records: nothing to submit";

// The word of a format in the JSON (the values of --person-format) and its
// name for people.
struct FormatNames {
  const char *word;
  const char *words;
};

// Comma leaves the switch and takes the return at the end, which also serves any value outside the
// enumeration, so the function returns a pair of names in every case.
FormatNames format_names(vora::InputFormat format) {
  switch (format) {
  case vora::InputFormat::tab:
    return {"tab", "tab-separated"};
  case vora::InputFormat::fixed:
    return {"fixed", "fixed-length"};
  case vora::InputFormat::comma:
    break;
  }
  return {"csv", "comma-separated"};
}

// The one form in which paths and keys reach the console here; both come from outside, so they go
// through console_text with a limit of 60.
std::string shown(std::string_view bytes) {
  return vora_report::console_text(bytes, 60);
}

// "person lines 3, 9" or "contract line 4"; the first few of many.
std::string line_list(int side, const std::vector<unsigned long> &lines) {
  std::string out(side_word(side));
  out += lines.size() == 1 ? " line " : " lines ";
  for (size_t k = 0; k < lines.size() && k < kConsoleLines; ++k)
    out += (k ? ", " : "") + std::to_string(lines[k]);
  if (lines.size() > kConsoleLines)
    out += ", ... (" + std::to_string(lines.size()) + " in all)";
  return out;
}

// The key of a finding for people: "STAFFID 1210010001234 CONTID C1".
std::string key_text(const Finding &f) {
  // An empty key is written as (empty), since a bare gap after STAFFID would read like a broken
  // message.
  auto value = [](const std::string &v) { return v.empty() ? std::string("(empty)") : shown(v); };
  if (f.kind == Kind::different_institutions)
    return "person INSTID " + value(f.instid) + ", contract INSTID " + value(f.other_instid);
  if (f.kind == Kind::institution)
    return "INSTID " + (f.instid.empty() ? std::string("(empty)") : shown(f.instid));
  std::string out = "STAFFID " + (f.staff.empty() ? std::string("(empty)") : shown(f.staff));
  // Only this kind is keyed by both fields; for the others the STAFFID alone names the finding.
  if (f.kind == Kind::duplicate_contract)
    out += " CONTID " + (f.contract.empty() ? std::string("(empty)") : shown(f.contract));
  return out;
}

// Zero takes the plural: "0 lines".
std::string plural(unsigned long n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The address of a run's page from the directory base, or empty.
std::string page_link(const std::string &page, const std::string &base) {
  // A run without a page gives an empty link, which the JSON passes on as an empty string.
  if (page.empty())
    return {};
  std::error_code ec;
  // Both paths are made absolute before they are compared, because a relative path cannot be
  // worked out between one that starts at the root and one that does not. When either step fails,
  // a usable address is still returned: the page as given, or its absolute path.
  const std::filesystem::path target = std::filesystem::absolute(page, ec);
  if (ec)
    return page;
  const std::filesystem::path from =
      std::filesystem::absolute(base.empty() ? std::string(".") : base, ec);
  if (ec)
    return target.string();
  // From /w/out/ the page /w/contract/report.html becomes ../contract/report.html, so the link
  // holds as long as the two directories keep their places relative to each other. generic_string
  // writes forward slashes, as a link needs.
  return target.lexically_relative(from.lexically_normal()).generic_string();
}

// side picks the figures out of result and must belong to file: kPerson with the person return,
// kContract with the contract return. base is the directory of the output being written, not that
// of the return.
void write_return(vora_cli::JsonWriter &json, const ReturnFile &file, const Result &result,
                  int side, const std::string &base) {
  json.begin_object();
  json.key("file");
  json.string(file.path);
  json.key("directory");
  json.string(file.directory);
  json.key("format");
  json.string(format_names(file.format).word);
  json.key("lines");
  json.number(result.lines[side]);
  json.key("keyed");
  json.number(result.keyed[side]);
  json.key("page");
  json.string(page_link(file.page, base));
  json.key("outcome");
  json.string(result.empty(side) ? "empty" : "records");
  json.end_object();
}

// A side without lines gives an empty array, not a missing key, so a reader can rely on both line
// lists being there.
void write_lines(vora_cli::JsonWriter &json, const std::vector<unsigned long> &lines) {
  json.begin_array();
  for (const unsigned long line : lines)
    json.number(line);
  json.end_array();
}

// The document, with at most cap findings of each kind (0: all).
void write_document(vora_cli::JsonWriter &json, const CheckedPair &pair, const Result &result,
                    const std::string &base, size_t cap) {
  // Shared by the JSON file and the page, which differ only in cap and in what stands around the
  // document. The counts of each kind come from result and are complete even where the cap
  // shortens the findings.
  json.begin_object();
  json.key("person");
  write_return(json, pair.person, result, kPerson, base);
  json.key("contract");
  write_return(json, pair.contract, result, kContract, base);
  json.key("institution");
  json.string(result.institution);
  json.key("kinds");
  json.begin_array();
  for (int k = 0; k < kKinds; ++k) {
    // The kinds are numbered from 0 to kKinds - 1, and the same number indexes result.counts; a
    // new kind has to keep both in step.
    const Kind kind = static_cast<Kind>(k);
    json.begin_object();
    json.key("kind");
    json.string(kind_word(kind));
    json.key("severity");
    json.string(is_warning(kind) ? "warning" : "error");
    json.key("count");
    json.number(result.counts[static_cast<size_t>(k)]);
    json.key("unit");
    json.string(kind_unit(kind));
    json.key("text");
    json.string(kind_sentence(kind));
    json.end_object();
  }
  json.end_array();
  json.newline();
  json.key("findings");
  json.begin_array();
  size_t omitted = 0;
  std::array<size_t, kKinds> written{};
  for (size_t k = 0; k < result.finding_count(); ++k) {
    // The kind is asked for before the finding is built, so findings beyond the cap cost no more
    // than this test. With a cap of 2000 and 2500 findings of one kind, 2000 are written and 500
    // are added to omitted, which sums over all kinds.
    size_t &n = written[static_cast<size_t>(result.finding_kind(k))];
    if (cap != 0 && n >= cap) {
      ++omitted;
      continue;
    }
    ++n;
    const Finding f = result.finding(k);
    json.begin_object();
    json.key("kind");
    json.string(kind_word(f.kind));
    json.key("key");
    json.begin_object();
    // The shape of the key object depends on the kind: two named INSTIDs for a pair of
    // institutions, one INSTID, or a STAFFID with a CONTID for duplicate contracts. A reader has
    // to look at "kind" first.
    if (f.kind == Kind::different_institutions) {
      json.key("person_INSTID");
      json.string(f.instid);
      json.key("contract_INSTID");
      json.string(f.other_instid);
    } else if (f.kind == Kind::institution) {
      json.key("INSTID");
      json.string(f.instid);
    } else {
      json.key("STAFFID");
      json.string(f.staff);
      if (f.kind == Kind::duplicate_contract) {
        json.key("CONTID");
        json.string(f.contract);
      }
    }
    json.end_object();
    json.key("person_lines");
    write_lines(json, f.lines[kPerson]);
    json.key("contract_lines");
    write_lines(json, f.lines[kContract]);
    // Unlike the line lists, this key is left out when there is nothing to say.
    if (!f.fix.empty()) {
      json.key("fix");
      json.string(f.fix);
    }
    json.end_object();
  }
  json.end_array();
  json.newline();
  json.key("omitted");
  json.number(static_cast<unsigned long>(omitted));
  json.key("structure_errors");
  json.begin_array();
  // The cap does not apply here: every line left out is written, on the page too.
  for (const StructureLine &s : result.structure) {
    json.begin_object();
    json.key("file");
    json.string(side_word(s.side));
    json.key("line");
    json.number(s.line);
    json.key("text");
    json.string(s.text);
    json.end_object();
  }
  json.end_array();
  json.key("found");
  json.boolean(result.found_any());
  json.end_object();
  json.newline();
}

} // namespace

void write_console(std::FILE *out, const CheckedPair &pair, const Result &result) {
  // Indexed by side, so the order must be that of kPerson and kContract; the loop and the result's
  // arrays use the same numbers.
  const ReturnFile *files[2] = {&pair.person, &pair.contract};
  for (int side = kPerson; side <= kContract; ++side) {
    const ReturnFile &f = *files[side];
    std::fprintf(out, "%-17s%s (%s), %s%s\n",
                 side == kPerson ? "Person return:" : "Contract return:", shown(f.path).c_str(),
                 format_names(f.format).words, plural(result.lines[side], "line", "lines").c_str(),
                 result.empty(side) ? std::string(", ").append(kEmptyText).c_str() : "");
  }
  // Lines of both returns together. With 100 keyed lines of which 3 count under the institution
  // kind, the line below reads "on 97 of 100 lines".
  const unsigned long keyed = result.keyed[kPerson] + result.keyed[kContract];
  const unsigned long others = result.counts[static_cast<size_t>(Kind::institution)];
  const size_t total = result.finding_count();
  if (result.counts[static_cast<size_t>(Kind::different_institutions)] > 0) {
    // This takes the last finding for the one about two institutions, so that kind has to stay
    // last in the order of findings. The count tested above ensures that there is at least one.
    const Finding f = result.finding(total - 1);
    std::fprintf(out, "%-17s%s\n", "Institutions:",
                 ("person return " + (f.instid.empty() ? std::string("(empty)") : shown(f.instid)) +
                  ", contract return " +
                  (f.other_instid.empty() ? std::string("(empty)") : shown(f.other_instid)))
                     .c_str());
  } else if (keyed > 0) {
    std::fprintf(out, "%-17s%s, on %lu of %s\n", "Institution:",
                 result.institution.empty() ? "(empty)" : shown(result.institution).c_str(),
                 keyed - others, plural(keyed, "line", "lines").c_str());
  }
  std::fputc('\n', out);

  // The findings are walked once, in step with the kinds. This needs them grouped by kind in the
  // order of Kind: a finding out of its group would stop the search for end early and shift
  // everything after it.
  size_t at = 0; // the first finding of the kind
  unsigned long errors = 0, warnings = 0;
  bool cut = false;
  for (int k = 0; k < kKinds; ++k) {
    const Kind kind = static_cast<Kind>(k);
    // Counts are in the kind's unit, mostly lines, and not in findings: one duplicate key on three
    // lines may be one finding. The number of findings comes from at and end instead.
    const unsigned long count = result.counts[static_cast<size_t>(k)];
    (is_warning(kind) ? warnings : errors) += count;
    const std::string_view word = kind_word(kind);
    const std::string_view sentence = kind_sentence(kind);
    const std::string_view unit = kind_unit(kind);
    // The words are string views, which need not end in a null byte, so each is printed with its
    // length; printf takes that length as an int.
    std::fprintf(out, "%-25.*s %6lu %-5.*s  %.*s%s\n", static_cast<int>(word.size()), word.data(),
                 count, static_cast<int>(unit.size()), unit.data(),
                 static_cast<int>(sentence.size()), sentence.data(),
                 is_warning(kind) ? " (a warning)" : "");
    size_t end = at;
    while (end < total && result.finding_kind(end) == kind)
      ++end;
    // One repair per side, indexed by the side the finding counts. A later finding overwrites an
    // earlier one, so the command is printed once below the findings instead of after each of
    // them. Only findings shown above the cut contribute.
    std::string fixes[2];
    for (size_t n = at; n < end; ++n) {
      // With ten findings, three are printed and n - at reaches 3 at the fourth, where end - n
      // gives "... and 7 more". Exactly three findings print no such line.
      if (n - at == kConsoleFindings) {
        std::fprintf(out, "    ... and %zu more\n", end - n);
        cut = true;
        break;
      }
      const Finding f = result.finding(n);
      std::string text = "    " + key_text(f);
      // The return whose lines are counted comes first in the text, so that its line numbers stand
      // next to the key.
      const bool contract_first = f.counted == kContract;
      const int sides[2] = {contract_first ? kContract : kPerson,
                            contract_first ? kPerson : kContract};
      for (const int side : sides) {
        if (!f.lines[side].empty())
          text += "  " + line_list(side, f.lines[side]);
      }
      std::fprintf(out, "%s\n", text.c_str());
      // A finding that counts neither side alone has a negative counted, which must not be used as
      // an index.
      if (!f.fix.empty() && f.counted >= 0)
        fixes[f.counted] = f.fix;
    }
    for (const std::string &fix : fixes) {
      if (!fix.empty())
        std::fprintf(out, "    repair: %s\n", fix.c_str());
    }
    // Moves to the next kind even when the loop above stopped at the limit.
    at = end;
  }
  const unsigned long left_out = result.structure.size();
  std::fprintf(out, "%-25s %6lu %-5s  %s\n", "lines left out", left_out, "lines",
               "lines a run stops on (data structure errors), not checked");
  for (size_t n = 0; n < result.structure.size(); ++n) {
    if (n == kConsoleFindings) {
      std::fprintf(out, "    ... and %lu more\n", static_cast<unsigned long>(left_out - n));
      cut = true;
      break;
    }
    const StructureLine &s = result.structure[n];
    const std::string_view side = side_word(s.side);
    std::fprintf(out, "    %.*s line %lu: %s\n", static_cast<int>(side.size()), side.data(), s.line,
                 s.text.c_str());
  }
  // The finding about two institutions is one per pair and not a line, yet it was added to errors
  // above. It is taken off again here: a total of 5 with it becomes "Errors on 4 lines", and the
  // sentence names it separately in front.
  const bool two = result.counts[static_cast<size_t>(Kind::different_institutions)] > 0;
  std::fprintf(
      out, "\n%sErrors on %s, warnings on %s, %s left out.\n", two ? "Two institutions. " : "",
      plural(errors - (two ? 1 : 0), "line", "lines").c_str(),
      plural(warnings, "line", "lines").c_str(), plural(left_out, "line", "lines").c_str());
  if (cut)
    std::fputs("--csv, --json and --html list every finding.\n", out);
}

namespace {

// Hands each row of the CSV and the workbook to row, in their order: one
// for each line a kind counts, with that line's own keys, one for a pair of
// two institutions, then one for each line left out.
struct CrossRow {
  // The views hold the program's own words for kind, severity and return. The keys and the text
  // are strings of their own because they are built or moved from values that end with each step
  // of the loop.
  std::string_view kind, severity;
  std::string staff, contract, instid;
  std::string_view file;
  unsigned long line = 0; // 0 none
  std::string text;
};

// The CSV and the workbook both take their rows from here, so they agree in content and order.
// Nothing is collected: each row is handed over as it is made, which keeps memory low for a return
// with many findings.
template <typename Fn> void for_each_row(const Result &result, Fn &&row) {
  for (size_t k = 0; k < result.finding_count(); ++k) {
    const Finding f = result.finding(k);
    if (f.kind == Kind::different_institutions) {
      row(CrossRow{kind_word(f.kind),
                   "error",
                   {},
                   {},
                   {},
                   {},
                   0,
                   "person return " + f.instid + ", contract return " + f.other_instid});
      continue;
    }
    for (int side = kPerson; side <= kContract; ++side) {
      // A finding may list lines of both returns while only one side is counted. The other side's
      // lines are skipped, so the rows of a kind follow its count; a negative counted lets both
      // sides through.
      if (f.counted >= 0 && f.counted != side)
        continue;
      for (const unsigned long line : f.lines[side]) {
        // Looked up for each line rather than taken from the finding, because a line's own keys
        // may differ from the finding's key. They are moved into the row and must not be used
        // after it.
        KeyTexts keys = result.key_texts(side, line);
        row(CrossRow{kind_word(f.kind), is_warning(f.kind) ? "warning" : "error",
                     std::move(keys.staff), std::move(keys.contract), std::move(keys.instid),
                     side_word(side), line, f.fix});
      }
    }
  }
  for (const StructureLine &s : result.structure)
    row(CrossRow{"structure-error", "error", {}, {}, {}, side_word(s.side), s.line, s.text});
}

} // namespace

void write_csv(std::FILE *out, const Result &result, bool spreadsheet) {
  // The names must stand in the order in which the row function below appends its values, eight of
  // each. The header is written even when there are no rows.
  std::string rows = "kind,severity,STAFFID,CONTID,INSTID,file,line,text\n";
  for_each_row(result, [&](const CrossRow &r) {
    rows += r.kind;
    rows += ',';
    rows += r.severity;
    rows += ',';
    vora_report::append_csv_value(rows, r.staff, spreadsheet);
    rows += ',';
    vora_report::append_csv_value(rows, r.contract, spreadsheet);
    rows += ',';
    vora_report::append_csv_value(rows, r.instid, spreadsheet);
    rows += ',';
    rows += r.file;
    rows += ',';
    if (r.line != 0)
      rows += std::to_string(r.line);
    rows += ',';
    vora_report::append_csv_field(rows, r.text, spreadsheet);
    rows += '\n';
    // Rows are gathered and written once they pass 65536 bytes, and always as whole rows, so the
    // buffer stays small however many there are. What remains goes out after the last row.
    if (rows.size() > (1u << 16)) {
      std::fwrite(rows.data(), 1, rows.size(), out);
      rows.clear();
    }
  });
  std::fwrite(rows.data(), 1, rows.size(), out);
}

bool write_workbook(const std::string &name, const CheckedPair &pair, const Result &result,
                    std::string &problem) {
  vora_workbook::Workbook book;
  if (!book.open(problem)) {
    // The workbook's own message does not name the file, so the name is put in front, in the
    // "<target>: <why>" form of the other outputs.
    problem = name + ": " + problem;
    return false;
  }
  vora_workbook::Table &summary = book.table("Summary", {{"Fact", 26}, {"Value", 60}, {"Unit", 8}});
  auto fact = [&](std::string_view what, std::string_view value) {
    summary.next_row();
    summary.text(what);
    summary.text(value);
  };
  // Numbers go in as numbers, so a spreadsheet can sum them. A double holds whole numbers exactly
  // up to 2 to the power of 53, far beyond any count of lines.
  auto count = [&](std::string_view what, unsigned long n, std::string_view unit) {
    summary.next_row();
    summary.text(what);
    summary.number(static_cast<double>(n));
    summary.text(unit);
  };
  fact("Person return", pair.person.path);
  fact("Contract return", pair.contract.path);
  fact("Institution", result.institution);
  count("Person lines", result.lines[kPerson], "lines");
  count("Contract lines", result.lines[kContract], "lines");
  for (int k = 0; k < kKinds; ++k) {
    const auto kind = static_cast<Kind>(k);
    count(kind_word(kind), result.counts[static_cast<size_t>(k)], kind_unit(kind));
  }
  count("Lines left out", result.structure.size(), "lines");

  // The columns must match the order of the cells written below. The summary table is written to
  // once more after this one exists, so its reference has to stay valid when the book gains a
  // table.
  vora_workbook::Table &lines = book.table("Lines", {{"Kind", 24},
                                                     {"Severity", 9},
                                                     {"STAFFID", 16},
                                                     {"CONTID", 22},
                                                     {"INSTID", 8},
                                                     {"File", 9},
                                                     {"Line", 9},
                                                     {"Text", 60}});
  uint64_t left_out = 0;
  for_each_row(result, [&](const CrossRow &r) {
    // A row the sheet does not take is counted and passed over, and the other rows carry on. The
    // Summary sheet then states how many are absent, so a short Lines sheet is not taken for the
    // full result.
    if (!lines.next_row()) {
      ++left_out;
      return;
    }
    lines.text(r.kind);
    lines.text(r.severity);
    lines.text(r.staff);
    lines.text(r.contract);
    lines.text(r.instid);
    lines.text(r.file);
    // The cell is skipped, not left unwritten; otherwise the text would move into the Line column.
    if (r.line != 0)
      lines.number(static_cast<double>(r.line));
    else
      lines.skip();
    lines.text(r.text);
  });
  if (left_out > 0)
    count("Rows the Lines sheet leaves out", left_out, "rows");
  return book.commit(name, problem);
}

void write_json(std::FILE *out, const CheckedPair &pair, const Result &result,
                const std::string &base) {
  vora_cli::JsonWriter json(out, false);
  // A cap of 0 writes every finding, so this is the output to use when the page is cut at its
  // limit.
  write_document(json, pair, result, base, 0);
}

void write_html(std::FILE *out, const CheckedPair &pair, const Result &result,
                const std::string &base) {
  // The paths go through console_text with the same limit of 60 as on the console, so a long path
  // does not fill the title.
  write_page_head(out, "Crosscheck of " + vora_report::console_text(pair.person.path, 60) +
                           " and " + vora_report::console_text(pair.contract.path, 60));
  {
    // The writer lives in a block of its own so that it is finished before the page's tail is
    // written to the same stream.
    vora_cli::JsonWriter json(out, true);
    json.begin_object();
    json.key("crosscheck");
    write_document(json, pair, result, base, kPageFindings);
    json.end_object();
  }
  write_page_tail(out);
}

namespace {
// Kept as one constant because pair_summary_text recognises an empty result by comparing the words
// with it.
constexpr std::string_view kNothingFound = "nothing found";
} // namespace

// Two duplicate persons and one line left out give "duplicate-person on 2 lines, 1 line left out".
// Kinds with no count are passed over, and two institutions are named without a number, since
// their count is a finding and not lines.
std::string pair_counts_words(const PairCounts &counts) {
  std::string found;
  for (int k = 0; k < kKinds; ++k) {
    const unsigned long n = counts.counts[static_cast<size_t>(k)];
    if (n == 0)
      continue;
    const Kind kind = static_cast<Kind>(k);
    found += (found.empty() ? "" : ", ") + std::string(kind_word(kind));
    if (kind != Kind::different_institutions)
      found += " on " + plural(n, "line", "lines");
  }
  if (counts.structure > 0)
    found += (found.empty() ? "" : ", ") + plural(counts.structure, "line", "lines") + " left out";
  return found.empty() ? std::string(kNothingFound) : found;
}

std::string pair_summary_text(const std::string &directory, const std::string &record) {
  // Without a sibling directory there is nothing to compare, and the caller gets an empty text it
  // can append as it is.
  const std::optional<std::string> sibling = sibling_directory(directory, record);
  if (!sibling)
    return {};
  const bool is_person = record == "person";
  // These are references, not copies, to the argument and to the value inside sibling, which
  // therefore has to live until the end. Any record other than "person" is taken as the contract
  // side.
  const std::string &person = is_person ? directory : *sibling;
  const std::string &contract = is_person ? *sibling : directory;
  PairCounts counts;
  std::string problem;
  std::string text = "\nCrosscheck with " + shown(*sibling) + ": ";
  // A check that cannot be made is reported as part of the text instead of as an error, so the
  // caller's own output is not lost because of the other directory.
  if (!crosscheck_counts_for_directory_pair(person, contract, counts, problem))
    return text + "not made (" + vora_report::console_text(problem, 200) + ")\n";
  const std::string found = pair_counts_words(counts);
  if (found == kNothingFound)
    return text + "nothing found.\n";
  // The command names the person directory first, whichever side was asked about, because
  // crosscheck takes its operands in that order.
  return text + found + ".\n  " +
         vora_cli::shell_command({"vora", "crosscheck", person, contract}) + " lists them.\n";
}

} // namespace vora_cross
