// doctor_test.cpp - `vora inspect` and `vora fix` on returns damaged the way
// exports damage them: each damage is named, the one repair command that
// inspect prints gives back the clean return byte for byte, and the program
// then reports what it reports for the clean return; clean returns give no
// finding; inputs that are no return are refused with status 2.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doctor.h"
#include "kit_support.h"
#include "no_harm.h"
#include "reading.h"
#include "scratch.h"

namespace vora_test {
namespace {

using Lines = std::vector<std::string>;

// Each call has its own scratch directory and returns what `vora gen` writes to standard output. A
// function that returns a value cannot use ASSERT, so a failed run is recorded and the caller goes
// on with whatever text came out.
std::string generated(const std::string &kind, const std::string &format, int lines, int seed,
                      const std::string &country = "", const std::string &errors = "0") {
  ScratchDir dir;
  std::vector<std::string> args = {"gen",      kind,   "--lines", std::to_string(lines),
                                   "--format", format, "--seed",  std::to_string(seed),
                                   "--errors", errors};
  // An empty country leaves the option off, rather than passing an empty value.
  if (!country.empty()) {
    args.push_back("--country");
    args.push_back(country);
  }
  RunResult g = run_vora(args, dir.path());
  EXPECT_EQ(g.status, 0) << g.err;
  return g.out;
}

// The last line gets the end mark too, so the text finishes with one; an empty list gives an empty
// text.
std::string joined(const Lines &lines, const std::string &end = "\n") {
  std::string text;
  for (const std::string &l : lines)
    text += l + end;
  return text;
}

// Splits at each separator with no notion of quotes. An empty string gives no parts at all, so a
// caller that then indexes the result needs a line that is not empty.
Lines cut(const std::string &s, char sep) {
  Lines parts;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep))
    parts.push_back(part);
  // getline reports no empty part after a final separator: "a,b," yields only a and b. The third,
  // empty part is added here so that the field count stays true and glue restores the line
  // exactly.
  if (!s.empty() && s.back() == sep)
    parts.push_back("");
  return parts;
}

// The inverse of cut for the same separator: the separator goes before each part but the first.
std::string glue(const Lines &parts, char sep) {
  std::string s;
  for (size_t k = 0; k < parts.size(); ++k)
    s += (k ? std::string(1, sep) : "") + parts[k];
  return s;
}

// Applies fn to field k (0-based) of every line for which it returns a new value.
std::function<std::string(const std::string &)>
each_field(char sep, int k, std::function<std::string(const std::string &, size_t line)> fn) {
  // The lambda outlives this call, so it holds copies of sep, k and fn. The index is not checked:
  // each line must have more than k fields, which rules out empty lines and lines split by another
  // separator.
  return [=](const std::string &text) {
    Lines lines = split_lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
      Lines f = cut(lines[n], sep);
      // A function leaves a line alone by returning the value it was given. The line number n
      // counts from 0.
      f[static_cast<size_t>(k)] = fn(f[static_cast<size_t>(k)], n);
      lines[n] = glue(f, sep);
    }
    return joined(lines);
  };
}

// Moves the values only, so the field count stays the same. Each line must have both fields, since
// the indexes are not checked.
std::function<std::string(const std::string &)> swap_fields(char sep, int a, int b) {
  return [=](const std::string &text) {
    Lines lines = split_lines(text);
    for (std::string &l : lines) {
      Lines f = cut(l, sep);
      std::swap(f[static_cast<size_t>(a)], f[static_cast<size_t>(b)]);
      l = glue(f, sep);
    }
    return joined(lines);
  };
}

// The search goes on behind the inserted text. That matters where the replacement contains the
// searched text, as in trailing, which turns "\n" into ",,,\n": searching from the same place
// again would never end. The searched text must not be empty.
std::string replace_all(std::string s, const std::string &from, const std::string &to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

using Damage = std::function<std::string(const std::string &)>;

// Runs a first and gives its result to b, so nested calls read from the inside out.
Damage then(Damage a, Damage b) {
  return [=](const std::string &t) { return b(a(t)); };
}

// The three bytes are the UTF-8 byte order mark. It only counts as one at the very start of the
// text, so in a chain this damage comes last.
const Damage kBom = [](const std::string &t) { return "\xEF\xBB\xBF" + t; };
const Damage kCrOnly = [](const std::string &t) { return replace_all(t, "\n", "\r"); };
// The first three lines end in CR LF and the rest in LF. The text must have at least three lines,
// or the iterators run past the end.
const Damage kMixed = [](const std::string &t) {
  Lines l = split_lines(t);
  return joined(Lines(l.begin(), l.begin() + 3), "\r\n") + joined(Lines(l.begin() + 3, l.end()));
};
// Puts one empty line between the fourth and fifth lines and one at the end, so both an inner and
// a final empty line are covered. Needs at least four lines.
const Damage kEmpty = [](const std::string &t) {
  Lines l = split_lines(t);
  l.insert(l.begin() + 4, "");
  l.push_back("");
  return joined(l);
};
// The names must already be written with the separator of the return, unless a later damage
// changes both together.
Damage header(const std::string &names) {
  return [=](const std::string &t) { return names + "\n" + t; };
}
// The positions in this list, counted from 0, are the field numbers used for contract cases below:
// 3 is staffid, 4 contid, 5 terms, 8 confte, 12 sobs, 21 startcon, 22 endcon and 25 ccprop1.
const std::string kContractNames =
    "recid,instid,campid,staffid,contid,terms,moemp,acempfun,confte,tchwlh,grade,smph,sobs,"
    "pscag,ssobs,spoint,salref,nhscon,nhscongr,hspec,heijoint,startcon,endcon,act1,ccentre1,"
    "ccprop1,act2,ccentre2,ccprop2,act3,ccentre3,ccprop3";
// Counted from 0 like the contract names: 3 is BIRTHDTE, 4 GENDER and 11 PREVEMP. Upper case here
// and lower case above let the cases cover both spellings of a header.
const std::string kPersonNames =
    "RECID\tINSTID\tSTAFFID\tBIRTHDTE\tGENDER\tNATION\tETHNIC\tNATID1\tNATID2\tDISABLED\tDATEFHEI"
    "\tPREVEMP\tPREVHEI\tHQHELD\tACCDIS1\tACCDIS2\tREGBODY\tABLWELSH\tDATELEFT\tLEDEST\tRESACT\tUOA"
    "\tTOTSAL";
// Replaces every comma, wherever it stands, so a header added earlier changes along with the data.
Damage delimiter(char d) {
  return [=](const std::string &t) {
    std::string s = t;
    for (char &c : s)
      c = c == ',' ? d : c;
    return s;
  };
}
// Works through the line ends, so the last line is padded only because the text ends in a newline.
Damage trailing(const std::string &extra) {
  return [=](const std::string &t) { return replace_all(t, "\n", extra + "\n"); };
}
// 050.0 as a spreadsheet shows it: 50; 007.5 as 7.5.
std::string spreadsheet_number(const std::string &v, size_t) {
  if (v.size() != 5 || v[3] != '.')
    return v;
  std::string s = v.substr(0, 3);
  // Takes off two zeros at most, so that one digit stays: "007" becomes "7" and "000" becomes "0".
  // For "000" the search finds nothing and returns the largest size_t, which min cuts down to 2.
  s.erase(0, std::min(s.find_first_not_of('0'), size_t{2}));
  return v[4] == '0' ? s : s + "." + v[4];
}
// Writes a percentage as a share of one: 050.0 becomes 0.5, 007.5 becomes 0.075 and 100.0 becomes
// 1. Values of another shape, such as empty ones, stay as they are.
std::string fraction(const std::string &v, size_t) {
  if (v.size() != 5 || v[3] != '.')
    return v;
  // Counting in whole tenths avoids floating-point rounding: 007.5 gives 75, printed as 75 / 1000
  // and 75 % 1000, that is "0.075".
  const int tenths = std::stoi(v.substr(0, 3)) * 10 + (v[4] - '0');
  char text[16];
  std::snprintf(text, sizeof text, "%d.%03d", tenths / 1000, tenths % 1000);
  std::string s = text;
  // The loop stops at the point at the latest, so the text never runs empty: "0.000" shrinks to
  // "0." and then, without the point, to "0".
  while (s.back() == '0')
    s.pop_back();
  if (s.back() == '.')
    s.pop_back();
  return s;
}
// "05" becomes "5" and "00" becomes "0"; values of another length are left alone.
std::string drop_zero(const std::string &v, size_t) {
  return v.size() == 2 && v[0] == '0' ? v.substr(1) : v;
}
// SOBS of a fixed-length contract line (columns 56 and 57) without its
// leading zero, the digit left in the column: "01" becomes "1 ".
const Damage kFixedSobsZero = [](const std::string &t) {
  Lines lines = split_lines(t);
  for (std::string &l : lines) {
    // The size test makes sure that both columns exist. Two characters replace two, so the line
    // keeps its fixed length and the columns after it do not move.
    if (l.size() > 56 && l[55] == '0')
      l.replace(55, 2, std::string(1, l[56]) + " ");
  }
  return joined(lines);
};
// Takes a date as year, month, day without separators: 20010403 becomes 03/04/2001. substr throws
// when its start lies beyond the end, so the column must be filled on each line; an empty value
// would end the test with an exception.
std::string slash_date(const std::string &v, size_t) {
  return v.substr(6, 2) + "/" + v.substr(4, 2) + "/" + v.substr(0, 4);
}
// 20010403 becomes 2001-04-03. As with slash_date, an empty value would make substr throw.
std::string iso_date(const std::string &v, size_t) {
  return v.substr(0, 4) + "-" + v.substr(4, 2) + "-" + v.substr(6, 2);
}
// Of each three lines the first gets a space in front, the second one behind, and the third stays
// clean.
std::string spaced(const std::string &v, size_t line) {
  return line % 3 == 0 ? " " + v : line % 3 == 1 ? v + " " : v;
}
// Changes only the third line, and only if its value starts with C, which becomes the two UTF-8
// bytes of a C with cedilla. With another first letter there would be no damage, and the case
// would fail for want of a finding.
std::string accented(const std::string &v, size_t line) {
  return line == 2 && !v.empty() && v[0] == 'C' ? "\xC3\x87" + v.substr(1) : v;
}
// Changes only the sixth line: 1234567890123 becomes 1.23E+12. The digits after the third are
// gone, so no repair can bring them back.
std::string scientific(const std::string &v, size_t line) {
  return line == 5 ? v.substr(0, 1) + "." + v.substr(1, 2) + "E+12" : v;
}

// A column inserted before column k (0-based), its value on each line
// from fn.
Damage insert_column(char sep, int k, std::function<std::string(size_t line)> fn) {
  return [=](const std::string &text) {
    Lines lines = split_lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
      Lines f = cut(lines[n], sep);
      f.insert(f.begin() + k, fn(n));
      lines[n] = glue(f, sep);
    }
    return joined(lines);
  };
}
Damage delete_column(char sep, int k) {
  return [=](const std::string &text) {
    Lines lines = split_lines(text);
    for (std::string &l : lines) {
      Lines f = cut(l, sep);
      f.erase(f.begin() + k);
      l = glue(f, sep);
    }
    return joined(lines);
  };
}
std::string blank(size_t) {
  return "";
}

