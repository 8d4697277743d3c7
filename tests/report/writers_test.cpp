// writers_test.cpp - the byte-level writers: CSV quoting and the JSON
// strings of the report's outputs, for every byte value.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "error_rows.h"
#include "json_check.h"
#include "json_writer.h"
#include "model_json.h"
#include "outputs.h"

namespace report_test {
namespace {

struct CsvCase {
  const char *name;
  std::string value;
  std::string field;
};

TEST(ReportCsv, QuotesOnlyWhatNeedsQuotingAndDoublesQuotes) {
  const CsvCase cases[] = {
      {"plain", "I93", "I93"},
      {"empty", "", ""},
      {"spaces stay bare", " 12 ", " 12 "},
      {"comma", "b,c", "\"b,c\""},
      {"quote", "a\"b", "\"a\"\"b\""},
      {"only quotes", "\"\"", "\"\"\"\"\"\""},
      {"line feed", "a\nb", "\"a\nb\""},
      {"carriage return", "a\rb", "\"a\rb\""},
      {"high bytes stay bytes", "\xe9\xff", "\xe9\xff"},
      {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const CsvCase &c : cases) {
    std::string out;
    vora_report::append_csv_field(out, c.value);
    EXPECT_EQ(out, c.field) << c.name;
  }
}

// For a spreadsheet, a value that would be read as a formula is quoted with
// a "'" in front; the same values stay raw without the guard.
TEST(ReportCsv, SpreadsheetGuardQuotesWhatWouldBeAFormula) {
  const CsvCase cases[] = {
      {"equals", "=2*3", "\"'=2*3\""},
      {"plus", "+1", "\"'+1\""},
      {"minus", "-1+2", "\"'-1+2\""},
      {"at", "@SUM(A1)", "\"'@SUM(A1)\""},
      {"tab", "\t=1", "\"'\t=1\""},
      {"carriage return", "\r=1", "\"'\r=1\""},
      {"comma and quote kept", "=a,\"b\"", "\"'=a,\"\"b\"\"\""},
      {"inside is harmless", "a=b-c", "a=b-c"},
      {"plain", "I93", "I93"},
      {"empty", "", ""},
  };
  for (const CsvCase &c : cases) {
    std::string guarded;
    vora_report::append_csv_field(guarded, c.value, true);
    EXPECT_EQ(guarded, c.field) << c.name;
    std::string raw;
    vora_report::append_csv_field(raw, c.value);
    EXPECT_EQ(raw.find('\''), std::string::npos) << c.name;
  }
}

// For a spreadsheet, a key or value that it would read as a number and
// show otherwise is written as a text cell; the rest as the guard writes it.
TEST(ReportCsv, SpreadsheetKeepsNumbersItWouldChangeAsText) {
  const CsvCase cases[] = {
      {"zero-led code", "01", "\"=\"\"01\"\"\""},
      {"zero-led proportion", "010.0", "\"=\"\"010.0\"\"\""},
      {"trailing zero", "10.0", "\"=\"\"10.0\"\"\""},
      {"bare point", ".5", "\"=\"\".5\"\"\""},
      {"ends with a point", "5.", "\"=\"\"5.\"\"\""},
      {"13-digit key", "4610061342593", "\"=\"\"4610061342593\"\"\""},
      {"12 digits", "461006134259", "\"=\"\"461006134259\"\"\""},
      {"11 digits stay", "46100613425", "46100613425"},
      {"plain number stays", "1004", "1004"},
      {"zero stays", "0", "0"},
      {"decimal stays", "0.5", "0.5"},
      {"two points are text already", "1.2.3", "1.2.3"},
      {"letters stay", "XX01", "XX01"},
      {"formula guard still", "-01", "\"'-01\""},
      {"empty", "", ""},
  };
  for (const CsvCase &c : cases) {
    std::string guarded;
    vora_report::append_csv_value(guarded, c.value, true);
    EXPECT_EQ(guarded, c.field) << c.name;
    std::string raw;
    vora_report::append_csv_value(raw, c.value);
    std::string plain;
    vora_report::append_csv_field(plain, c.value);
    EXPECT_EQ(raw, plain) << c.name << ": without the guard a value is written as it is";
  }
}

// Every byte value, in a value and in a key, comes back from the document
// as the same byte, in the plain writer and in the page's.
TEST(ReportJson, EveryByteValueSurvivesAsItsCodePoint) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  for (const bool html_safe : {false, true}) {
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
      vora_cli::JsonWriter j(f, html_safe);
      j.begin_object();
      j.key(all);
      j.begin_array();
      j.string(all);
      j.string("");
      j.number(4294967296ULL);
      j.boolean(false);
      j.null();
      j.end_array();
      j.end_object();
    }
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
      text.append(buf, got);
    std::fclose(f);

    Json doc;
    JsonParser parser(text);
    ASSERT_TRUE(parser.parse(doc)) << parser.error() << " html_safe=" << html_safe;
    ASSERT_EQ(doc.members.size(), 1u);
    EXPECT_EQ(doc.members[0].first, all);
    const Json &items = doc.members[0].second;
    ASSERT_EQ(items.items.size(), 5u);
    EXPECT_EQ(items.items[0].text, all);
    EXPECT_EQ(items.items[1].text, "");
    EXPECT_EQ(items.items[2].value, 4294967296.0);
    EXPECT_EQ(items.items[3].kind, Json::boolean);
    EXPECT_EQ(items.items[4].kind, Json::null);
    for (unsigned char c : text) {
      EXPECT_TRUE(c >= 0x20 || c == '\n') << "raw control byte " << int(c);
      EXPECT_NE(c, 0x7f);
      if (html_safe) {
        EXPECT_NE(c, '<');
        EXPECT_NE(c, '>');
        EXPECT_NE(c, '&');
      }
    }
  }
}

// An array of strings is its strings as append_json_string writes them,
// for every byte value, whether it is made at once or string by string
// (items too long for the buffer of the stack).
TEST(ReportJson, ArrayOfStringsIsEachStringAsWritten) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  const std::vector<std::vector<std::string>> cases = {
      {}, {""}, {all}, {"I93", all, "", "</script>&", "a,b"}, {std::string(3000, '\x01'), "x"},
  };
  for (const bool html_safe : {false, true}) {
    for (const std::vector<std::string> &items : cases) {
      std::string want = "[";
      for (size_t k = 0; k < items.size(); ++k) {
        if (k > 0)
          want += ',';
        vora_cli::append_json_string(want, items[k], html_safe);
      }
      want += ']';
      const std::vector<std::string_view> views(items.begin(), items.end());
      std::string got = "prefix";
      vora_cli::append_json_strings(got, views, html_safe);
      EXPECT_EQ(got, "prefix" + want) << items.size() << " items, html_safe=" << html_safe;
    }
  }
}

