#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

// The variable's value; empty optional when it is not set (set but empty
// gives an empty string).
std::optional<std::string> get_env(std::string_view name);

// Whether the locale the environment names (LC_ALL, LC_CTYPE, LANG) speaks
// UTF-8; the process's own locale stays as it is.
bool environment_speaks_utf8();

}  // namespace os
