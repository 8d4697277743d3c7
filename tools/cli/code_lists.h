// code_lists.h - the kit's list files (valid entries FIELD,Code,Description;
// subject codes and postcodes Group,Code,Description) read as the programs
// read them: the engine's piece reader, its line-end cut and its comma
// splitter, quotes and all, so that a tool's codes are the program's.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vora_cli {

// Hands the first and second column of each line of the list file at path
// to fn, in file order; a line of one column is passed over, as the
// programs pass it.  False when the file is not a regular file or cannot be
// opened.
bool read_list_file(const std::string &path,
                    const std::function<void(std::string_view first, std::string_view code)> &fn);

} // namespace vora_cli