// The text as "Unicode text": UTF-16, little- or big-endian, with or
// without a byte-order mark, CR LF line ends.
Damage utf16(bool le, bool bom) {
  return [=](const std::string &t) {
    std::u32string chars;
    for (size_t k = 0; k < t.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(t[k]);
      if (c == '\n')
        chars.push_back('\r');
      if (c < 0x80) {
        chars.push_back(c);
      } else { // two-byte UTF-8 is all these tests write
        chars.push_back(((c & 0x1F) << 6) | (static_cast<unsigned char>(t[k + 1]) & 0x3F));
        ++k;
      }
    }
    if (bom)
      chars.insert(chars.begin(), 0xFEFF);
    std::string out;
    for (char32_t u : chars) {
      const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      out += le ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
  };
}

// Lines that hold no record, where an HR system or a person puts them:
// before (a title, a header and a description row under it) and after the
// records (a totals line, a note), and lines of bare separators among them.
Damage around(const Lines &before, const Lines &after) {
  return [=](const std::string &t) { return joined(before) + t + joined(after); };
}
Damage among(const std::string &line, size_t every) {
  return [=](const std::string &t) {
    Lines lines = split_lines(t), out;
    for (size_t k = 0; k < lines.size(); ++k) {
      if (k > 0 && k % every == 0)
        out.push_back(line);
      out.push_back(lines[k]);
    }
    return joined(out);
  };
}
const std::string kContractDescriptions =
    "Record identifier,Institution,Campus,Staff identifier,Contract identifier,Terms,Mode,"
    "Source of funding,FTE,Hours,Grade,Post,Basis,Proportion,Salary point,Reference,NHS,"
    "NHS grade,Specialty,Joint,Start,End,Activity 1,Cost centre 1,Proportion 1,Activity 2,"
    "Cost centre 2,Proportion 2,Activity 3,Cost centre 3,Proportion 3,";

// Dates as spreadsheets and HR systems write them.
bool a_date(const std::string &v) {
  return v.size() == 8 && v.find_first_not_of("0123456789") == std::string::npos;
}
std::string dotted_date(const std::string &v, size_t) {
  return a_date(v) ? v.substr(6, 2) + "." + v.substr(4, 2) + "." + v.substr(0, 4) : v;
}
std::string year_first_date(const std::string &v, size_t) {
  return a_date(v) ? v.substr(0, 4) + "/" + v.substr(4, 2) + "/" + v.substr(6, 2) : v;
}
// 5-Sep-2001, or with two digits of the year 5-Sep-01.
std::string month_name_date(const std::string &v, bool short_year) {
  static const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!a_date(v))
    return v;
  return std::to_string(std::stoi(v.substr(6, 2))) + "-" + kMonths[std::stoi(v.substr(4, 2)) - 1] +
         "-" + (short_year ? v.substr(2, 2) : v.substr(0, 4));
}
// A spreadsheet's serial number of a date: day 1 is 1 January 1900, with
// the 29 February 1900 that never was.
std::string serial_date(const std::string &v, size_t) {
  if (!a_date(v) || v == "99991231")
    return v;
  int y = std::stoi(v.substr(0, 4)), m = std::stoi(v.substr(4, 2));
  const int d = std::stoi(v.substr(6, 2));
  y -= m <= 2;
  const int era = y / 400, yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long days = era * 146097L + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  return std::to_string(days + 25569); // 1970-01-01 is day 25569
}
// Digits that lost their leading zeros, as a spreadsheet keeps numbers.
std::string no_leading_zeros(const std::string &v, size_t) {
  if (v.empty() || v[0] != '0' || v.find_first_not_of("0123456789") != std::string::npos)
    return v;
  const size_t first = v.find_first_not_of('0');
  return first == std::string::npos ? "0" : v.substr(first);
}
// 050.0 as a European spreadsheet shows it: 50; 007.5 as 7,5.
std::string decimal_comma(const std::string &v, size_t line) {
  std::string s = spreadsheet_number(v, line);
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// A number as a spreadsheet shows it with thousands separators, quoted in
// a comma file: 0249331 as "249,331".
std::string thousands(const std::string &v, size_t line) {
  std::string digits = no_leading_zeros(v, line);
  if (digits.size() < 4 || digits.find_first_not_of("0123456789") != std::string::npos)
    return v;
  for (size_t at = digits.size() - 3; at > 0 && at < digits.size(); at -= 3) {
    digits.insert(at, ",");
    if (at <= 3)
      break;
  }
  return "\"" + digits + "\"";
}

// One case of the Doctor test. The record is also the name of the directory that `vora init` makes
// for it, and the damage must suit the separator of the format.
struct RoundTrip {
  const char *name;
  const char *record; // contract, person
  const char *format; // csv, tab, fixed
  Damage damage;
  // Must not be empty when repaired is false, because the test then looks up the first kind.
  std::vector<std::string> kinds; // named by inspect
  bool repaired = true;           // the fix gives back the clean return
};

// GoogleTest finds this function by the namespace of its argument, so it must stay beside
// RoundTrip. Without it a failing case would be shown as raw bytes.
void PrintTo(const RoundTrip &c, std::ostream *os) {
  *os << c.name;
}

std::vector<RoundTrip> round_trips() {
  return {
      {"BomContract", "contract", "csv", kBom, {"bom"}},
      {"BomPersonTab", "person", "tab", kBom, {"bom"}},
      {"BomContractFixed", "contract", "fixed", kBom, {"bom"}},
      {"CrOnlyContract", "contract", "csv", kCrOnly, {"line-ends"}},
      {"CrOnlyPersonFixed", "person", "fixed", kCrOnly, {"line-ends"}},
      {"MixedEndsPerson", "person", "csv", kMixed, {"line-ends"}},
      {"EmptyLinesContract", "contract", "csv", kEmpty, {"empty-lines"}},
      {"EmptyLinesPersonTab", "person", "tab", kEmpty, {"empty-lines"}},
      {"HeaderContract", "contract", "csv", header(kContractNames), {"header-row"}},
      {"HeaderPersonTab", "person", "tab", header(kPersonNames), {"header-row"}},
      {"HeaderPersonFixed",
       "person",
       "fixed",
       header(replace_all(kPersonNames, "\t", " ")),
       {"header-row"}},
      {"SemicolonsContract", "contract", "csv", delimiter(';'), {"delimiter"}},
      {"BarsPerson", "person", "csv", delimiter('|'), {"delimiter"}},
      {"TrailingCommasContract", "contract", "csv", trailing(",,,"), {"field-count"}},
      {"TrailingTabsPerson", "person", "tab", trailing("\t\t"), {"field-count"}},
      {"OneTrailingTabPerson",
       "person",
       "tab",
       then(trailing("\t"), header(kPersonNames + "\t")),
       {"header-row", "field-count"}},
      {"AccentContract", "contract", "csv", each_field(',', 4, accented), {"non-ascii"}},
      {"LeadingZerosContract",
       "contract",
       "csv",
       each_field(',', 12, drop_zero),
       {"leading-zeros"}},
      {"LeadingZerosContractFixed", "contract", "fixed", kFixedSobsZero, {"leading-zeros"}},
      {"LeadingZerosPerson", "person", "csv", each_field(',', 11, drop_zero), {"leading-zeros"}},
      {"NumbersContract",
       "contract",
       "csv",
       each_field(',', 8, spreadsheet_number),
       {"number-format"}},
      {"FractionsContract", "contract", "csv", each_field(',', 25, fraction), {"number-format"}},
      {"SlashDatesContract", "contract", "csv", each_field(',', 21, slash_date), {"date-format"}},
      {"IsoDatesPerson", "person", "csv", each_field(',', 3, iso_date), {"date-format"}},
      {"SpacesContract", "contract", "csv", each_field(',', 12, spaced), {"whitespace"}},
      {"DatesSwappedContract", "contract", "csv", swap_fields(',', 21, 22), {"column-order"}},
      {"TermsAndFteSwapped", "contract", "csv", swap_fields(',', 5, 8), {"column-order"}},
      {"BirthAndGenderSwapped", "person", "tab", swap_fields('\t', 3, 4), {"column-order"}},
      {"ExportOfASpreadsheet",
       "contract",
       "csv",
       then(then(then(each_field(',', 12, drop_zero), header(kContractNames)), delimiter(';')),
            then(kEmpty, kBom)),
       {"bom", "empty-lines", "header-row", "delimiter", "leading-zeros"}},
      {"OldMacExport",
       "contract",
       "csv",
       then(then(each_field(',', 21, slash_date), each_field(',', 8, spreadsheet_number)), kCrOnly),
       {"line-ends", "number-format", "date-format"}},
      {"SwappedAndPadded",
       "contract",
       "csv",
       then(each_field(',', 12, drop_zero), swap_fields(',', 21, 22)),
       {"column-order", "leading-zeros"}},
      {"InsertedBlankColumnContract",
       "contract",
       "csv",
       insert_column(',', 9, blank),
       {"column-shift"}},
      {"InsertedBlankColumnPersonTab",
       "person",
       "tab",
       insert_column('\t', 3, blank),
       {"column-shift"}},
      {"InsertedConstantColumnPerson",
       "person",
       "csv",
       insert_column(',', 22, [](size_t) { return std::string("GBP"); }),
       {"column-shift"}},
      {"InsertedColumnAndLostZeros",
       "contract",
       "csv",
       then(each_field(',', 12, drop_zero), insert_column(',', 2, blank)),
       {"column-shift", "leading-zeros"}},
      {"Utf16LittleEndianContract", "contract", "csv", utf16(true, true), {"encoding"}},
      {"Utf16BigEndianPersonTab", "person", "tab", utf16(false, true), {"encoding"}},
      {"Utf16WithoutMarkContract", "contract", "csv", utf16(true, false), {"encoding"}},
      {"Utf16WithoutMarkBigEndianPerson", "person", "csv", utf16(false, false), {"encoding"}},
      {"Utf16WithALetter",
       "contract",
       "csv",
       then(each_field(',', 4, accented), utf16(true, true)),
       {"encoding", "non-ascii"}},
      {"HrSystemExport",
       "contract",
       "csv",
       around({"Staff contracts 2026/27,,,", kContractNames, kContractDescriptions},
              {"Total,60,,,,,,", "Exported on 03/01/2027 by HR admin"}),
       {"header-row", "non-record-lines"}},
      {"BareSeparatorRows", "person", "csv", among(std::string(22, ','), 13), {"non-record-lines"}},
      {"NotesAroundPersonTab",
       "person",
       "tab",
       around({"Person records\t\t", kPersonNames}, {"", "end of file"}),
       {"header-row", "empty-lines", "non-record-lines"}},
      {"DottedDatesPerson", "person", "csv", each_field(',', 3, dotted_date), {"date-format"}},
      {"YearFirstDatesPerson",
       "person",
       "csv",
       each_field(',', 10, year_first_date),
       {"date-format"}},
      {"MonthNameDatesContract",
       "contract",
       "csv",
       each_field(',', 22, [](const std::string &v, size_t) { return month_name_date(v, false); }),
       {"date-format"}},
      {"SerialAndDottedDatesMixed",
       "contract",
       "csv",
       each_field(',', 21,
                  [](const std::string &v, size_t line) {
                    return line % 2 ? serial_date(v, line) : dotted_date(v, line);
                  }),
       {"date-format"}},
      {"StaffidLostItsZero",
       "contract",
       "csv",
       each_field(',', 3, no_leading_zeros),
       {"leading-zeros"}},
      {"SalrefLostItsZeros",
       "contract",
       "csv",
       each_field(',', 16, no_leading_zeros),
       {"number-format"}},
      {"ThousandsInTotsal", "person", "csv", each_field(',', 22, thousands), {"number-format"}},
      {"ThousandsInSalref", "contract", "csv", each_field(',', 16, thousands), {"number-format"}},
      {"EuropeanSpreadsheet",
       "contract",
       "csv",
       then(then(delimiter(';'), each_field(';', 8, decimal_comma)),
            then(each_field(';', 21, dotted_date), header(replace_all(kContractNames, ",", ";")))),
       {"header-row", "delimiter", "number-format", "date-format"}},
      {"UnicodeTextSave",
       "person",
       "tab",
       then(then(each_field('\t', 3, serial_date), header(kPersonNames)), utf16(true, true)),
       {"encoding", "header-row", "date-format"}},
      {"TwoDigitYearsAreLeft",
       "contract",
       "csv",
       each_field(',', 22, [](const std::string &v, size_t) { return month_name_date(v, true); }),
       {"date-format"},
       false},
      {"ScientificStaffid",
       "contract",
       "csv",
       each_field(',', 3, scientific),
       {"scientific-notation"},
       false},
  };
}

// The words of a command line as inspect prints it (no quoting needed for
// the names of these tests).
std::vector<std::string> words(const std::string &line) {
  std::vector<std::string> w;
  std::stringstream in(line);
  for (std::string s; in >> s;)
    w.push_back(s);
  return w;
}

// The kinds of "left [kind]" lines of vora fix, and of "[kind] " findings of
// vora inspect, in their order.
std::vector<std::string> kinds_after(const std::string &out, const std::string &opening) {
  std::vector<std::string> kinds;
  for (const std::string &line : split_lines(out)) {
    if (line.rfind(opening, 0) == 0 && line.find(']') != std::string::npos)
      kinds.push_back(line.substr(opening.size(), line.find(']') - opening.size()));
  }
  return kinds;
}
std::vector<std::string> left_kinds(const std::string &fix_out) {
  return kinds_after(fix_out, "left [");
}
std::vector<std::string> found_kinds(const std::string &inspect_out) {
  return kinds_after(inspect_out, "[");
}

// A working directory as vora init lays it out, with the program's report
// of data in the record's directory.
struct ProgramRun {
  int status;
  // The text of the .err file that the program leaves in its directory, not its standard error
  // stream.
  std::string report;
};
// Each call overwrites run.csv and reads the report back at once, before a second run can replace
// it. As the input has the same name each time, two reports cannot differ because of it.
ProgramRun run_program_on(const std::string &dir, const std::string &code, const std::string &data,
                          const std::string &format) {
  // The unnamed stream is closed at the end of this statement, so the data is in the file before
  // the program starts. The tests below rely on the same thing.
  std::ofstream(dir + "/run.csv", std::ios::binary) << data;
  std::vector<std::string> args = {"run.csv", "-q"};
  if (format == "tab")
    args.push_back("-tt");
  if (format == "fixed")
    args.push_back("-tf");
  RunResult r = run_program(bin_path(code), args, dir);
  return {r.status, read_text(dir + "/" + code + ".err")};
}

class Doctor : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Doctor, NamesTheDamageAndItsFixGivesBackTheCleanReturn) {
  const RoundTrip &c = GetParam();
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file(c.record);
  const std::string clean = generated(c.record, c.format, 60, 11);
  const std::string damaged = c.damage(clean);
  std::ofstream(dir + "/d.csv", std::ios::binary) << damaged;

