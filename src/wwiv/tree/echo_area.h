// An echo area of a WWIV FTN network: its tag as WWIV's sub editor takes
// it, and its uplinks, the FidoNet addresses networkf sends each post to
// (n<TAG>.net in the network's folder, one a line).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "os/files.h"

namespace wwiv {

// WWIV's sub editor takes an echo tag of up to 40 characters, upper-cased as
// typed.
inline constexpr std::size_t kMaxAreaTagLength = 40;

// A character a tag may hold: printable ASCII but the blank, which ends the
// tag on FidoNet's AREA: line, and '/' and '\', which would make networkf's
// n<TAG>.net a path. Lower-case letters are taken, and made upper case.
bool area_tag_character(char c);
// 1 to kMaxAreaTagLength such characters.
bool valid_area_tag(std::string_view tag);
// The text with its ASCII letters in upper case, as WWIV's input stores a
// subtype or a tag typed.
std::string upper_case_as_typed(std::string_view tag);

// A line of n<TAG>.net as networkf reads it: blanks at either end dropped,
// an empty line passed over, the rest an address ("21:1/100", with a point,
// a point of 0 or an "@domain"); a line that is none is passed over too.
bool uplink_line(std::string_view line);

struct AreaUplinks {
    enum class Status {
        ok,
        missing,     // no such file: networkf sends the post nowhere
        unreadable,  // there, but it cannot be read to its end
        bad_name,    // a tag with a folder separator or a 0 byte names no file here
    };
    Status status = Status::ok;
    std::size_t count = 0;    // the lines that are an address
    std::string file;         // as found on disk; else as networkf would open it
    os::ReadFailure failure;  // unreadable: why
};

// The uplinks of the area `tag` (spelled as subs.json spells it: networkf
// opens exactly that name) from the network's folder as WWIV stores it, in
// bounded memory whatever the file's size.
AreaUplinks read_area_uplinks(std::string_view network_folder, std::string_view tag);

}  // namespace wwiv
