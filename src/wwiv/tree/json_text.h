// How this tool reads WWIV's JSON texts (config.json, networks.json and any
// other): one strict parse for all of them, so that vortelix, vxnet and vxcfg
// take a file the same way, and the same way as WWIV does or not at all.
//
// WWIV writes the strings of its JSON files byte for byte, so a name in code
// page 437 gives text that is not UTF-8. These read such text with every byte
// of every string kept.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace wwiv::json_text {

// Parses text into document; returns the empty string, or one line saying
// why the text is not taken. Besides text that is not JSON, two things are
// refused, named with where they are: a string or key holding a NUL (\u0000),
// which ends a name for the system but not for the tool's own strings
// ("networks[0].dir holds a NUL (\u0000)"), and a key given twice in one
// object, of which WWIV's reader keeps one and this parser another ("config.datadir
// is given twice").
std::string parse(std::string_view text, nlohmann::json& document);

// The bytes of a string value from parse(), as WWIV wrote them. A \u escape
// above \u00ff, which WWIV does not write, is kept as its UTF-8.
std::string bytes(const nlohmann::json& string_value);

// "a string", "an object", "null", ... for messages.
std::string kind(const nlohmann::json& value);

}  // namespace wwiv::json_text