  // Whatever is asked, nothing is changed unlogged.
  RunResult all = run_vora({"fix", "d.csv", "-o", "all.csv", "--log", "all-log.csv", "--pad-zeros",
                            "--numbers", "--dates", "--trim", "--ascii"},
                           dir);
  EXPECT_NE(all.status, 2) << all.err;
  EXPECT_EQ(no_harm_fault(damaged, read_text(dir + "/all.csv"), read_text(dir + "/all-log.csv"),
                          c.record, c.format),
            "");
  // What fix says is left is what inspecting its copy finds.
  EXPECT_EQ(left_kinds(all.out), found_kinds(run_vora({"inspect", "all.csv"}, dir).out));

  RunResult inspect = run_vora({"inspect", "d.csv"}, dir);
  EXPECT_EQ(inspect.status, 1) << inspect.out << inspect.err;
  for (const std::string &kind : c.kinds)
    EXPECT_NE(inspect.out.find("[" + kind + "] "), std::string::npos) << kind << "\n"
                                                                      << inspect.out;
  const size_t at = inspect.out.find("To repair it:\n  ");
  if (!c.repaired) {
    EXPECT_EQ(at, std::string::npos) << inspect.out;
    RunResult fix = run_vora({"fix", "d.csv", "-o", "out.csv", "--log", "log.csv"}, dir);
    EXPECT_EQ(fix.status, 1) << fix.out;
    EXPECT_EQ(no_harm_fault(damaged, read_text(dir + "/out.csv"), read_text(dir + "/log.csv"),
                            c.record, c.format),
              "");
    EXPECT_NE(fix.out.find("left [" + c.kinds[0] + "]"), std::string::npos) << fix.out;
    return;
  }
  ASSERT_NE(at, std::string::npos) << inspect.out;
  const size_t from = at + std::string("To repair it:\n  ").size();
  std::vector<std::string> command =
      words(inspect.out.substr(from, inspect.out.find('\n', from) - from));
  ASSERT_GE(command.size(), 4u);
  ASSERT_EQ(command[0], "vora");
  command.erase(command.begin());
  command.push_back("--log");
  command.push_back("changes.csv");
  RunResult fix = run_vora(command, dir);
  EXPECT_EQ(fix.status, 0) << fix.out << fix.err;
  EXPECT_EQ(run_vora({"inspect", "d-fixed.csv"}, dir).status, 0);
  EXPECT_EQ(read_text(dir + "/d-fixed.csv"), clean);
  const std::string log = read_text(dir + "/changes.csv");
  EXPECT_EQ(no_harm_fault(damaged, read_text(dir + "/d-fixed.csv"), log, c.record, c.format), "");
  EXPECT_EQ(log.rfind("line,field,before,after,kind\n", 0), 0u) << log;
  for (const std::string &kind : c.kinds)
    EXPECT_NE(log.find("," + kind + "\n"), std::string::npos) << kind << "\n" << log.substr(0, 400);

