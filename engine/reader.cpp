// reader.cpp - the data file's piece reader (see reader.h).
#include "vora/reader.h"

#include <cstring>

namespace vora {

namespace {

// The length of the piece at p, of the avail bytes there, when it ends with
// a line feed among them, as read_piece would return it; 0 when it does not.
size_t whole_piece(const char *p, size_t avail) {
  const size_t take = avail < static_cast<size_t>(kMaxPiece) ? avail : kMaxPiece;
  const char *lf = static_cast<const char *>(std::memchr(p, '\n', take));
  return lf != nullptr ? static_cast<size_t>(lf - p) + 1 : 0;
}

} // namespace

int PieceReader::read_piece(char *out) {
  int n = 0;
  while (n < kMaxPiece) {
    if (pos_ == end_ && !refill())
      break;
    size_t take = end_ - pos_;
    if (take > static_cast<size_t>(kMaxPiece - n))
      take = static_cast<size_t>(kMaxPiece - n);
    const char *lf = static_cast<const char *>(std::memchr(buf_ + pos_, '\n', take));
    const size_t chunk = lf != nullptr ? static_cast<size_t>(lf - (buf_ + pos_)) + 1 : take;
    std::memcpy(out + n, buf_ + pos_, chunk);
    pos_ += chunk;
    n += static_cast<int>(chunk);
    if (lf != nullptr)
      return n;
  }
  // A carriage return and line feed pair counts as one character: a full
  // piece that ends with the carriage return of such a pair takes its line
  // feed too (the piece is then one byte longer than kMaxPiece).
  if (n == kMaxPiece && out[n - 1] == '\r' && peek() == '\n') {
    ++pos_;
    out[n++] = '\n';
  }
  return n;
}

int PieceReader::take_read_pieces(char *out, size_t room, uint16_t *lengths, int max,
                                  size_t &bytes) {
  size_t at = pos_;
  int k = 0;
  while (k < max) {
    const size_t length = whole_piece(buf_ + at, end_ - at);
    if (length == 0 || at - pos_ + length > room)
      break;
    lengths[k++] = static_cast<uint16_t>(length);
    at += length;
  }
  bytes = at - pos_;
  if (bytes > 0)
    std::memcpy(out, buf_ + pos_, bytes);
  pos_ = at;
  return k;
}

int PieceReader::take_piece_in_place(char *&piece) {
  const size_t length = whole_piece(buf_ + pos_, end_ - pos_);
  if (length == 0)
    return 0;
  piece = buf_ + pos_;
  pos_ += length;
  return static_cast<int>(length);
}

PieceReader::DirectRead PieceReader::read_pieces_into(char *out, std::vector<uint16_t> &lengths) {
  static_assert(kMaxPiece - 1 + kPieceReaderBuffer <= sizeof buf_, "the bytes given back fit");
  const size_t kept = end_ - pos_;
  std::memcpy(out, buf_ + pos_, kept);
  pos_ = 0;
  end_ = 0;
  ++reads_;
  const size_t n = std::fread(out + kept, 1, kPieceReaderBuffer, file_);
  if (n == 0) {
    // As read_piece meets the end: what was held is the last piece.
    if (kept > 0)
      lengths.push_back(static_cast<uint16_t>(kept));
    return {kept, true};
  }
  const size_t total = kept + n;
  size_t at = 0;
  for (size_t length; (length = whole_piece(out + at, total - at)) > 0; at += length)
    lengths.push_back(static_cast<uint16_t>(length));
  // The rest (the start of a piece, or a piece without a line feed that
  // read_piece cuts at kMaxPiece) is the reader's again.
  std::memcpy(buf_, out + at, total - at);
  end_ = total - at;
  return {at, false};
}

bool PieceReader::refill() {
  ++reads_;
  pos_ = 0;
  end_ = std::fread(buf_, 1, kPieceReaderBuffer, file_);
  return end_ > 0;
}

int PieceReader::peek() {
  if (pos_ == end_ && !refill())
    return EOF;
  return static_cast<unsigned char>(buf_[pos_]);
}

} // namespace vora
