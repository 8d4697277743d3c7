// code_lists.cpp - the kit's list files through the engine's reader.  See
// code_lists.h.
#include "code_lists.h"

#include <cstdio>
#include <memory>

#include "safe_file.h"
#include "vora/reader.h"
#include "vora/split.h"

namespace vora_cli {

// Reads a list file piece by piece into one reused buffer, cuts the line end, splits the text in
// place and hands its first two columns to a callback. A read of zero or less ends the loop.
bool read_list_file(const std::string &path,
                    const std::function<void(std::string_view first, std::string_view code)> &fn) {
  std::string why;
  if (!is_regular_input(path, why))
    return false;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return false;
  auto reader = std::make_unique<vora::PieceReader>(f);
  auto piece = std::make_unique<char[]>(vora::kPieceRoom + 1);
  int start[3] = {};
  for (int got = reader->read_piece(piece.get()); got > 0; got = reader->read_piece(piece.get())) {
    piece[static_cast<size_t>(got)] = '\0';
    vora::cut_line_end(piece.get(), got);
    if (vora::split_csv(start, 3, piece.get()) < 2)
      continue;
    // Both views point into piece, which the next read overwrites, so fn must copy what it keeps.
    fn(piece.get() + start[0], piece.get() + start[1]);
  }
  std::fclose(f);
  return true;
}

} // namespace vora_cli