  const std::string code = c.record == std::string("contract") ? "81047" : "81046";
  const ProgramRun on_clean = run_program_on(dir, code, clean, c.format);
  const ProgramRun on_fixed = run_program_on(dir, code, read_text(dir + "/d-fixed.csv"), c.format);
  EXPECT_EQ(on_fixed.status, on_clean.status);
  EXPECT_EQ(on_fixed.report, on_clean.report);
}

// An environment variable set for the life of the guard.
class EnvironmentSet {
public:
  EnvironmentSet(const char *name, const std::string &value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentSet() { ::unsetenv(name_); }
  EnvironmentSet(const EnvironmentSet &) = delete;
  EnvironmentSet &operator=(const EnvironmentSet &) = delete;

private:
  const char *name_;
};

// What inspect says of path, as text and as JSON, or why it cannot read it.
std::string inspected(const std::string &path) {
  vora_doctor::Inspection found;
  std::string problem;
  if (!vora_doctor::inspect_file(path, {}, found, problem))
    return "refused: " + problem;
  return vora_doctor::inspection_text(found) + vora_doctor::inspection_json(found);
}

// The file cut into blocks, from a few bytes (lines that cross many
// blocks) to a few lines a block, each analyzed by a worker and merged in
// order, says what one thread reading line by line says.
TEST_P(Doctor, SaysTheSameInBlocksAsLineByLine) {
  const RoundTrip &c = GetParam();
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string path = top.file(c.record) + "/d.csv";
  // More lines than the other tests take, so that blocks of a few lines
  // are many.
  std::ofstream(path, std::ios::binary) << c.damage(generated(c.record, c.format, 200, 11));
  std::string one_thread;
  {
    EnvironmentSet threads("VORA_THREADS", "1");
    one_thread = inspected(path);
  }
  ASSERT_EQ(one_thread.rfind("refused", 0), std::string::npos) << one_thread;
  for (const char *block : {"40", "700", "3000", "20000"}) {
    EnvironmentSet bytes("VORA_BLOCK_BYTES", block);
    EnvironmentSet threads("VORA_THREADS", "4");
    EXPECT_EQ(inspected(path), one_thread) << "blocks of " << block << " bytes";
  }
}

// vora fix in blocks: the same copy, log, words and status as on one
// thread, both with every repair asked for and with none.
TEST_P(Doctor, RepairsTheSameInBlocksAsLineByLine) {
  const RoundTrip &c = GetParam();
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file(c.record);
  const std::string damaged = c.damage(generated(c.record, c.format, 200, 11));
  std::ofstream(dir + "/d.csv", std::ios::binary) << damaged;
  const std::vector<std::vector<std::string>> asked = {
      {"--pad-zeros", "--numbers", "--dates", "--trim", "--ascii"}, {}};
  for (const std::vector<std::string> &options : asked) {
    // The outcome of one run: its words, status, copy and log.
    const auto fixed = [&] {
      std::vector<std::string> args = {"fix", "d.csv", "-o", "out.csv", "--log", "log.csv"};
      args.insert(args.end(), options.begin(), options.end());
      RunResult r = run_vora(args, dir);
      return std::to_string(r.status) + "\n" + r.out + r.err + read_text(dir + "/out.csv") +
             read_text(dir + "/log.csv");
    };
    std::string one_thread;
    {
      EnvironmentSet threads("VORA_THREADS", "1");
      one_thread = fixed();
    }
    for (const char *block : {"40", "700", "3000", "20000"}) {
      EnvironmentSet bytes("VORA_BLOCK_BYTES", block);
      EnvironmentSet threads("VORA_THREADS", "4");
      EXPECT_EQ(fixed(), one_thread)
          << "blocks of " << block << " bytes, " << options.size() << " options";
      // Nothing is changed unlogged, block by block.
      EXPECT_EQ(no_harm_fault(damaged, read_text(dir + "/out.csv"), read_text(dir + "/log.csv"),
                              c.record, c.format),
                "")
          << "blocks of " << block << " bytes, " << options.size() << " options";
    }
  }
}

// The lines a BlockPass hands out, in the order it merges them: each line
// with its end, as each_line reads the whole text.
class LineCollector : public vora_doctor::BlockPass::Handler {
public:
  explicit LineCollector(size_t slots) : parts_(slots) {}
  bool in_line(const char *data, size_t size, bool &more) override {
    more = false;
    return vora_doctor::each_line(
        data, size, true, [this](std::string_view t, auto end) { lines_ += shown(t, end); });
  }
  bool block(size_t slot, const char *data, size_t size) override {
    parts_[slot].clear();
    return vora_doctor::each_line(data, size, true, [this, slot](std::string_view t, auto end) {
      parts_[slot] += shown(t, end);
    });
  }
  void merge(size_t slot) override { lines_ += parts_[slot]; }
  const std::string &lines() const { return lines_; }

