// FidoNet addresses: any text that reads as one formats back to the same
// text, and no number of it is said to be wrong; a text that does not read
// as one yet is written as one has a number said wrong, which is named in
// the text; any address formats to text that reads back as it; a netmail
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

// Digits, ':', digits, '/', digits, and optionally '.' and digits.
bool shaped_as_address(std::string_view text) {
    const auto digits = [&text] {
        std::size_t n = 0;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9')
            ++n;
        text.remove_prefix(n);
        return n > 0;
    };
    const auto take = [&text](char c) {
        if (text.empty() || text.front() != c)
            return false;
        text.remove_prefix(1);
        return true;
    };
    if (!digits() || !take(':') || !digits() || !take('/') || !digits())
        return false;
    if (take('.') && !digits())
        return false;
    return text.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string problem = wwiv::ftn_number_problem(text);
    const bool shaped = shaped_as_address(text);
    fuzz::require(problem.empty() == (!shaped || wwiv::parse_ftn_address(text).has_value()),
                  "a number said wrong exactly when an address-shaped text is refused");
    if (!problem.empty()) {
        const std::size_t blank = problem.find(' ');
        const std::size_t colon = problem.find(':');
        fuzz::require(
            blank != std::string::npos && colon > blank &&
                text.find(problem.substr(blank + 1, colon - blank - 1)) != std::string_view::npos,
            "a number said wrong that the text does not hold");
    }
    if (const std::optional<wwiv::FtnAddress> parsed = wwiv::parse_ftn_address(text)) {
        fuzz::require(problem.empty(), "an address said wrong");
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
