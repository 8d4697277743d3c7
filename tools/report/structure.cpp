// structure.cpp - what a data structure error's line shows, and its fix.
#include "structure.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vora/line_fault.h"

namespace vora_report {

namespace {

// Bytes of context kept on each side of the position: the slice runs from at - 24 up to but not
// including at + 24, so it holds at most 48 bytes. It counts bytes, not characters, so a cut can
// split a UTF-8 character.
constexpr size_t kContextBytes = 24;

// The field (1-based) that the 0-based byte at of a line falls in, as the
// line's separators or the fixed columns give it.
int field_at(std::string_view line, size_t at, const vora::RecordSet &record,
             vora::InputFormat input_format) {
  const int count = record.profile->field_count;
  if (input_format == vora::InputFormat::fixed) {
    // end is the running sum of the widths, the first byte after field i + 1. With widths 5 and 3,
    // at 4 gives field 1 and at 5 gives field 2; a byte past the last column gives 0.
    size_t end = 0;
    for (int i = 0; i < count; ++i) {
      end += static_cast<size_t>(record.layout[i].width);
      if (at < end)
        return i + 1;
    }
    return 0;
  }
  const char separator = input_format == vora::InputFormat::tab ? '\t' : ',';
  int field = 1;
  bool quoted = false;
  // The loop stops before at, so a separator belongs to the field it ends: in "a,b" offset 1 is
  // field 1 and offset 2 is field 2.
  for (size_t k = 0; k < at && k < line.size(); ++k) {
    // Quotes hide separators in the comma format only; in a tab-separated line a quote is plain
    // data.
    if (line[k] == '"' && input_format == vora::InputFormat::comma)
      quoted = !quoted;
    else if (line[k] == separator && !quoted)
      ++field;
  }
  return field <= count ? field : 0;
}

// The length of the UTF-8 character that starts at text[0], and its code
// point; 0 when the bytes do not form one.
int utf8_character(std::string_view text, long &code_point) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  if (text.empty())
    return 0;
  const unsigned char first = b(0);
  // ASCII, continuation bytes and 0xC0 or 0xC1 give 0. Bytes from 0xF5 up fall into the three-byte
  // branch here, which is why the next test rejects them by name.
  int length = first >= 0xF0 && first <= 0xF4   ? 4
               : first >= 0xE0                  ? 3
               : first >= 0xC2 && first <= 0xDF ? 2
                                                : 0;
  if (first >= 0xF5 || length == 0 || text.size() < static_cast<size_t>(length))
    return 0;
  // The mask drops the length bits of the first byte. For C3 A9 it is 0x1F, leaving 3; the loop
  // then makes 3 << 6 | 0x29 = 0xE9.
  long cp = first & (0xFF >> (length + 1));
  for (int k = 1; k < length; ++k) {
    if ((b(static_cast<size_t>(k)) & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b(static_cast<size_t>(k)) & 0x3F);
  }
  // The smallest code point that needs each length, indexed by length. It refuses overlong forms:
  // E0 80 80 decodes to 0, below 0x800. Surrogates and values above 0x10FFFF are refused as well.
  const long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  code_point = cp;
  return length;
}

std::string code_point_text(long cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04lX", cp);
  return text;
}

} // namespace

// Has to run before the functions below, because is_fault compares the kind set here. The position
// is taken for an illegal character only; for other faults out.position is left as it was.
void classify_structure_error(std::string_view message, StructureError &out) {
  vora::ParsedFault parsed;
  if (!vora::parse_fault_sentence(message, parsed)) {
    out.kind = "other";
    return;
  }
  out.kind = vora::fault_kind(parsed.structure.fault);
  if (parsed.structure.fault == vora::LineFault::illegal_character &&
      parsed.structure.position != 0)
    out.position = parsed.structure.position;
}

void describe_structure_line(std::string_view line, const vora::RecordSet &record,
                             vora::InputFormat input_format, StructureError &out) {
  size_t at = 0;
  if (is_fault(out, vora::LineFault::quote)) {
    // The program names no position: the first quote that does not open or
    // close a quoted field is the likely one.
    for (size_t k = 0; k < line.size(); ++k) {
      if (line[k] != '"')
        continue;
      // In the line "ab"c",d the quote at offset 0 opens and the one at offset 3 has b before it
      // and c after it, so the position becomes 4.
      const bool opens = k == 0 || line[k - 1] == ',';
      const bool closes = k + 1 == line.size() || line[k + 1] == ',';
      if (!opens && !closes) {
        out.position = static_cast<int>(k + 1);
        break;
      }
    }
  }
  if (out.position > 0 && static_cast<size_t>(out.position) <= line.size()) {
    at = static_cast<size_t>(out.position - 1);
    out.byte = static_cast<unsigned char>(line[at]);
    long cp = -1;
    const int length = utf8_character(line.substr(at), cp);
    if (length > 0) {
      out.utf8 = true;
      out.code_point = cp;
      out.character = std::string(line.substr(at, static_cast<size_t>(length)));
    } else if (out.byte >= 0xA0) {
      // Latin-1 has control codes from 0x80 to 0x9F, so only bytes from 0xA0 up are given a
      // character.
      out.code_point = out.byte;
      out.character = std::string(1, line[at]);
    }
  } else if (!is_fault(out, vora::LineFault::empty_line)) {
    // Without a position inside the line the context shows the line's end: for 100 bytes it is
    // offsets 76 to 99, and context_at equals the context's length.
    at = line.size();
  }
  if (is_fault(out, vora::LineFault::empty_line))
    return;
  out.field_no = out.position > 0 ? field_at(line, at, record, input_format) : 0;
  if (out.field_no > 0)
    out.field = record.layout[out.field_no - 1].name;
  // The comparison keeps the unsigned subtraction from wrapping when the position is within the
  // first 24 bytes.
  const size_t from = at > kContextBytes ? at - kContextBytes : 0;
  const size_t to = std::min(line.size(), at + kContextBytes);
  out.context = std::string(line.substr(from, to - from));
  out.context_at = at - from;
  out.context_cut_before = from > 0;
  out.context_cut_after = to < line.size();
}

std::string structure_byte_words(const StructureError &s, bool utf8_out) {
  // A negative byte means that none was read from the line, so there is nothing to put in words.
  if (s.byte < 0)
    return {};
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(s.byte) & 0xFFu);
  std::string out = hex;
  if (s.utf8) {
    std::string bytes;
    for (const char c : s.character) {
      char two[8];
      // Without the cast to unsigned char, a byte such as 0xC3 could be sign-extended and print as
      // FFFFFFC3.
      std::snprintf(two, sizeof two, "%s%02X", bytes.empty() ? "" : " ",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      bytes += two;
    }
    // Replaces the single hex byte by the whole sequence: C3 A9 gives "bytes C3 A9, U+00E9 in
    // UTF-8", with the character itself before U+00E9 when utf8_out is set.
    out = "bytes " + bytes + ", " + (utf8_out ? s.character + " " : "") +
          code_point_text(s.code_point) + " in UTF-8";
  } else if (s.code_point >= 0) {
    // A code point without utf8 came from the Latin-1 fallback, so a lone 0xE9 reads "0xE9, not
    // UTF-8 (U+00E9 in Latin-1)".
    out += ", not UTF-8 (" + code_point_text(s.code_point) + " in Latin-1)";
  } else if (s.byte == 0x09) {
    out += ", a tab";
  } else if (s.byte == 0x0D) {
    out += ", a carriage return";
  } else if (s.byte == 0) {
    out += ", a NUL byte";
  } else if (s.byte < 32 || s.byte == 127) {
    out += ", a control character";
  } else if (s.byte >= 128) {
    out += ", not UTF-8";
  }
  return out;
}

void set_structure_fix(const RunModel &model, StructureError &s) {
  // Starts with a blank so that it can follow a noun directly, and is empty when the field is
  // unknown, which leaves the sentence whole.
  const std::string where =
      s.field_no > 0 ? " in field " + std::to_string(s.field_no) + " " + s.field : std::string();
  if (is_fault(s, vora::LineFault::empty_line)) {
    s.fix = "Delete the empty line (vora fix leaves empty lines out).";
  } else if (is_fault(s, vora::LineFault::quote)) {
    s.fix = "Remove the double quote" + where +
            ": a value may stand in quotes as a whole, but may not hold one.";
  } else if (is_fault(s, vora::LineFault::short_line)) {
    s.fix = "The line has fewer fields than the record's " +
            std::to_string(model.record->profile->field_count) +
            ": complete it, or join it with the next line if a value held a line end.";
  } else if (is_fault(s, vora::LineFault::illegal_character)) {
    // 0xEF is the first byte of the UTF-8 byte-order mark EF BB BF. This test must come before the
    // one for bytes from 128 up, which would also match it and advise rewriting a character.
    if (s.line == 1 && s.position == 1 && s.byte == 0xEF)
      s.fix = "Save the file without its byte-order mark (vora fix removes it).";
    else if (s.byte == 0x0D)
      s.fix = "Save the file with LF or CR LF line ends: a carriage return alone is not one.";
    else if (s.byte == 0x09)
      s.fix = "Replace the tab" + where +
              " by a space, or run with -tt if the file is "
              "tab-separated.";
    else if (s.byte >= 128)
      s.fix = "Write the character" + where +
              " in plain ASCII (export as CSV, not CSV UTF-8; vora fix --ascii replaces "
              "accented letters).";
    else
      s.fix = "Remove the control character" + where + ".";
  } else {
    // Reached by the kind "other", among others, which classify_structure_error gives to a message
    // it cannot parse.
    s.fix = "See the line in the data file.";
  }
}

} // namespace vora_report