  // One line as "[text] END\n".
  static std::string shown(std::string_view text, vora_doctor::LineEnd end) {
    static const char *const names[] = {"none", "LF", "CR LF", "CR"};
    return "[" + std::string(text) + "] " + names[static_cast<int>(end)] + "\n";
  }

private:
  std::vector<std::string> parts_;
  std::string lines_;
};

// Blocks are cut only where a line ends: after a line feed, or after a CR
// that a byte other than a line feed follows, never between the CR and the
// line feed of a CR LF, whatever the block size and however the bytes come.
TEST(DoctorBlocks, CutOnlyAtLineEnds) {
  const char *const texts[] = {
      "ab\ncd\nef\n",           // LF
      "ab\r\ncd\r\nef\r\n",     // CR LF
      "ab\rcd\ref\r",           // CR alone, as old exports end lines
      "abc\r\rd\r\n\ne\rf\n",   // mixed, with empty lines
      "a\r\nbcdefgh\rij\r\n\r", // a CR LF at every cut of a few bytes, a CR at the end
      "abc\ndef",               // the last line without an end
  };
  for (const char *text : texts) {
    std::string whole;
    vora_doctor::each_line(text, std::strlen(text), true, [&whole](std::string_view t, auto end) {
      whole += LineCollector::shown(t, end);
    });
    for (const char *block : {"1", "2", "3", "4", "5", "7", "40"}) {
      for (const size_t piece : {size_t{1}, size_t{3}, std::strlen(text)}) {
        EnvironmentSet bytes("VORA_BLOCK_BYTES", block);
        EnvironmentSet threads("VORA_THREADS", "3");
        LineCollector lines(vora_doctor::BlockPass::slots(std::strlen(text)));
        {
          vora_doctor::BlockPass pass(std::strlen(text), lines, true);
          for (std::string_view rest = text; !rest.empty();
               rest.remove_prefix(std::min(piece, rest.size())))
            pass.feed(rest.substr(0, piece));
          EXPECT_TRUE(pass.finish());
        }
        EXPECT_EQ(lines.lines(), whole)
            << "blocks of " << block << " bytes, fed " << piece << " at a time: " << text;
      }
    }
  }
}

// The reader ends each line where the lines of a block end (LF, CR LF, a
// CR alone), whatever line ends came before it in the file: lines of one
// kind and then another, a CR at the end of the file, and a CR beyond the
// first megabyte read, after many lines with none.
TEST(DoctorReading, EndsLinesAsTheBlocksDo) {
  const std::string many(200000, 'x');
  std::string far;
  for (int k = 0; k < 12; ++k)
    far += many + "\n";
  far += "a\rb\r\nc\n";
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"LF, then CR alone", "a\nb\nc\rd\re\n"},
      {"CR LF among LF", "a\nb\r\nc\nd\r\n"},
      {"CR CR LF", "a\r\r\nb\n"},
      {"a CR ends the file", "a\nb\r"},
      {"no line end at the end", "a\r\nb"},
      {"a CR far down", far},
  };
  ScratchDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("l.csv", c.bytes);
    std::vector<std::pair<std::string, vora_doctor::LineEnd>> read, cut;
    vora_doctor::LineReader reader;
    std::string problem;
    ASSERT_TRUE(reader.open(dir.file("l.csv"), problem)) << problem;
    std::string_view t;
    vora_doctor::LineEnd end;
    while (reader.next(t, end))
      read.emplace_back(std::string(t), end);
    EXPECT_FALSE(reader.failed()) << reader.problem();
    vora_doctor::each_line(
        c.bytes.data(), c.bytes.size(), false,
        [&](std::string_view x, vora_doctor::LineEnd e) { cut.emplace_back(std::string(x), e); });
    EXPECT_EQ(read.size(), cut.size());
    EXPECT_TRUE(read == cut);
  }
}

// UTF-16 is read as the UTF-8 of the same characters, whether the
// letters outside ASCII fall inside a run of ASCII or at its edges, a
// character takes two units, or a unit has no pair; line by line and as
// the bytes the lines are made of, a few at a time.
TEST(DoctorReading, Utf16IsReadAsItsUtf8) {
  // Units of UTF-16 for the UTF-8 text (valid UTF-8), and 0xD800 for "?".
  const auto units = [](const std::string &text) {
    std::vector<uint16_t> u;
    for (size_t k = 0; k < text.size();) {
      const unsigned char c = static_cast<unsigned char>(text[k]);
      uint32_t cp = c;
      size_t len = 1;
      if (c >= 0xF0)
        cp = c & 0x07, len = 4;
      else if (c >= 0xE0)
        cp = c & 0x0F, len = 3;
      else if (c >= 0xC0)
        cp = c & 0x1F, len = 2;
      for (size_t j = 1; j < len; ++j)
        cp = (cp << 6) | (static_cast<unsigned char>(text[k + j]) & 0x3F);
      k += len;
      if (cp == '?') {
        u.push_back(0xD800);
      } else if (cp >= 0x10000) {
        u.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        u.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        u.push_back(static_cast<uint16_t>(cp));
      }
    }
    return u;
  };
  std::string text, expected;
  for (int at = 0; at < 18; ++at) {
    const std::string line = std::string(static_cast<size_t>(at), 'a') +
                             "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" +
                             "bcdefghijklmnopqrstuvwxyz0123456789" + (at == 9 ? "?x" : "");
    text += line + (at % 3 == 0 ? "\r\n" : "\n");
    expected +=
        std::string(line.substr(0, line.find('?'))) + (at == 9 ? "\xEF\xBF\xBDx" : "") + "\n";
  }
  ScratchDir dir;
  for (const bool le : {true, false}) {
    {
      // With its byte-order mark, which tells the encoding whatever the
      // letters.
      std::string bytes;
      std::vector<uint16_t> u = units(text);
      u.insert(u.begin(), 0xFEFF);
      for (const uint16_t x : u) {
        const char lo = static_cast<char>(x & 0xFF), hi = static_cast<char>(x >> 8);
        bytes += le ? std::string{lo, hi} : std::string{hi, lo};
      }
      dir.write("u.csv", bytes);
      const std::string what = le ? "LE" : "BE";
      vora_doctor::LineReader reader;
      std::string problem;
      ASSERT_TRUE(reader.open(dir.file("u.csv"), problem)) << problem;
      EXPECT_EQ(reader.encoding(),
                le ? vora_doctor::Encoding::utf16le : vora_doctor::Encoding::utf16be)
          << what;
      std::string lines;
      std::string_view t;
      vora_doctor::LineEnd end;
      while (reader.next(t, end))
        lines += std::string(t) + "\n";
      EXPECT_EQ(lines, expected) << what;
      ASSERT_TRUE(reader.rewind());
      std::string read;
      char room[7];
      for (size_t got; (got = reader.read_bytes(room, sizeof room)) > 0;)
        read.append(room, got);
      std::string lines_again;
      vora_doctor::each_line(read.data(), read.size(), false, [&](std::string_view x, auto) {
        lines_again += std::string(x) + "\n";
      });
      EXPECT_EQ(lines_again, expected) << what;
    }
  }
}

