// What the text of a packet holds, by its main type: WWIV's names for the
// types, and the lines ahead of the message in those that carry one.
#pragma once

#include <cstdint>
#include <string_view>

namespace wwiv {

// WWIV's name of a main type without its "main_type_" ("email", "ssm",
// "new_post"); empty for a number WWIV gives no type.
std::string_view main_type_name(std::uint16_t main_type);

// The first line of an e-mail by user name or of a post by sub name.
enum class LeadLine { none, to_name, subtype };

struct PacketText {
    // False for a type whose text is the message alone (an SSM, network
    // updates): then body is the whole text and the lines are empty.
    bool has_lines = false;
    LeadLine lead = LeadLine::none;
    std::string_view lead_text;
    std::string_view title;   // up to its 0 byte
    std::string_view sender;  // up to its CR LF
    std::string_view date;    // up to its CR LF
    std::string_view body;    // all after the date line
};

// The text split as WWIV reads it: each line ends at the first 0 byte, CR or
// LF, and one ending (0, CR LF, CR or LF) is passed over. A text that ends
// early leaves the later parts empty. The views point into text.
PacketText split_packet_text(std::uint16_t main_type, std::string_view text);

}  // namespace wwiv
