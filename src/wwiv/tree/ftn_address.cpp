#include "wwiv/tree/ftn_address.h"

namespace wwiv {

namespace {

// One part of an address at the front of text, taken off it: digits without
// a leading zero (but "0" itself), from min to kMaxFtnNumber.
std::optional<std::uint16_t> take_number(std::string_view& text, std::uint16_t min) {
    std::size_t length = 0;
    unsigned value = 0;
    while (length < text.size() && text[length] >= '0' && text[length] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[length] - '0');
        if (value > kMaxFtnNumber)
            return std::nullopt;
        ++length;
    }
    if (length == 0 || (length > 1 && text[0] == '0') || value < min)
        return std::nullopt;
    text.remove_prefix(length);
    return static_cast<std::uint16_t>(value);
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<FtnAddress> parse_ftn_address(std::string_view text) {
    FtnAddress address;
    const auto zone = take_number(text, 1);
    if (!zone || !take(text, ':'))
        return std::nullopt;
    const auto net = take_number(text, 1);
    if (!net || !take(text, '/'))
        return std::nullopt;
    const auto node = take_number(text, 0);
    if (!node)
        return std::nullopt;
    address.zone = *zone;
    address.net = *net;
    address.node = *node;
    if (take(text, '.')) {
        const auto point = take_number(text, 1);
        if (!point)
            return std::nullopt;
        address.point = *point;
    }
    if (!text.empty())
        return std::nullopt;
    return address;
}

std::string ftn_number_problem(std::string_view text) {
    struct Part {
        const char* name;
        char after;  // what follows it; '\0' for the end
        unsigned min;
    };
    // The point is optional: a node ends the text or is followed by '.'.
    static constexpr Part kParts[] = {
        {"zone", ':', 1}, {"net", '/', 1}, {"node", '.', 0}, {"point", '\0', 1}};
    std::string problem;
    for (const Part& part : kParts) {
        std::size_t length = 0;
        while (length < text.size() && text[length] >= '0' && text[length] <= '9')
            ++length;
        if (length == 0)
            return {};
        const std::string_view digits = text.substr(0, length);
        text.remove_prefix(length);
        const bool last = text.empty() && (part.after == '.' || part.after == '\0');
        if (!last && (text.empty() || text.front() != part.after))
            return {};
        if (problem.empty()) {
            const std::string number(digits);
            if (length > 1 && digits.front() == '0')
                problem =
                    std::string(part.name) + " " + number + ": written without a leading zero";
            else if (length > 5 || std::stoul(number) > kMaxFtnNumber ||
                     std::stoul(number) < part.min)
                problem =
                    std::string(part.name) + " " + number +
                    (std::string_view(part.name) == "point" && number == "0"
                         ? ": leave the point out"
                         : std::string(": ") + part.name + "s run from " +
                               std::to_string(part.min) + " to " + std::to_string(kMaxFtnNumber));
        }
        if (last)
            return problem;
        text.remove_prefix(1);
    }
    return {};
}

std::string format_ftn_address(const FtnAddress& address) {
    std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                       std::to_string(address.node);
    if (address.point != 0)
        text += "." + std::to_string(address.point);
    return text;
}

std::optional<std::string> netmail_to_field(std::string_view name, const FtnAddress& address) {
    if (name.find_first_of(std::string_view("\0\r\n(", 4)) != std::string_view::npos)
        return std::nullopt;
    std::string field = std::string(name) + " (" + format_ftn_address(address) + ")";
    if (field.size() > kMaxNetmailToLength)
        return std::nullopt;
    return field;
}

std::optional<std::string_view> netmail_address_text(std::string_view to_field) {
    const std::size_t open = to_field.rfind('(');
    const std::size_t close = to_field.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos)
        return std::nullopt;
    const std::string_view after = to_field.substr(open + 1);
    return close > open ? after.substr(0, close - open - 1) : after;
}

std::optional<FtnAddress> netmail_address(std::string_view to_field) {
    const std::optional<std::string_view> text = netmail_address_text(to_field);
    if (!text)
        return std::nullopt;
    return parse_ftn_address(*text);
}

}  // namespace wwiv