// A line too long for a return, deep in a file shared out in blocks, is
// refused as one thread refuses it: the same words and status, and nothing
// written.
TEST(DoctorBlocks, ALongLineInALaterBlockIsRefusedAsOnOneThread) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file("contract");
  Lines lines = split_lines(generated("contract", "csv", 200, 5));
  lines.insert(lines.begin() + 150, std::string((1 << 20) + 1, '7'));
  std::ofstream(dir + "/d.csv", std::ios::binary) << joined(lines);
  for (const std::vector<std::string> &command :
       {std::vector<std::string>{"inspect", "d.csv"},
        std::vector<std::string>{"fix", "d.csv", "-o", "out.csv", "--log", "log.csv"},
        std::vector<std::string>{"fix", "d.csv", "-o", "out.csv", "--dates"}}) {
    RunResult one;
    {
      EnvironmentSet threads("VORA_THREADS", "1");
      one = run_vora(command, dir);
    }
    EXPECT_EQ(one.status, 2) << command[0];
    EXPECT_NE(one.err.find("line 151 is longer than"), std::string::npos) << one.err;
    for (const char *block : {"40", "3000", "100000"}) {
      EnvironmentSet bytes("VORA_BLOCK_BYTES", block);
      EnvironmentSet threads("VORA_THREADS", "4");
      RunResult r = run_vora(command, dir);
      EXPECT_EQ(r.status, one.status) << command[0] << ", blocks of " << block;
      EXPECT_EQ(r.out + r.err, one.out + one.err) << command[0] << ", blocks of " << block;
      EXPECT_FALSE(std::filesystem::exists(dir + "/out.csv")) << block;
      EXPECT_FALSE(std::filesystem::exists(dir + "/log.csv")) << block;
    }
  }
}

// What a column's early values tell (a number above 1 among proportions,
// a day above 12) decides how its later values are read: a block read on
// its own, without them, must come to what the whole file says.
TEST(DoctorBlocks, LaterValuesAreReadWithWhatEarlierBlocksTold) {
  struct Case {
    const char *name;
    vora_doctor::Form form;
    const char *early; // on line 5
    const char *late;  // on the last 100 lines
  };
  const Case cases[] = {
      {"a proportion above 1 before fractions", vora_doctor::Form::proportion, "50", "0.25"},
      {"a day above 12 before dates of either order", vora_doctor::Form::date, "25/12/1990",
       "05/06/1990"},
  };
  const vora_cli::KitRecord *record = vora_cli::find_kit_record("contract");
  ASSERT_NE(record, nullptr);
  for (const Case &c : cases) {
    ScratchDir top;
    ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
    const std::string dir = top.file("contract");
    const vora_doctor::RecordDomains &d = vora_doctor::record_domains(*record, dir, "");
    int field = -1;
    for (int f = 0; f < d.count && field < 0; ++f)
      field = d.field[f].form == c.form ? f : -1;
    ASSERT_GE(field, 0) << c.name;
    Lines lines = split_lines(generated("contract", "csv", 200, 3));
    for (size_t k = 0; k < lines.size(); ++k) {
      if (k != 4 && k < lines.size() - 100)
        continue;
      std::vector<std::string> values;
      std::stringstream in(lines[k]);
      for (std::string v; std::getline(in, v, ',');)
        values.push_back(v);
      ASSERT_GT(values.size(), static_cast<size_t>(field)) << c.name;
      values[static_cast<size_t>(field)] = k == 4 ? c.early : c.late;
      std::string line;
      for (const std::string &v : values)
        line += (line.empty() ? "" : ",") + v;
      lines[k] = line;
    }
    std::string text;
    for (const std::string &l : lines)
      text += l + "\n";
    const std::string path = dir + "/d.csv";
    std::ofstream(path, std::ios::binary) << text;
    std::string one_thread;
    {
      EnvironmentSet threads("VORA_THREADS", "1");
      one_thread = inspected(path);
    }
    EXPECT_NE(one_thread.find(c.late), std::string::npos) << c.name << "\n" << one_thread;
    EnvironmentSet bytes("VORA_BLOCK_BYTES", "2000");
    EnvironmentSet threads("VORA_THREADS", "3");
    EXPECT_EQ(inspected(path), one_thread) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, Doctor, ::testing::ValuesIn(round_trips()),
                         [](const auto &info) { return std::string(info.param.name); });

// Every return vora gen makes, for every record, format and country, is
// clean to inspect; and so is one with faults of the data (values that
// break rules), which are the program's to report, not the export's; and
// so are the comma returns with every value quoted, or with CR LF line
// ends, which the programs read as they are.
TEST(DoctorClean, GeneratedReturnsGiveNoFinding) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const auto quoted = [](const std::string &t) {
    Lines lines = split_lines(t);
    for (std::string &l : lines) {
      Lines f = cut(l, ',');
      for (std::string &v : f)
        v = "\"" + v + "\"";
      l = glue(f, ',');
    }
    return joined(lines);
  };
  const auto crlf = [](const std::string &t) { return joined(split_lines(t), "\r\n"); };
  for (const char *record : {"contract", "person"}) {
    for (const char *format : {"csv", "tab", "fixed"}) {
      for (const char *country : {"", "1", "2", "3", "4"}) {
        for (int seed : {1, 29, 5}) {
          const std::string dir = top.file(record);
          // Seed 5 with a tenth of the lines broken gives a TOTSAL short
          // of a digit: a fault of the data, not a spreadsheet's.
          const std::string clean = generated(record, format, 400, seed, country,
                                              seed == 29  ? "5"
                                              : seed == 5 ? "10"
                                                          : "0");
          std::vector<std::pair<const char *, std::string>> variants = {{"as made", clean}};
          if (std::string(format) == "csv") {
            variants.push_back({"quoted", quoted(clean)});
            variants.push_back({"CR LF", crlf(clean)});
          }
          for (const auto &[name, text] : variants) {
            std::ofstream(dir + "/g.csv", std::ios::binary) << text;
            RunResult r = run_vora({"inspect", "g.csv"}, dir);
            EXPECT_EQ(r.status, 0) << record << " " << format << " " << name << " country "
                                   << country << " seed " << seed << "\n"
                                   << r.out;
            EXPECT_NE(r.out.find("Nothing found"), std::string::npos) << r.out;
          }
        }
      }
    }
  }
}

// A column shift that no repair mends is named, and the columns come first:
// no value finding while no value is read in its own field, and no fix.
TEST(DoctorShift, NamesWhatNoRepairMends) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  struct Case {
    const char *record;
    Damage damage;
    std::string named; // in the column-shift finding
  };
  const Case cases[] = {
      {"person", delete_column(',', 5), "A field is missing on 40 lines"},
      {"person", delete_column(',', 5), "NATION (field 6)"},
      {"contract", delete_column(',', 16), "SALREF (field 17)"},
      {"contract", insert_column(',', 4, [](size_t line) { return "row " + std::to_string(line); }),
       "Column 5 on 40 lines"},
  };
  for (const Case &c : cases) {
    const std::string dir = top.file(c.record);
    std::ofstream(dir + "/d.csv", std::ios::binary)
        << c.damage(each_field(',', 12, drop_zero)(generated(c.record, "csv", 40, 5)));
    RunResult r = run_vora({"inspect", "d.csv"}, dir);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("[column-shift] "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << c.named << "\n" << r.out;
    for (const char *kind : {"[field-count]", "[leading-zeros]", "[number-format]", "[date-format]",
                             "[column-order]", "To repair it"})
      EXPECT_EQ(r.out.find(kind), std::string::npos) << kind << "\n" << r.out;
  }
}

// A line with neither a RECID nor a staff identifier whose other values
// fit the record may be a broken record: it is named and stays, while the
// lines that hold no record go.
TEST(DoctorLines, KeepsALineThatMayBeABrokenRecord) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file("contract");
  Lines lines = split_lines(generated("contract", "csv", 30, 12));
  Lines f = cut(lines[7], ',');
  f[0] = "";
  f[3] = "unknown";
  lines[7] = glue(f, ',');
  const std::string damaged = "Contracts\n" + joined(lines) + "Total,30\n";
  std::ofstream(dir + "/d.csv", std::ios::binary) << damaged;
  RunResult r = run_vora({"inspect", "d.csv"}, dir);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("[non-record-lines] 2 lines (lines 1 and 32) hold no record"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("; line 9 may be a broken record"), std::string::npos) << r.out;
  RunResult fix = run_vora({"fix", "d.csv", "-o", "o.csv", "--log", "log.csv"}, dir);
  EXPECT_EQ(read_text(dir + "/o.csv"), joined(lines));
  EXPECT_EQ(no_harm_fault(damaged, read_text(dir + "/o.csv"), read_text(dir + "/log.csv"),
                          "contract", "csv"),
            "");
}

