// Lines that must keep within a row: a name or path shortened in its
// middle, so that its end, a file's name, is still read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace screen {

// What stands for the characters left out.
inline constexpr std::string_view kLeftOut = "...";

// `text` as it fits in `width` cells: as it is when it fits; else `name`, a
// name or path in it (its last occurrence), shortened in its middle with
// "...", keeping more of its end; when the rest of the text leaves too
// little room for that, or no name is given, the text itself so shortened.
std::string fit_text(std::string_view text, std::size_t width, std::string_view name = {});

}  // namespace screen
