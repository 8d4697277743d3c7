// explain.cpp - `vora explain RULE [--json]`: one rule as the programs know
// it, in the console.
//
// The number, severity and field come from the program's rule catalogue,
// the other fields that the field's rules read from its layout table, the
// short message from the catalogue (<code>.bin) and the long one from the
// rule list (<code>rl.csv), the country switches and the source of a list
// rule's codes from the rule facts (rule_facts.h), and the codes from the
// valid-entries file.  The files are those of the current directory when
// it holds them (a working directory), else the kit's.
//
// Exit status: 0 the rule is explained; 2 a rule that neither program has,
// or a bad command line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check.h"
#include "cli.h"
#include "explain.h"
#include "json_writer.h"
#include "kit_commands.h"
#include "outputs.h"
#include "records.h"
#include "rule_facts.h"
#include "run_files.h"
#include "safe_file.h"

namespace vora_check {
namespace {

namespace fs = std::filesystem;

constexpr int kFailStatus = 2;
// Codes listed by name; a longer list is given by its count.
constexpr size_t kCodesShown = 40;

constexpr vora_cli::Command kExplain = {
    "explain", "usage: vora explain RULE [--record contract|person] [--json]\n",
    "Explains a rule of 81047 or 81046 as the programs know it: its number,\n"
    "severity and field, its short message (from the catalogue) and long message\n"
    "(from the rule list), the country switches that decide it, the other fields\n"
    "its field's rules read, and for a rule of a list the valid codes, or how\n"
    "many there are and where they come from.  The files are those of the\n"
    "current directory when it is a working directory, else the kit's.\n"
    "\n"
    "  --record R   contract or person, for a number that both programs have\n"
    "  --json       one JSON document instead of the text\n"
    "\n"
    "Exit status: 0 the rule is explained; 2 a rule that neither program has,\n"
    "or a bad command line.\n"};

// The last member of each entry is the code that reader.next() hands to explain_main, whose loop
// ends at 0, so a new option needs a code other than 0.
constexpr option kOptions[] = {{"record", required_argument, nullptr, 'r'},
                               {"json", no_argument, nullptr, 'j'},
                               {nullptr, 0, nullptr, 0}};

// The file name of the current directory when it is there, else the
// kit's copy in kit_dir.
std::string file_of(const std::string &name, const std::string &kit_dir) {
  // With the error code a lookup that fails counts as "not there" instead of throwing. When
  // kit_dir is empty the bare name is returned even if no such file exists, so the output still
  // has a name to show.
  std::error_code ec;
  if (fs::is_regular_file(name, ec) || kit_dir.empty())
    return name;
  return kit_dir + "/" + name;
}

// The countries of a mask as switches and names: "-g1, -g2 or -g4" and
// "England, Scotland, Northern Ireland".
std::vector<unsigned> switches_of(unsigned mask) {
  std::vector<unsigned> out;
  for (unsigned k = 1; k <= 4; ++k) {
    // Bit k, not bit k - 1, stands for country k, and bit 0 is ignored: a mask of 22 (binary
    // 10110) gives 1, 2 and 4.
    if ((mask & (1u << k)) != 0)
      out.push_back(k);
  }
  return out;
}

// The empty first name keeps the index equal to the country's number; a number above 4 gives an
// empty name instead of reading past the table.
const char *country_of(unsigned k) {
  static constexpr const char *kNames[] = {"", "England", "Scotland", "Wales", "Northern Ireland"};
  return k <= 4 ? kNames[k] : "";
}

// Joins the switches, or the country names when names is true, with commas and puts last_word
// before the last one. With "or", {1, 2, 4} gives "-g1, -g2 or -g4", {3} gives just "-g3", and an
// empty list gives an empty string.
std::string listed(const std::vector<unsigned> &switches, const char *last_word, bool names) {
  std::string out;
  for (size_t k = 0; k < switches.size(); ++k) {
    if (k > 0)
      out += k + 1 == switches.size() ? std::string(" ") + last_word + " " : ", ";
    out += names ? std::string(country_of(switches[k])) : "-g" + std::to_string(switches[k]);
  }
  return out;
}

// The word written as "sense" in the JSON document, so programs that read it depend on the
// spelling. The switch has no default label, which lets a compiler warn when an enumerator is
// added without a word here.
const char *sense_word(CountrySense s) {
  switch (s) {
  case CountrySense::on:
    return "on";
  case CountrySense::off:
    return "off";
  case CountrySense::changes:
    return "changes";
  case CountrySense::none:
    break;
  }
  return "none";
}

// The country sentence of a rule.
std::string country_text(const RuleFacts &f) {
  // The same countries are listed twice, as switches and as names. For a rule with sense off and
  // only country 3 in its mask, the sentence is "applies when -g3 (Wales) is not given". With
  // sense none the mask is not shown at all.
  const std::vector<unsigned> s = switches_of(f.countries);
  const std::string sw = listed(s, "or", false), names = listed(s, "or", true);
  switch (f.sense) {
  case CountrySense::on:
    return "applies only with " + sw + " (" + names + ")";
  case CountrySense::off:
    return "applies when " + sw + " (" + names + ") is not given";
  case CountrySense::changes:
    return sw + " (" + names + ") changes what it accepts";
  case CountrySense::none:
    break;
  }
  return "no country switch decides it";
}

// The word written as "source" in the JSON document. write_json asks for it only when the source
// is not none.
const char *source_word(CodeSource s) {
  switch (s) {
  case CodeSource::valid_entries:
    return "valid-entries";
  case CodeSource::subject_codes:
    return "subject-codes";
  case CodeSource::institution_table:
    return "institution-codes";
  case CodeSource::none:
    break;
  }
  return "none";
}

// The subject codes of veldcode.csv (Group,Code,Description a line).
std::vector<std::string> subject_codes(const std::string &path) {
  std::vector<std::string> codes;
  std::string problem;
  // A file that cannot be read gives the same empty list as a file without codes; the reason in
  // problem goes no further.
  if (!vora_cli::is_regular_input(path, problem))
    return codes;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find(',');
    if (first == std::string::npos)
      continue;
    const size_t second = line.find(',', first + 1);
    // Takes the text between the first two commas: in "A,1234,Text" they stand at 1 and 6, so four
    // characters from position 2 give "1234". Without a second comma the rest of the line is the
    // code.
    codes.push_back(line.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                       : second - first - 1));
  }
  return codes;
}