// Lines that open with a RECID's five characters, each just below a
// record, but whose first field is something else: they hold no record,
// however much their opening looks like the line before.
TEST(DoctorLines, AnOpeningLikeTheRecordAboveIsNoRecid) {
  struct Case {
    const char *name;
    const char *line;
  };
  const Case cases[] = {
      {"words after the RECID", "81047 totals,30"},
      {"a longer number", "810470,30"},
      {"another separator", "81047;30"},
      {"quoted with more", "\"81047 total\",30"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir top;
    ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
    const std::string dir = top.file("contract");
    Lines lines = split_lines(generated("contract", "csv", 30, 12));
    for (size_t at : {4, 9, 19})
      lines.insert(lines.begin() + static_cast<long>(at), c.line);
    std::ofstream(dir + "/d.csv", std::ios::binary) << joined(lines);
    RunResult r = run_vora({"inspect", "d.csv"}, dir);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("[non-record-lines] 3 lines (lines 5, 10 and 20) hold no record"),
              std::string::npos)
        << r.out;
  }
}

// A person return in the contract directory: the program and the
// directory it belongs to are named, and no repair is offered.
TEST(DoctorRecord, PersonFileInTheContractDirectory) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file("contract");
  std::ofstream(dir + "/p.csv", std::ios::binary) << generated("person", "csv", 30, 3);
  RunResult r = run_vora({"inspect", "p.csv"}, dir);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("[wrong-record] The lines hold person records (RECID 81046, 23 fields), "
                       "not contract records: validate them with 81046, in ../person"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("To validate it"), std::string::npos) << r.out;
  // The same file in the same directory gives no finding once the person record is asked for, so
  // the finding above came from the record expected there and not from the data.
  RunResult asked = run_vora({"inspect", "p.csv", "--record", "person"}, dir);
  EXPECT_EQ(asked.status, 0) << asked.out;
}

// Lines without separators that are not of the fixed length have no
// format: no -tf is advised, and the JSON says null.
TEST(DoctorRecord, NoFormatIsNeverCalledFixed) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file("contract");
  std::ofstream(dir + "/t.txt", std::ios::binary) << "a list of names\nnot a return\n";
  RunResult r = run_vora({"inspect", "t.txt"}, dir);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Format:       not known"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("-tf"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("To validate it"), std::string::npos) << r.out;
  RunResult j = run_vora({"inspect", "t.txt", "--json"}, dir);
  EXPECT_NE(j.out.find("\"format\":null"), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("\"run\":null"), std::string::npos) << j.out;
}

// Values and characters from the data reach the terminal escaped: a
// control sequence or a C1 control in a value is shown, never sent.
TEST(DoctorRecord, ShowsNoControlBytesOfTheData) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file("contract");
  // Odd lines get a space and a clear-screen sequence in front, even lines the two UTF-8 bytes of
  // U+009B behind, so both kinds of control character are in the data.
  const std::string damaged = each_field(',', 12, [](const std::string &v, size_t line) {
    return line % 2 ? " \x1b[2J" + v : v + "\xC2\x9B";
  })(generated("contract", "csv", 10, 6));
  std::ofstream(dir + "/d.csv", std::ios::binary) << damaged;
  RunResult r = run_vora({"inspect", "d.csv"}, dir);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("U+009B"), std::string::npos) << r.out;
  // Allows only newlines and printable ASCII, so a tab or a raw UTF-8 byte in the output would
  // fail as well.
  for (const char c : r.out)
    EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126))
        << "byte " << int(static_cast<unsigned char>(c));
}

// Inputs that are no return: a clear message, status 2, nothing written.
TEST(DoctorBadInput, RefusedWithStatusTwo) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  // Nothing ever writes to this pipe. Opening it for reading in the usual way would block, so the
  // file type has to be checked first or the test hangs.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  {
    // A line of 100 MB, written a megabyte at a time.
    std::ofstream long_line(dir.file("long.csv"), std::ios::binary);
    // A block is 1,048,576 bytes, the very limit named in the message below, so the line ends up a
    // hundred times too long. The enclosing braces close the stream before inspect reads the file.
    const std::string block(1 << 20, 'A');
    for (int k = 0; k < 100; ++k)
      long_line << block;
    long_line << "\n";
  }
  std::string junk;
  uint32_t x = 12345;
  for (int k = 0; k < 65536; ++k) {
    // Unsigned arithmetic wraps around by definition, so the fixed start value gives the same
    // bytes on each run. The top byte is taken because the low bits of such a generator repeat
    // after few steps.
    x = x * 1103515245 + 12345;
    junk.push_back(static_cast<char>(x >> 24));
  }
  dir.write("junk.csv", junk);
  struct Bad {
    std::string file;
    std::string message;
  };
  // The messages are compared as beginnings, so a program may add detail after them. /dev/zero
  // never ends, so reading it to the end before refusing would not finish.
  for (const Bad &b : {Bad{"missing.csv", "cannot read missing.csv"},
                       Bad{"sub", "cannot read sub: not a regular file"},
                       Bad{"fifo", "cannot read fifo: not a regular file"},
                       Bad{"/dev/zero", "cannot read /dev/zero: not a regular file"},
                       Bad{"long.csv", "long.csv: line 1 is longer than 1,048,576 bytes"},
                       Bad{"junk.csv", "junk.csv: binary data, not a return"}}) {
    RunResult r = run_vora({"inspect", b.file}, dir.path());
    EXPECT_EQ(r.status, 2) << b.file;
    EXPECT_EQ(r.out, "") << b.file;
    EXPECT_EQ(r.err.rfind("vora inspect: " + b.message, 0), 0u) << r.err;
    RunResult f = run_vora({"fix", b.file, "-o", "out.csv", "--log", "log.csv"}, dir.path());
    EXPECT_EQ(f.status, 2) << b.file;
    EXPECT_EQ(f.err.rfind("vora fix: " + b.message, 0), 0u) << f.err;
    // Checked after each input, so a failure names the one that left a file behind. The log must
    // be missing too.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv"))) << b.file;
    EXPECT_FALSE(std::filesystem::exists(dir.file("log.csv"))) << b.file;
  }
}

// OUT is never IN: by name, through a link, or as the same inode; a target
// that is not a regular file is refused; the command line wants -o.
TEST(DoctorFix, NeverWritesOverItsInput) {
  ScratchDir dir;
  const std::string clean = generated("contract", "csv", 5, 2);
  // The byte order mark gives fix something to repair, so a run that did write over its input
  // would change the file and be noticed.
  dir.write("c.csv", "\xEF\xBB\xBF" + clean);
  std::filesystem::create_symlink("c.csv", dir.file("link.csv"));
  // A hard link has a path of its own and is no symbolic link, so comparing or resolving names
  // cannot reveal it; only the identity of the file can.
  std::filesystem::create_hard_link(dir.file("c.csv"), dir.file("hard.csv"));
  std::filesystem::create_directory(dir.file("outdir"));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"fix", "c.csv", "-o", "c.csv"},
        std::vector<std::string>{"fix", "c.csv", "-o", "./c.csv"},
        std::vector<std::string>{"fix", "c.csv", "-o", "link.csv"},
        std::vector<std::string>{"fix", "c.csv", "-o", "hard.csv"},
        std::vector<std::string>{"fix", "c.csv", "-o", "x.csv", "--log", "c.csv"},
        std::vector<std::string>{"fix", "c.csv", "-o", "outdir"},
        std::vector<std::string>{"fix", "c.csv"}}) {
    RunResult r = run_vora(args, dir.path());
    EXPECT_EQ(r.status, 2) << args.back() << r.out;
    EXPECT_NE(r.err, "") << args.back();
    // Read again after each command, so the case that damaged the input is the one reported.
    EXPECT_EQ(read_text(dir.file("c.csv")), "\xEF\xBB\xBF" + clean) << args.back();
  }
  // The run with c.csv as its log had a valid output name, yet it must be refused before that
  // output is created.
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.csv")));
  // The same input is accepted with a separate output, so the refusals above were due to the
  // targets. This also covers the long form of -o.
  RunResult ok = run_vora({"fix", "c.csv", "--output=out.csv"}, dir.path());
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_EQ(read_text(dir.file("out.csv")), clean);
}

