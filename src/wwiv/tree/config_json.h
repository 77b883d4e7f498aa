// config.json, which WWIV 5 keeps in the BBS main directory in place of
// CONFIG.DAT.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wwiv/tree/json_text.h"  // json_text: every JSON file is read through it

namespace wwiv {

// The sysop name is cut to what CONFIG.DAT holds of it.
inline constexpr std::size_t kSysopNameLength = 50;

struct ConfigJson {
    std::string data_directory;  // "datadir" as stored: relative to the main directory or absolute
    std::string sysop_name;      // "sysopname", at most kSysopNameLength bytes; empty when absent
};

// A parsed config.json, or one line saying what is wrong with it (the caller
// names the file).
struct ConfigJsonResult {
    std::optional<ConfigJson> value;
    std::string error;
    bool ok() const { return value.has_value(); }
};

// The text of config.json: an object with "config", an object holding the
// string "datadir" and, optionally, the string "sysopname". Any other keys
// (WWIV's "version" or "version_", the rest of its configuration) are left
// alone.
ConfigJsonResult parse_config_json(std::string_view text);

// config.json at path (found as os::open_file finds it), read as
// parse_config_json reads its text; a file that cannot be opened or read, or
// is larger than WWIV's are, gives the error that says so.
ConfigJsonResult read_config_json(const std::string& path);

}  // namespace wwiv
