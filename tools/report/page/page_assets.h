// page_assets.h - the page's style sheet and script as the build embeds
// them (page.css, page.js, index.css and index.js beside this file, turned into a C++ source by
// embed.cmake).  Neither text is terminated; its size says where it ends.
#pragma once

#include <cstddef>

namespace vora_page_assets {

extern const char style_sheet[];
extern const std::size_t style_sheet_size;
extern const char script[];
extern const std::size_t script_size;
// The index page's own style sheet and script (index.css, index.js).
extern const char index_style_sheet[];
extern const std::size_t index_style_sheet_size;
extern const char index_script[];
extern const std::size_t index_script_size;

} // namespace vora_page_assets
