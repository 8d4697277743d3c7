// reader_test.cpp - the data file's piece reader: where pieces end, what a
// carriage return and line feed pair counts for, and what cutting a piece's
// line end leaves.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vora/reader.h"

namespace {

// One piece as the programs see it once its line end is cut.
struct Piece {
  int got;         // bytes read, terminator included
  int length;      // the line's length
  int scan_length; // characters that are scanned
  std::string text;
  bool operator==(const Piece &) const = default;
};

void PrintTo(const Piece &p, std::ostream *os) {
  *os << "{" << p.got << ", " << p.length << ", " << p.scan_length << ", "
      << testing::PrintToString(p.text.size() > 20 ? p.text.substr(0, 20) + "..." : p.text) << "}";
}

// How a test takes the pieces of a file: one read_piece at a time; in place
// where the reader holds them when it can, as the programs' in-line loop
// does; or as the pipeline fills a block, with the reads made straight into
// it where it can.
enum class Reading { pieces, in_place, blocks };

// Reads data as a data file, taking its pieces as reading says, and cuts
// every piece's line end; reads, when given, gets the reads from the file.
std::vector<Piece> pieces_of(const std::string &data, Reading reading = Reading::pieces,
                             unsigned long *reads = nullptr) {
  std::string bytes = data;
  FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
  if (f == nullptr)
    throw std::runtime_error("fmemopen failed");
  vora::PieceReader reader(f);
  std::vector<Piece> out;
  const auto keep = [&out](char *piece, int got) {
    const vora::PieceText t = vora::cut_line_end(piece, got);
    out.push_back(
        {got, t.length, t.scan_length, std::string(piece, static_cast<size_t>(t.length))});
  };
  char line[vora::kPieceRoom + 1] = {};
  std::vector<char> block(vora::kPieceReaderBuffer + vora::kPieceRoom);
  for (;;) {
    if (reading == Reading::blocks) {
      uint16_t lengths[256];
      size_t bytes = 0;
      const int taken = reader.take_read_pieces(block.data(), block.size(), lengths, 256, bytes);
      std::vector<uint16_t> direct(lengths, lengths + taken);
      if (taken == 0 && reader.held() < static_cast<size_t>(vora::kMaxPiece)) {
        const vora::PieceReader::DirectRead read = reader.read_pieces_into(block.data(), direct);
        if (read.ended && read.bytes == 0)
          break;
      }
      char *at = block.data();
      for (const uint16_t length : direct) {
        keep(at, length);
        at += length;
      }
      if (!direct.empty() || reader.held() < static_cast<size_t>(vora::kMaxPiece))
        continue;
    }
    char *piece = nullptr;
    int got = reading == Reading::in_place ? reader.take_piece_in_place(piece) : 0;
    if (got > 0) {
      // Taken in place only when the piece ends with its line feed.
      EXPECT_EQ(piece[got - 1], '\n');
    } else {
      piece = line;
      got = reader.read_piece(line);
      if (got == 0)
        break;
    }
    keep(piece, got);
  }
  if (reads != nullptr)
    *reads = reader.reads();
  std::fclose(f);
  return out;
}

std::string repeat(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

struct Case {
  const char *name;
  std::string data;
  std::vector<Piece> pieces;
};

class PieceReading : public ::testing::TestWithParam<Case> {};

TEST_P(PieceReading, GivesTheLinesTheProgramsSee) {
  EXPECT_EQ(pieces_of(GetParam().data), GetParam().pieces);
}

TEST_P(PieceReading, InPlaceGivesTheSamePieces) {
  EXPECT_EQ(pieces_of(GetParam().data, Reading::in_place), GetParam().pieces);
}

// The reads straight into a block give the same pieces with the same reads.
TEST_P(PieceReading, ReadsIntoABlockGiveTheSamePieces) {
  unsigned long one_by_one = 0;
  unsigned long into_blocks = 0;
  EXPECT_EQ(pieces_of(GetParam().data, Reading::pieces, &one_by_one), GetParam().pieces);
  EXPECT_EQ(pieces_of(GetParam().data, Reading::blocks, &into_blocks), GetParam().pieces);
  EXPECT_EQ(into_blocks, one_by_one);
}

// The file offset at which a line of 4,093 characters and a CR LF pair
// puts its carriage return on the last byte of the reader's buffer: 15
// lines of 4,094 bytes and one of 32.
std::string crlf_across_the_buffer() {
  std::string data;
  for (int k = 0; k < 15; ++k)
    data += repeat('x', 4093) + "\n";
  data += repeat('w', 31) + "\n";
  return data + repeat('z', 4093) + "\r\n" + "end";
}

std::vector<Piece> crlf_across_the_buffer_pieces() {
  std::vector<Piece> p(15, Piece{4094, 4093, 4093, repeat('x', 4093)});
  p.push_back({32, 31, 31, repeat('w', 31)});
  p.push_back({4095, 4093, 4093, repeat('z', 4093)});
  p.push_back({3, 3, 3, "end"});
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PieceReading,
    ::testing::Values(
        Case{"LineFeeds", "ab\ncd\n", {{3, 2, 2, "ab"}, {3, 2, 2, "cd"}}},
        Case{"CarriageReturnLineFeed", "ab\r\n", {{4, 2, 2, "ab"}}},
        Case{"LastLineWithoutTerminator", "ab\ncd", {{3, 2, 2, "ab"}, {2, 2, 2, "cd"}}},
        Case{"EmptyLine", "\n\r\n", {{1, 0, 0, ""}, {2, 0, 0, ""}}},
        // The terminator is cut; the returns that then end the text become
        // NUL and are not scanned, but stay part of the length.
        Case{"ReturnsBeforeTheTerminator", "ab\r\r\n", {{5, 3, 2, std::string("ab\0", 3)}}},
        Case{"LoneCarriageReturnsInside", "a\rb\n", {{4, 3, 3, "a\rb"}}},
        Case{
            "NulBytesAreCharacters", std::string("a\0b\n", 4), {{4, 3, 3, std::string("a\0b", 3)}}},
        Case{"LineOf4093", repeat('a', 4093) + "\n", {{4094, 4093, 4093, repeat('a', 4093)}}},
        // A line of 4,094 characters fills a piece; its terminator is a
        // zero-length line of its own.
        Case{"LineOf4094",
             repeat('a', 4094) + "\n",
             {{4094, 4094, 4094, repeat('a', 4094)}, {1, 0, 0, ""}}},
        // A pair at the end of a full piece counts as one character.
        Case{"PairAtTheEndOfAFullPiece",
             repeat('a', 4093) + "\r\nb",
             {{4095, 4093, 4093, repeat('a', 4093)}, {1, 1, 1, "b"}}},
        Case{"ReturnAloneAtTheEndOfAFullPiece",
             repeat('a', 4093) + "\rb",
             {{4094, 4094, 4093, repeat('a', 4093) + '\0'}, {1, 1, 1, "b"}}},
        Case{"LongLineInPieces",
             repeat('a', 9000),
             {{4094, 4094, 4094, repeat('a', 4094)},
              {4094, 4094, 4094, repeat('a', 4094)},
              {812, 812, 812, repeat('a', 812)}}},
        Case{"PairAcrossTheReadersBuffer", crlf_across_the_buffer(),
             crlf_across_the_buffer_pieces()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PieceReader, EmptyFileHasNoPiece) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  vora::PieceReader reader(f);
  char line[vora::kPieceRoom] = {};
  EXPECT_EQ(reader.read_piece(line), 0);
  std::fclose(f);
}

} // namespace