// Everything said of one rule.
struct Explained {
  // Not owned: it points into kKitRecords, and both writers use it without a null test, so explain
  // must have run first.
  const vora_cli::KitRecord *record = nullptr;
  int rule = 0;
  int field_no = 0;
  std::string field;
  int severity = 0;
  std::string short_text, long_text;
  std::string short_from, long_from; // the files read, or why not
  // Kept apart from long_text so that a rule listed with an empty text is not reported as missing
  // from the list.
  bool listed = false;               // the rule list names it
  RuleFacts facts;
  std::vector<std::pair<int, std::string>> reads; // other fields: number, name
  std::string codes_file;                         // where the codes are, or ""
  std::vector<std::string> codes;
  // Set once a codes file has been consulted. It stays false for the institution table, which has
  // no file, and write_json then gives null for the file and the count instead of an empty name
  // and 0.
  bool codes_read = false;
};

// Gathers what both writers print, so that they read no files themselves. It expects a fresh
// Explained: the vectors are appended to, and the flags are only ever set to true. A file that
// cannot be read is no failure; its part stays empty.
void explain(const vora_cli::KitRecord &record, const vora::RuleDef &def, Explained &out) {
  const vora::RecordSet &set = record.rule_set();
  const std::string code(record.code);
  out.record = &record;
  out.rule = def.rule_no;
  out.field_no = def.field_no;
  // Field numbers start at 1 and the layout table at 0, so field 1 is layout[0]; a field number of
  // 0 would read before the table. The lookup of the other fields below shifts in the same way.
  out.field = set.layout[def.field_no - 1].name;
  out.severity = def.severity;
  for (const int no : vora::consulted_fields(set, def.field_no)) {
    // The rule's own field is dropped, so an empty reads means that no other field is consulted.
    if (no != def.field_no)
      out.reads.emplace_back(no, set.layout[no - 1].name);
  }
  out.facts = facts_of(code, def.rule_no);

  const std::string lists = vora_cli::kit_lists_dir();
  // The name is kept before the list is read, so that the output can say where the long message
  // was looked for even when the rule is not found there.
  out.long_from = file_of(code + "rl.csv", lists);
  std::vector<vora_report::RuleListEntry> entries;
  if (vora_report::read_rule_list(out.long_from, entries)) {
    for (const vora_report::RuleListEntry &e : entries) {
      // The first entry with the number wins; later ones are not looked at.
      if (e.rule == def.rule_no) {
        out.long_text = e.long_text;
        out.listed = true;
        break;
      }
    }
  }
  out.short_from = file_of(code + ".bin", vora_cli::kit_catalogue_dir());
  std::string problem;
  // Both writers take an empty short text as "none", so anything left in it by a failed lookup is
  // cleared. The reason in problem is not shown; write_text names the file instead.
  if (!vora_cli::catalogue_message(out.short_from, static_cast<uint32_t>(def.rule_no),
                                   out.short_text, problem))
    out.short_text.clear();

  switch (out.facts.codes) {
  case CodeSource::valid_entries: {
    out.codes_file = file_of(code + "va.csv", lists);
    const vora_report::ValidEntries all = vora_report::read_valid_entries(out.codes_file);
    // The entries are looked up by the field's name from the layout table, not by its number. A
    // field without entries leaves codes empty.
    const auto found = all.find(out.field);
    if (found != all.end())
      out.codes = found->second;
    out.codes_read = true;
    break;
  }
  case CodeSource::subject_codes: {
    // The programs look for the shared lists here, then in ../.
    std::error_code ec;
    // The last branch is reached when the current directory has no such file, so file_of gives the
    // kit's copy there, or the bare name when no kit directory is known.
    out.codes_file = fs::is_regular_file("veldcode.csv", ec)      ? "veldcode.csv"
                     : fs::is_regular_file("../veldcode.csv", ec) ? "../veldcode.csv"
                                                                  : file_of("veldcode.csv", lists);
    out.codes = subject_codes(out.codes_file);
    out.codes_read = true;
    break;
  }
  case CodeSource::institution_table:
  case CodeSource::none:
    break;
  }
}

