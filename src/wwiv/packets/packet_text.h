// What the text of a packet holds, by its main type: WWIV's names for the
// types, and the lines ahead of the message in those that carry one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wwiv {

// WWIV's name of a main type without its "main_type_" ("email", "ssm",
// "new_post"); empty for a number WWIV gives no type.
std::string_view main_type_name(std::uint16_t main_type);

// The first line of an e-mail by user name, of a post by sub name, or of a
// sub request and its reply (the subtype alone).
enum class LeadLine { none, to_name, subtype };

struct PacketText {
    // False for a type whose text is the message alone (an SSM, network
    // updates): then body is the whole text and the lines are empty.
    bool has_lines = false;
    LeadLine lead = LeadLine::none;
    std::string_view lead_text;
    // A sub request's reply: the host's code, the byte after the subtype's
    // 0 byte (sub_reply_outcome names it); nothing when the text ends first.
    std::optional<std::uint8_t> outcome;
    std::string_view title;   // up to its 0 byte
    std::string_view sender;  // up to its CR LF
    std::string_view date;    // up to its CR LF
    std::string_view body;    // all after the date line
};

// The text split as WWIV reads it: each line ends at the first 0 byte, CR or
// LF, and one ending (0, CR LF, CR or LF) is passed over; a reply's subtype
// ends at its 0 byte, and the code follows it. A text that ends early leaves
// the later parts empty. The views point into text.
PacketText split_packet_text(std::uint16_t main_type, std::string_view text);

// A sub request's outcome as its host's code says it: 0 "done", 1 "not the
// host", 2 "not subscribed", 3 "not allowed", 4 "already subscribed", 255
// "error"; any other "code N".
std::string sub_reply_outcome(std::uint8_t code);

}  // namespace wwiv
