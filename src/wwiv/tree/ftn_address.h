// FidoNet addresses as WWIV 5's FTN networks use them: zone:net/node and
// zone:net/node.point, and the netmail addressee WWIV's BBS writes,
// "NAME (Z:N/F)".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wwiv {

// WWIV keeps each part in 16 bits, signed: a larger number would wrap.
inline constexpr std::uint16_t kMaxFtnNumber = 32767;

struct FtnAddress {
    std::uint16_t zone = 0;   // 1..32767
    std::uint16_t net = 0;    // 1..32767
    std::uint16_t node = 0;   // 0..32767: 0 is the net's own host
    std::uint16_t point = 0;  // 1..32767, or 0 for none

    bool operator==(const FtnAddress&) const = default;
};

// "1:2/3" or "1:2/3.4": digits only, each part in its range, without leading
// zeros (the text is the one format gives back), a point of 0 written as no
// point; nothing before or after. WWIV itself also takes a missing zone and
// an "@domain", which netmail this tool writes never needs.
std::optional<FtnAddress> parse_ftn_address(std::string_view text);

// What makes the text no address parse_ftn_address takes, when it is
// written as one (digits, ':', digits, '/', digits, and '.' and digits):
// "zone 0: zones run from 1 to 32767", "point 0: leave the point out",
// "net 07: written without a leading zero". Empty for an address, and for
// a text not written as one, which the caller tells in its own words.
std::string ftn_number_problem(std::string_view text);

// The address as parse_ftn_address reads it, the point left out when 0.
std::string format_ftn_address(const FtnAddress& address);

// WWIV's BBS sends netmail as an e-mail by name to node 32765, the name field
// reading "NAME (Z:N/F)".
inline constexpr std::uint16_t kFtnGatewayNode = 32765;
// A netmail addressee's name, as the netmail form's To field and vxnet take
// it: at most this many characters.
inline constexpr std::size_t kMaxNetmailNameLength = 36;
// WWIV's reader cuts a field at this many bytes.
inline constexpr std::size_t kMaxNetmailToLength = 79;

// "NAME (ADDRESS)"; nothing when the name holds a 0 byte, CR or LF (which
// end the field), or a '(' (WWIV's networkf gives the FidoNet message the
// name up to the first one), or the field would be longer than
// kMaxNetmailToLength.
std::optional<std::string> netmail_to_field(std::string_view name, const FtnAddress& address);

// The text WWIV's networkf takes for the address in such a field: from after
// its last '(' to before its last ')', or to the end when that ')' comes
// first ("A (1:2/3) (4:5/6" went to 4:5/6); nothing without both.
std::optional<std::string_view> netmail_address_text(std::string_view to_field);

// That text read as parse_ftn_address reads an address.
std::optional<FtnAddress> netmail_address(std::string_view to_field);

}  // namespace wwiv