void write_text(const Explained &e) {
  const std::string code(e.record->code);
  std::printf("Rule %d of %s (%s record)\n", e.rule, code.c_str(),
              std::string(e.record->kind).c_str());
  std::printf("  Field     %d %s\n", e.field_no, e.field.c_str());
  // Severity 10 is the lowest that counts as an error and 9 the highest warning; write_json draws
  // the same line for "level".
  std::printf("  Severity  %d, %s\n", e.severity,
              e.severity >= 10 ? "an error"
                               : "a warning (reported with -w0 or -w up to its level)");
  // The strings made here are temporaries that live until printf returns. Keeping the chosen
  // pointer in a variable first would leave it dangling.
  std::printf("  Short     %s\n", e.short_text.empty()
                                      ? ("(none in " + e.short_from + ")").c_str()
                                      : vora_cli::shown_bytes(e.short_text).c_str());
  // The 12 is the length of the label with its padding; the two change together, here and in the
  // other paragraphs below.
  vora_report::write_paragraph(stdout, "  Long      ", 12,
                               e.listed ? e.long_text : "(not in " + e.long_from + ")");
  std::printf("  Country   %s\n", country_text(e.facts).c_str());
  std::string reads;
  for (const auto &[no, name] : e.reads)
    reads += (reads.empty() ? "" : ", ") + name + " (" + std::to_string(no) + ")";
  vora_report::write_paragraph(stdout, "  Reads     ", 12,
                               reads.empty() ? std::string("no other field") : reads);
  switch (e.facts.codes) {
  case CodeSource::institution_table:
    std::printf("  Codes     the institution codes built into the programs, or 00 and two "
                "digits\n");
    break;
  case CodeSource::valid_entries:
  case CodeSource::subject_codes: {
    const std::string of =
        e.facts.codes == CodeSource::subject_codes ? "subject codes" : "valid codes of " + e.field;
    // There are three forms: no codes, more than kCodesShown given by count alone, and the rest
    // listed. 40 codes are still listed, 41 are only counted.
    if (e.codes.empty()) {
      std::printf("  Codes     no %s in %s: every value breaks the rule\n", of.c_str(),
                  e.codes_file.c_str());
    } else if (e.codes.size() > kCodesShown) {
      std::printf("  Codes     %s %s in %s\n", vora_cli::with_commas(e.codes.size()).c_str(),
                  of.c_str(), e.codes_file.c_str());
    } else {
      std::string all;
      for (const std::string &c : e.codes)
        all += (all.empty() ? "" : " ") + c;
      std::printf("  Codes     %zu %s in %s:\n", e.codes.size(), of.c_str(), e.codes_file.c_str());
      vora_report::write_paragraph(stdout, "            ", 12, all);
    }
    break;
  }
  // A rule that is not of a list gets no Codes line at all, where the JSON document has "codes":
  // null.
  case CodeSource::none:
    break;
  }
  std::printf("  Files     %s, %s\n", e.short_from.c_str(), e.long_from.c_str());
}