TEST(ReportJson, HighBytesAreTwoByteUtf8) {
  std::string out;
  vora_cli::append_json_string(out, "\x80\xe9\xff", false);
  EXPECT_EQ(out, "\"\xc2\x80\xc3\xa9\xc3\xbf\"");
  out.clear();
  vora_cli::append_json_string(out, "</script>&", true);
  EXPECT_EQ(out, "\"\\u003c/script\\u003e\\u0026\"");
}

// The fields of one CSV row (RFC 4180, the row's CR LF at its end).
std::vector<std::string> csv_fields(const std::string &row) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t k = 0; k + 2 <= row.size(); ++k) {
    const char c = row[k];
    if (quoted && c == '"' && k + 1 < row.size() && row[k + 1] == '"') {
      out.back() += '"';
      ++k;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else if (quoted || c != '\r') {
      out.back() += c;
    }
  }
  return out;
}

// The text of a JSON member as the CSV writes it: numbers in full, strings
// as their bytes.
std::string cell_text(const Json &v) {
  return v.kind == Json::number ? std::to_string(static_cast<long long>(v.value)) : v.text;
}

// One row model: a reported rule's CSV row and its JSON row (the --json
// document's and the page's) hold the same cell in every column, in the
// columns' order; the page leaves out the long message only.
TEST(ErrorRows, CsvAndJsonRowsHoldTheSameCells) {
  vora_report::RunModel model;
  vora_report::RuleModel rule;
  rule.rule = 24966;
  rule.field = "SOBS";
  rule.short_text = "SOBS not in list, \"quoted\"";
  rule.long_text = "The source of basic salary, one of the codes.";
  model.rules.push_back(rule);
  const vora_report::RowTexts texts(model);
  vora_report::ErrorLine lines[3];
  lines[0] = {94, "8510073425968", 13, "SOBS", 24966, 99, "", "1,\"2\""};
  lines[1] = {7, "XX10107369611", 29, "CCPROP2", 25007, 99, "CCPROP2 not a proportion", "\xe9=1"};
  lines[2] = {3, "", 1, "RECID", 0, 0, "", ""};
  for (const vora_report::ErrorLine &e : lines) {
    const vora_report::RuleTexts *t = texts.find(e.rule);
    std::string csv;
    vora_report::append_csv_error_row(csv, e, t, false);
    const std::vector<std::string> cells = csv_fields(csv);
    ASSERT_EQ(cells.size(), std::size(vora_report::kErrorColumns) + 1) << csv;
    EXPECT_EQ(cells.back(), "rule");
    for (const bool page : {false, true}) {
      std::string json;
      vora_report::append_json_row(json, e, t, page, model, 0);
      Json row;
      JsonParser parser(json);
      ASSERT_TRUE(parser.parse(row)) << parser.error() << ": " << json;
      size_t member = 0;
      for (size_t k = 0; k < std::size(vora_report::kErrorColumns); ++k) {
        const char *name = vora_report::kErrorColumns[k].name;
        if (page && std::string_view(name) == "long") {
          EXPECT_FALSE(row.has("long")) << json;
          continue;
        }
        ASSERT_LT(member, row.members.size()) << json;
        EXPECT_EQ(row.members[member].first, name) << json;
        EXPECT_EQ(cell_text(row.members[member].second), cells[k]) << name << " of " << json;
        ++member;
      }
    }
  }
  EXPECT_EQ(vora_report::csv_error_heading(),
            "line,key,field_no,field,rule,severity,short,long,value,kind\r\n");
}

} // namespace
} // namespace report_test
