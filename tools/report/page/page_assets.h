// page_assets.h - the page's style sheet and script as the build embeds
// them (page.css and page.js beside this file, turned into a C++ source by
// embed.cmake).  Neither text is terminated; its size says where it ends.
#pragma once

#include <cstddef>

namespace vora_page_assets {

extern const char style_sheet[];
extern const std::size_t style_sheet_size;
extern const char script[];
extern const std::size_t script_size;

} // namespace vora_page_assets