void write_json(const Explained &e) {
  vora_cli::JsonWriter w(stdout, false);
  w.begin_object();
  w.key("rule");
  w.number(e.rule);
  w.key("program");
  w.string(e.record->code);
  w.key("record");
  w.string(e.record->kind);
  w.key("field_no");
  w.number(e.field_no);
  w.key("field");
  w.string(e.field);
  w.key("severity");
  w.number(e.severity);
  w.key("level");
  w.string(e.severity >= 10 ? "error" : "warning");
  w.key("short");
  // The two messages show absence differently: an empty short text becomes null, while the long
  // text is null only when the rule is not listed, so a listed rule with an empty text gives "".
  if (e.short_text.empty())
    w.null();
  else
    w.string(e.short_text);
  w.key("long");
  if (e.listed)
    w.string(e.long_text);
  else
    w.null();
  w.key("country");
  w.begin_object();
  w.key("sense");
  w.string(sense_word(e.facts.sense));
  w.key("switches");
  w.begin_array();
  // The array is written even when the mask is empty, so a reader of the document finds "switches"
  // in each case.
  for (const unsigned k : switches_of(e.facts.countries))
    w.string("-g" + std::to_string(k));
  w.end_array();
  w.end_object();
  w.key("reads");
  w.begin_array();
  for (const auto &[no, name] : e.reads) {
    w.begin_object();
    w.key("field_no");
    w.number(no);
    w.key("field");
    w.string(name);
    w.end_object();
  }
  w.end_array();
  w.key("codes");
  if (e.facts.codes == CodeSource::none) {
    w.null();
  } else {
    w.begin_object();
    w.key("source");
    w.string(source_word(e.facts.codes));
    w.key("file");
    if (e.codes_read)
      w.string(e.codes_file);
    else
      w.null();
    w.key("count");
    // Null means that no file holds the codes, and 0 that the file consulted gave none; "values"
    // is an empty array in both cases.
    if (e.codes_read)
      w.number(e.codes.size());
    else
      w.null();
    w.key("values");
    w.begin_array();
    // Unlike the console text, the document has the whole list, however long; kCodesShown does not
    // apply.
    for (const std::string &c : e.codes)
      w.string(c);
    w.end_array();
    w.end_object();
  }
  w.key("catalogue");
  w.string(e.short_from);
  w.key("rule_list");
  w.string(e.long_from);
  w.end_object();
  // The writer is flushed before printf adds the final newline to the same stream; otherwise the
  // newline could come out ahead of text the writer still holds.
  w.flush();
  std::printf("\n");
}

} // namespace
} // namespace vora_check

int explain_main(int argc, char **argv) {
  using namespace vora_check;
  vora_cli::OptionReader reader(kExplain, argc, argv, kOptions);
  // Null means that the rules of both programs are searched.
  const vora_cli::KitRecord *only = nullptr;
  bool json = false;
  while (const int code = reader.next()) {
    if (code == 'j') {
      json = true;
    } else if (code == 'r') {
      only = vora_cli::find_kit_record(reader.value());
      if (only == nullptr)
        return reader.fail("--record needs contract or person, not '" +
                           std::string(reader.value()) + "'");
    }
  }
  // Tested before the operands, so that a command line at which the reader stopped returns the
  // reader's own status instead of going on to "no rule given".
  if (reader.stopped())
    return reader.status();
  if (reader.operand_count() != 1)
    return reader.fail(reader.operand_count() == 0 ? "no rule given" : "one rule at a time");
  const std::string text = reader.operand(0);
  const std::optional<unsigned long> number = vora_report::read_count(text);
  // The limit also keeps the cast to int in the search below exact, since 999999 fits where a
  // larger unsigned long might not.
  if (!number || *number > 999999)
    return reader.fail("RULE is a rule number such as 24961, not '" + text + "'");
  // The search does not end at the first match: a number that both programs have must give two
  // entries here, so that it is refused below instead of being explained for whichever record
  // comes first.
  std::vector<std::pair<const vora_cli::KitRecord *, const vora::RuleDef *>> found;
  for (const vora_cli::KitRecord &r : vora_cli::kKitRecords) {
    // Addresses are compared, so find_kit_record has to return a pointer into kKitRecords itself;
    // one to a copy would match no record.
    if (only != nullptr && only != &r)
      continue;
    const vora::RecordSet &set = r.rule_set();
    for (int k = 0; k < set.profile->rule_count; ++k) {
      if (set.rules[k].rule_no == static_cast<int>(*number))
        found.emplace_back(&r, &set.rules[k]);
    }
  }
  // The message names only what was searched: with --record the one program, else both.
  if (found.empty()) {
    std::fprintf(stderr, "vora explain: %s is not a rule of %s\n", text.c_str(),
                 only != nullptr ? std::string(only->code).c_str() : "81047 or 81046");
    return kFailStatus;
  }
  if (found.size() > 1)
    return reader.fail("rule " + text + " is a rule of both programs: add --record");
  // Exactly one match is left at this point, which is what makes front() valid and the choice of
  // record certain.
  Explained e;
  explain(*found.front().first, *found.front().second, e);
  if (json)
    write_json(e);
  else
    write_text(e);
  return 0;
}
