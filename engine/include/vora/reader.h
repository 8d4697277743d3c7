// reader.h - the data file's piece reader: how a data file becomes lines.
//
// A read takes at most 4,094 characters, up to and including the next line
// feed, a carriage return and line feed pair counting as one character.  A
// longer line therefore arrives in pieces, and each piece is a line of its
// own (a piece that holds only a terminator is a zero-length line).  The
// programs and every tool that must see a data file as they do read it
// through PieceReader and cut_line_end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace vora {

constexpr int kMaxPiece = 4094;                  // characters one read takes
constexpr int kPieceRoom = kMaxPiece + 2;        // bytes read_piece may write
constexpr int kLongestWholeLine = kMaxPiece - 1; // characters of the longest line that one
                                                 // read takes whole, its line end aside
constexpr size_t kPieceReaderBuffer = 64 * 1024; // bytes read from the file at once
constexpr size_t kPieceInPlaceRoom = 4096 + 16;  // bytes readable from a piece taken in place

// A buffered reader of a data file that hands out pieces of lines.
class PieceReader {
public:
  explicit PieceReader(FILE *file) : file_(file) {}

  // Reads the next piece into out, which has room for kPieceRoom bytes, and
  // returns its length with its terminator; 0 at the end of the file (or
  // at a read error: std::ferror on the file tells which).  Nothing is
  // written after the piece.
  int read_piece(char *out);

  // Copies to out, at most room bytes, the next pieces that lie whole in the
  // bytes already read and end with a line feed, as read_piece would return
  // them, and writes their lengths to lengths (room for max).  Returns their
  // number (0 when the next piece needs read_piece), with their bytes in
  // bytes.  Reads nothing from the file.
  int take_read_pieces(char *out, size_t room, uint16_t *lengths, int max, size_t &bytes);

  // The bytes the reader holds that no call above has taken.
  size_t held() const { return end_ - pos_; }

  // What read_pieces_into gave.
  struct DirectRead {
    size_t bytes; // bytes of the pieces it appended
    bool ended;   // the read met the end of the file (or a read error)
  };

  // The read that read_piece would make next, made straight into out: the
  // bytes the reader holds (fewer than kMaxPiece, no line feed among them)
  // and then the file's next bytes, as many as a refill reads, go to out
  // (room for both).  The whole pieces that end with a line feed among them,
  // as read_piece would return them, stay in out and their lengths are
  // appended to lengths; the bytes after them become the reader's again.
  // When the file has ended, the bytes it held are its last piece.  The
  // reads from the file are those that read_piece makes, at the same places.
  DirectRead read_pieces_into(char *out, std::vector<uint16_t> &lengths);

  // The next piece where it lies in the bytes already read, when it lies
  // whole there and ends with a line feed: sets piece to it and returns its
  // length, as read_piece would return it; 0 (taking nothing) when the next
  // piece needs read_piece.  Reads nothing from the file.  The piece is the
  // caller's until the next call: kPieceInPlaceRoom bytes may be read from
  // its start, and it may be written over.
  int take_piece_in_place(char *&piece);

  // The number of reads from the file so far: only a read can set the
  // file's error flag.
  unsigned long reads() const { return reads_; }

private:
  bool refill();
  int peek();

  FILE *file_; // the data file, opened for binary reading
  // Bytes read ahead, and room after them: a piece taken in place may be
  // read past its end, and read_pieces_into gives back up to kMaxPiece - 1
  // bytes more than one refill reads.
  char buf_[kPieceReaderBuffer + kPieceInPlaceRoom] = {};
  size_t pos_ = 0;          // next unread byte of buf_
  size_t end_ = 0;          // end of the bytes in buf_
  unsigned long reads_ = 0; // reads from the file
};

// The lengths of a piece once its line end is cut.
struct PieceText {
  int length;      // characters before the terminator (the line's length)
  int scan_length; // characters before the carriage returns and line feeds that end the text
};

// Cuts the line end of a piece of got characters in place: the terminator
// (a line feed, or a carriage return and line feed pair) and then every
// carriage return or line feed that ends the text, writing NUL over them.
// A piece without a terminator loses nothing.
inline PieceText cut_line_end(char *piece, int got) {
  int length = got;
  if (length > 0 && piece[length - 1] == '\n') {
    piece[--length] = '\0';
    if (length > 0 && piece[length - 1] == '\r')
      piece[--length] = '\0';
  }
  int scan_length = length;
  while (scan_length > 0 && (piece[scan_length - 1] == '\r' || piece[scan_length - 1] == '\n'))
    piece[--scan_length] = '\0';
  return {length, scan_length};
}

} // namespace vora
