// FidoNet addresses: any text that reads as one formats back to the same
// text; any address formats to text that reads back as it; a netmail
// addressee WWIV's way gives its address back, and the address text found
// in any field is a piece of that field.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "wwiv/tree/ftn_address.h"

namespace {

std::uint16_t part(const std::uint8_t* data, std::size_t size, std::size_t at, std::uint16_t min) {
    const unsigned raw = at + 1 < size ? (data[at] | data[at + 1] << 8) : at;
    return static_cast<std::uint16_t>(min + raw % (wwiv::kMaxFtnNumber + 1u - min));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const std::optional<wwiv::FtnAddress> parsed = wwiv::parse_ftn_address(text)) {
        fuzz::require(wwiv::format_ftn_address(*parsed) == text, "an address read from other text");
        fuzz::require(
            parsed->zone >= 1 && parsed->net >= 1 && parsed->zone <= wwiv::kMaxFtnNumber &&
                parsed->net <= wwiv::kMaxFtnNumber && parsed->node <= wwiv::kMaxFtnNumber &&
                parsed->point <= wwiv::kMaxFtnNumber,
            "a part out of its range");
    }

    if (const std::optional<std::string_view> found = wwiv::netmail_address_text(text)) {
        fuzz::require(found->data() >= text.data() &&
                          found->data() + found->size() <= text.data() + text.size(),
                      "address text from outside the field");
        fuzz::require(wwiv::netmail_address(text) == wwiv::parse_ftn_address(*found),
                      "the field's address is not its text's");
    } else {
        fuzz::require(!wwiv::netmail_address(text).has_value(), "an address without its text");
    }

    // An address the bytes choose, and the rest of them as a name.
    wwiv::FtnAddress address;
    address.zone = part(data, size, 0, 1);
    address.net = part(data, size, 2, 1);
    address.node = part(data, size, 4, 0);
    address.point = size > 6 && data[6] % 2 == 0 ? 0 : part(data, size, 7, 1);
    const std::string formatted = wwiv::format_ftn_address(address);
    fuzz::require(wwiv::parse_ftn_address(formatted) == address,
                  "an address that does not read back");

    const std::string_view name = text.substr(std::min<std::size_t>(size, 9));
    if (const std::optional<std::string> field = wwiv::netmail_to_field(name, address)) {
        fuzz::require(field->size() <= wwiv::kMaxNetmailToLength, "a field WWIV would cut");
        fuzz::require(field->compare(0, name.size(), name) == 0, "the name changed");
        fuzz::require(wwiv::netmail_address(*field) == address, "the field's address is another");
    } else {
        fuzz::require(
            name.find_first_of(std::string_view("\0\r\n(", 4)) != std::string_view::npos ||
                name.size() + formatted.size() + 3 > wwiv::kMaxNetmailToLength,
            "a good name refused");
    }
    return 0;
}