// A repair that changes values runs only when its option asks: without
// it the values are left, named, and the command that repairs them given.
TEST(DoctorFix, ChangesValuesOnlyWhenAsked) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file("contract");
  const std::string clean = generated("contract", "csv", 40, 9);
  const std::string damaged = each_field(',', 12, drop_zero)(clean);
  std::ofstream(dir + "/d.csv", std::ios::binary) << "\xEF\xBB\xBF" + damaged;
  RunResult plain = run_vora({"fix", "d.csv", "-o", "o.csv"}, dir);
  EXPECT_EQ(plain.status, 1) << plain.out;
  EXPECT_NE(plain.out.find("left [leading-zeros]"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("    fix: vora fix o.csv -o o-fixed.csv --pad-zeros\n"),
            std::string::npos)
      << plain.out;
  EXPECT_EQ(read_text(dir + "/o.csv"), damaged);
  RunResult asked = run_vora({"fix", "o.csv", "-o", "o-fixed.csv", "--pad-zeros"}, dir);
  EXPECT_EQ(asked.status, 0) << asked.out;
  EXPECT_EQ(read_text(dir + "/o-fixed.csv"), clean);
  // The code's zeros come back with --pad-zeros alone, whatever else is
  // asked, on one thread and in blocks.
  struct Asked {
    std::vector<std::string> options;
    bool padded;
  };
  for (const Asked &a :
       {Asked{{"--dates", "--numbers"}, false}, Asked{{"--trim", "--dates"}, false},
        Asked{{"--ascii"}, false}, Asked{{"--pad-zeros", "--dates"}, true},
        Asked{{"--trim", "--numbers", "--pad-zeros"}, true}}) {
    for (const char *threads : {"1", "4"}) {
      EnvironmentSet workers("VORA_THREADS", threads);
      EnvironmentSet bytes("VORA_BLOCK_BYTES", "500");
      std::vector<std::string> args = {"fix", "o.csv", "-o", "again.csv"};
      args.insert(args.end(), a.options.begin(), a.options.end());
      RunResult r = run_vora(args, dir);
      EXPECT_EQ(r.status, a.padded ? 0 : 1) << r.out;
      EXPECT_EQ(read_text(dir + "/again.csv"), a.padded ? clean : damaged)
          << a.options[0] << " ..., " << threads << " threads";
    }
  }
}

// A --columns list names one column for each field, each once; one that
// leaves a column out drops its values, each logged, and only on the lines
// that have the columns it reads.
TEST(DoctorFix, ColumnsMayLeaveAColumnOut) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file("contract");
  const std::string clean = generated("contract", "csv", 12, 3);
  Lines lines =
      split_lines(insert_column(',', 6, [](size_t) { return std::string("n/a"); })(clean));
  lines.push_back("81047,1004,short line");
  const std::string damaged = joined(lines);
  std::ofstream(dir + "/d.csv", std::ios::binary) << damaged;
  for (const char *list : {"1-5,5-31", "1-31", "1-32,40,41", "0-31"}) {
    RunResult r = run_vora({"fix", "d.csv", "-o", "o.csv", "--columns", list}, dir);
    EXPECT_EQ(r.status, 2) << list << r.out;
    EXPECT_NE(r.err.find("--columns"), std::string::npos) << list << r.err;
  }
  RunResult r =
      run_vora({"fix", "d.csv", "-o", "o.csv", "--columns", "1-6,8-33", "--log", "l.csv"}, dir);
  EXPECT_EQ(r.status, 1) << r.out; // the short line is left, and named
  EXPECT_EQ(read_text(dir + "/o.csv"), clean + "81047,1004,short line\n");
  const std::string log = read_text(dir + "/l.csv");
  EXPECT_NE(log.find("1,column 7,n/a,,column-shift\n"), std::string::npos) << log;
  EXPECT_EQ(no_harm_fault(damaged, read_text(dir + "/o.csv"), log, "contract", "csv"), "");
}

// Dates whose day and month no value of the column tells apart are named
// and left as they are, never guessed.
TEST(DoctorFix, LeavesAmbiguousDates) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file("contract");
  Lines lines = split_lines(generated("contract", "csv", 3, 4));
  // One date for each of the three generated lines. No number before the year is above 12, so each
  // date reads both ways: 03/04/2001 is 3 April or 4 March.
  const char *dates[] = {"03/04/2001", "05/06/2002", "07/08/2003"};
  for (size_t k = 0; k < lines.size(); ++k) {
    Lines f = cut(lines[k], ',');
    f[21] = dates[k];
    lines[k] = glue(f, ',');
  }
  std::ofstream(dir + "/d.csv", std::ios::binary) << joined(lines);
  RunResult r = run_vora({"inspect", "d.csv"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("[date-format] 3 values of STARTCON"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 cannot be read without a guess"), std::string::npos) << r.out;
  RunResult f = run_vora({"fix", "d.csv", "-o", "o.csv", "--dates"}, dir);
  EXPECT_EQ(f.status, 1) << f.out;
  // Even with --dates given, the output equals the input byte for byte, and status 1 says that
  // something was left.
  EXPECT_EQ(read_text(dir + "/o.csv"), joined(lines));
}

// Numbers that need more than one decimal are named with the numbers'
// advice and left; nothing is offered to repair them.
TEST(DoctorFix, LeavesNumbersOfTwoDecimals) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file("contract");
  const std::string damaged = each_field(',', 8, [](const std::string &, size_t line) {
    return std::to_string(10 + line) + ".25";
  })(generated("contract", "csv", 8, 4));
  std::ofstream(dir + "/d.csv", std::ios::binary) << damaged;
  RunResult r = run_vora({"inspect", "d.csv"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("[number-format] 8 values of CONFTE"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    in the export: re-export the values that stay\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("To repair it"), std::string::npos) << r.out;
  RunResult f = run_vora({"fix", "d.csv", "-o", "o.csv", "--numbers"}, dir);
  EXPECT_EQ(f.status, 1) << f.out;
  EXPECT_EQ(read_text(dir + "/o.csv"), damaged);
}

// The JSON view holds the findings and validates against the schema in docs/.
TEST(DoctorJson, MatchesItsSchema) {
  ScratchDir top;
  ASSERT_EQ(run_vora({"init", "."}, top.path()).status, 0);
  const std::string dir = top.file("contract");
  std::string damaged = generated("contract", "csv", 40, 8);
  damaged = each_field(',', 12, drop_zero)(each_field(',', 3, scientific)(damaged));
  // The newline added after the last line makes an empty line, so this file holds four kinds of
  // damage.
  std::ofstream(dir + "/d.csv", std::ios::binary) << "\xEF\xBB\xBF" + damaged + "\n";
  // A file with findings and one without are both checked, since the JSON has to fit the schema in
  // either state.
  for (const char *file : {"d.csv", "clean.csv"}) {
    if (std::string(file) == "clean.csv")
      std::ofstream(dir + "/clean.csv", std::ios::binary) << generated("contract", "csv", 5, 1);
    RunResult r = run_vora({"inspect", file, "--json"}, dir);
    EXPECT_EQ(r.status, std::string(file) == "d.csv" ? 1 : 0) << r.out;
    std::ofstream(dir + "/out.json", std::ios::binary) << r.out;
    RunResult v = run_program("/usr/bin/python3",
                              {source_path("tests/doctor/check_schema.py"),
                               source_path("docs/vora-inspect.schema.json"), "out.json"},
                              dir);
    EXPECT_EQ(v.status, 0) << v.out << v.err << r.out;
  }
  // Runs again because the results in the loop are gone and the last one was for the clean file.
  RunResult r = run_vora({"inspect", "d.csv", "--json"}, dir);
  for (const char *kind :
       {"\"bom\"", "\"empty-lines\"", "\"leading-zeros\"", "\"scientific-notation\""})
    EXPECT_NE(r.out.find("\"kind\":" + std::string(kind)), std::string::npos) << kind << r.out;
  // Only the zeros call for an option here. The byte order mark and the empty line need none, and
  // the scientific notation has no repair to offer.
  EXPECT_NE(r.out.find("\"fix\":\"vora fix d.csv -o d-fixed.csv --pad-zeros\""), std::string::npos)
      << r.out;
}

} // namespace
} // namespace vora_test
