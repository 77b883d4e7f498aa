#include "wwiv/packets/packet_text.h"

#include <array>
#include <string>

namespace wwiv {

namespace {

struct MainType {
    std::uint16_t number;
    std::string_view name;
    bool has_lines;  // title, sender and date ahead of the message
    LeadLine lead;
    bool outcome = false;  // the host's code after the lead line
};

// WWIV's main types, as its network software numbers and names them.
constexpr std::array<MainType, 23> kMainTypes{{
    {1, "net_info", false, LeadLine::none},
    {2, "email", true, LeadLine::none},
    {3, "post", true, LeadLine::none},
    {4, "file", false, LeadLine::none},
    {5, "pre_post", true, LeadLine::none},
    {6, "external", false, LeadLine::none},
    {7, "email_name", true, LeadLine::to_name},
    {8, "net_edit", false, LeadLine::none},
    {9, "sub_list", false, LeadLine::none},
    {10, "extra_data", false, LeadLine::none},
    {11, "group_bbslist", false, LeadLine::none},
    {12, "group_connect", false, LeadLine::none},
    {13, "group_binkp", false, LeadLine::none},
    {14, "group_info", false, LeadLine::none},
    {15, "ssm", false, LeadLine::none},
    {16, "sub_add_req", false, LeadLine::subtype},
    {17, "sub_drop_req", false, LeadLine::subtype},
    // The host's reply: "STYPE\0", its code, then "Sub Type STYPE\0" and
    // its sysop's sender and date lines ahead of its text.
    {18, "sub_add_resp", true, LeadLine::subtype, true},
    {19, "sub_drop_resp", true, LeadLine::subtype, true},
    {20, "sub_list_info", false, LeadLine::none},
    {26, "new_post", true, LeadLine::subtype},
    {27, "new_external", false, LeadLine::none},
    {28, "game_pack", false, LeadLine::none},
}};

const MainType* find_type(std::uint16_t number) {
    for (const MainType& type : kMainTypes) {
        if (type.number == number)
            return &type;
    }
    return nullptr;
}

// One line from the front of rest, which then starts after its ending.
std::string_view take_line(std::string_view& rest) {
    const std::size_t end = rest.find_first_of(std::string_view("\0\r\n", 3));
    const std::string_view line = rest.substr(0, end);
    if (end == std::string_view::npos) {
        rest = {};
        return line;
    }
    std::size_t skip = 1;
    if (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n')
        skip = 2;
    rest.remove_prefix(end + skip);
    return line;
}

}  // namespace

std::string_view main_type_name(std::uint16_t main_type) {
    const MainType* type = find_type(main_type);
    return type != nullptr ? type->name : std::string_view();
}

std::string sub_reply_outcome(std::uint8_t code) {
    static constexpr std::array<std::string_view, 5> kOutcomes = {
        "done", "not the host", "not subscribed", "not allowed", "already subscribed"};
    if (code < kOutcomes.size())
        return std::string(kOutcomes[code]);
    return code == 0xFF ? "error" : "code " + std::to_string(code);
}

PacketText split_packet_text(std::uint16_t main_type, std::string_view text) {
    PacketText parts;
    const MainType* type = find_type(main_type);
    if (type == nullptr || (!type->has_lines && type->lead == LeadLine::none)) {
        parts.body = text;
        return parts;
    }
    parts.lead = type->lead;
    std::string_view rest = text;
    if (type->outcome) {
        // The code may be 0 itself: only the subtype's own 0 byte ends it.
        const std::size_t end = rest.find('\0');
        parts.lead_text = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!rest.empty()) {
            parts.outcome = static_cast<std::uint8_t>(rest.front());
            rest.remove_prefix(1);
        }
    } else if (parts.lead != LeadLine::none) {
        parts.lead_text = take_line(rest);
    }
    if (!type->has_lines) {
        parts.body = rest;
        return parts;
    }
    parts.has_lines = true;
    parts.title = take_line(rest);
    parts.sender = take_line(rest);
    parts.date = take_line(rest);
    parts.body = rest;
    return parts;
}

}  // namespace wwiv
