// render.cpp - the two views of an inspection: the console text and the
// JSON document (docs/vora-inspect.schema.json).
#include <cstdio>

#include "cli.h"
#include "json_writer.h"
#include "reading.h"
#include "vora/platform.h"

namespace vora_doctor {

namespace {

// "81047 on 998 lines, 81046 on 2 lines", at most four values.
std::string values_text(const std::vector<Tally> &t, unsigned long other) {
  std::string text;
  // Starts from the lines the caller already counted outside t, so the closing "with others"
  // covers both those and the values past the fourth. With five values on 900, 50, 20, 10 and 5
  // lines and other at 3, the fifth is folded in and the text ends "and 8 lines with others".
  unsigned long rest = other;
  for (size_t k = 0; k < t.size(); ++k) {
    if (k >= 4) {
      rest += t[k].lines;
      continue;
    }
    text += (text.empty() ? "" : ", ") +
            (t[k].value.empty() ? std::string("(empty)") : vora_cli::shown_bytes(t[k].value)) +
            " on " + lines_text(t[k].lines);
  }
  if (rest > 0)
    text += ", and " + lines_text(rest) + " with others";
  return text;
}

const char *format_name(Format f) {
  return f == Format::tab     ? "tab-separated (-tt)"
         : f == Format::fixed ? "fixed-length (-tf)"
                              : "comma-separated";
}

// Text of the data as the terminal may show it: decoded characters stay,
// every other byte outside printable ASCII is \xNN.
std::string shown(const std::string &text) {
  return vora_cli::shown_bytes(text);
}

} // namespace

// These words are the JSON document's severity values, so changing one changes what readers of
// that document must match. A severity other than stop or fail comes out as "note".
const char *severity_name(Severity s) {
  return s == Severity::stop ? "stop" : s == Severity::fail ? "fail" : "note";
}

// Builds the text from top to bottom in one string, with two early ends: an empty file stops after
// its size, and a blocked one stops before the run command.
std::string inspection_text(const Inspection &found) {
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "%s: %s, %s bytes\n", shown(found.path).c_str(),
                lines_text(found.lines).c_str(), with_commas(found.bytes).c_str());
  out += line;
  if (found.lines == 0) {
    out += "The file is empty.\n";
    return out;
  }
  // Pads the name to 14 characters so that the values line up in one column. The longest,
  // "Institutions:", has 13 and still leaves a space. The shared buffer may be overwritten here
  // because its earlier text is already copied into out.
  const auto heading = [&](const char *name) {
    std::snprintf(line, sizeof line, "%-14s", name);
    out += line;
  };
  heading("Record:");
  // A record with no RECID seen was expected rather than found in the data. This case must be
  // tested first, or the next branch would print an empty RECID list.
  if (found.record != nullptr && found.recids.empty())
    out += std::string(found.record->kind) + ", program " + std::string(found.record->code) +
           " (the record expected here; no line has its number of fields)\n";
  else if (found.record != nullptr)
    out += std::string(found.record->kind) + ", program " + std::string(found.record->code) +
           " (RECID " + values_text(found.recids, 0) + ")\n";
  else
    out += "not known: no line has the RECID of a contract (81047) or person (81046) record (" +
           values_text(found.recids, 0) + ")\n";
  heading("Format:");
  if (!found.format_known)
    out += "not known: no commas, tabs, ';' or '|' between fields on most lines, and the lines "
           "are not of the record's fixed length\n";
  else
    out += format_name(found.format);
  // Here format and delimiter can differ: a file split by ';' whose format is comma reads
  // "comma-separated once its ';' are commas".
  if (found.format_known && found.delimiter != ',' && found.delimiter != '\t')
    out += std::string(" once its '") + found.delimiter + "' are commas";
  if (found.format_known)
    out += "\n";
  heading("Line ends:");
  // Each comparison adds 0 or 1, so kinds runs from 0 to 3. Above 1, all three counts are printed,
  // even a zero one; otherwise at most one count is not zero and the chain below finds it.
  const int kinds = (found.lf > 0) + (found.crlf > 0) + (found.cr > 0);
  if (kinds > 1)
    out += "mixed: LF on " + lines_text(found.lf) + ", CR LF on " + lines_text(found.crlf) +
           ", CR alone on " + lines_text(found.cr);
  else
    out += found.cr > 0 ? "CR alone" : found.crlf > 0 ? "CR LF" : found.lf > 0 ? "LF" : "none";
  out += found.last_unended ? "; the last line has none\n" : "\n";
  // For the fixed format the same tallies are read as line lengths, and so are compared with the
  // record's length instead of its number of fields.
  const bool fixed = found.format == Format::fixed;
  heading(fixed ? "Lengths:" : "Fields:");
  std::string counts;
  for (size_t k = 0; k < found.field_counts.size(); ++k) {
    const Tally &t = found.field_counts[k];
    counts += (k == 0 ? "" : ", ") + t.value + (k == 0 ? (fixed ? " characters" : " fields") : "") +
              " on " + lines_text(t.lines);
    if (k > 0)
      counts += " (first at line " + std::to_string(t.first_line) + ")";
  }
  out += counts;
  if (found.record != nullptr) {
    const vora::RecordProfile &p = *found.record->rule_set().profile;
    out += " (the record has " + std::to_string(fixed ? p.record_length : p.field_count) + ")";
  }
  out += "\n";
  if (!found.institutions.empty()) {
    heading("Institutions:");
    out += values_text(found.institutions, found.other_institutions) + "\n";
    if (found.institutions.size() > 1)
      out += "    A return holds one institution's staff; the control file is named after the "
             "identifier of line 1.\n";
  }
  out += "\n";
  for (const Finding &f : found.findings) {
    // A message is kept without its final stop, because the mark depends on what follows: a colon
    // before details, else a full stop.
    out += "[" + f.kind + "] " + shown(f.message) + (f.details.empty() ? ".\n" : ":\n");
    for (const std::string &d : f.details)
      out += "    " + d + "\n";
    if (!f.fix.empty())
      out += "    fix: " + f.fix + "\n";
    if (!f.advice.empty())
      out += "    in the export: " + f.advice + "\n";
  }
  if (found.findings.empty())
    out += "Nothing found that the program would stop at.\n";
  if (!found.fix_command.empty())
    out += "\nTo repair it:\n  " + found.fix_command + "\n";
  // Returns here so that no run command is offered for a blocked file. The second wording carries
  // on the sentence begun by the fix command printed just above.
  if (found.blocked) {
    if (found.fix_command.empty())
      out +=
          "\nThe program would stop at it or fail most lines: change the export as said above.\n";
    else
      out += "and inspect the repaired file again.\n";
    return out;
  }
  if (!found.run_command.empty()) {
    out += "\nTo validate it" + (found.run_dir.empty() ? "" : ", in " + shown(found.run_dir)) +
           ":\n  " + found.run_command + "\n";
    out += "and add the switch of the institution's country: -g1 England, -g2 Scotland,\n"
           "-g3 Wales, -g4 Northern Ireland.  Each switches on whole groups of that\n"
           "country's rules; without one no country's rules apply.\n";
  }
  return out;
}

// Every key is written whatever was found, with null for most absent values, so a reader can count
// on the keys being there.
std::string inspection_json(const Inspection &found) {
  vora::platform::MemoryStream kept;
  std::FILE *mem = kept.stream();
  // Without a stream the result is an empty string, which callers can tell from a document, since
  // that holds at least its braces.
  if (mem == nullptr)
    return {};
  {
    // The inner block ends the writer's life before the stream's text is taken below.
    vora_cli::JsonWriter w(mem, false);
    w.begin_object();
    w.key("file");
    w.string(found.path);
    w.key("bytes");
    w.number(static_cast<unsigned long long>(found.bytes));
    w.key("lines");
    w.number(found.lines);
    w.key("record");
    if (found.record != nullptr)
      w.string(found.record->kind);
    else
      w.null();
    w.key("program");
    if (found.record != nullptr)
      w.string(found.record->code);
    else
      w.null();
    w.key("format");
    // The delimiter has no key of its own: a ';' file whose format is comma gives just "comma"
    // here.
    if (!found.format_known)
      w.null();
    else
      w.string(found.format == Format::tab     ? "tab"
               : found.format == Format::fixed ? "fixed"
                                               : "comma");
    w.key("findings");
    w.begin_array();
    for (const Finding &f : found.findings) {
      w.begin_object();
      w.key("kind");
      w.string(f.kind);
      w.key("severity");
      w.string(severity_name(f.severity));
      w.key("lines");
      w.begin_array();
      for (unsigned long l : f.lines)
        w.number(l);
      w.end_array();
      w.key("line_count");
      // Taken from the finding itself, not from the length of the array above, so the two may
      // differ.
      w.number(f.line_count);
      w.key("fields");
      w.begin_array();
      for (const std::string &name : f.fields)
        w.string(name);
      w.end_array();
      w.key("message");
      w.string(f.message + ".");
      w.key("details");
      w.begin_array();
      for (const std::string &d : f.details)
        w.string(d);
      w.end_array();
      w.key("fix");
      if (f.fix.empty())
        w.null();
      else
        w.string(f.fix);
      w.key("advice");
      if (f.advice.empty())
        w.null();
      else
        w.string(f.advice);
      w.end_object();
    }
    w.end_array();
    w.key("fix");
    if (found.fix_command.empty())
      w.null();
    else
      w.string(found.fix_command);
    w.key("blocked");
    w.boolean(found.blocked);
    w.key("run");
    // Unlike the text view, this gives the run command whenever there is one, even for a blocked
    // file, so a reader must look at "blocked" first.
    if (found.run_command.empty())
      w.null();
    else
      w.string(found.run_command);
    w.key("run_dir");
    w.string(found.run_dir);
    w.end_object();
    w.newline();
  }
  return kept.take();
}

} // namespace vora_doctor
