#include "wwiv/packets/packet_text.h"

#include <array>

namespace wwiv {

namespace {

struct MainType {
    std::uint16_t number;
    std::string_view name;
    bool has_lines;  // title, sender and date ahead of the message
    LeadLine lead;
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
    {16, "sub_add_req", false, LeadLine::none},
    {17, "sub_drop_req", false, LeadLine::none},
    {18, "sub_add_resp", false, LeadLine::none},
    {19, "sub_drop_resp", false, LeadLine::none},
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

PacketText split_packet_text(std::uint16_t main_type, std::string_view text) {
    PacketText parts;
    const MainType* type = find_type(main_type);
    if (type == nullptr || !type->has_lines) {
        parts.body = text;
        return parts;
    }
    parts.has_lines = true;
    parts.lead = type->lead;
    std::string_view rest = text;
    if (parts.lead != LeadLine::none)
        parts.lead_text = take_line(rest);
    parts.title = take_line(rest);
    parts.sender = take_line(rest);
    parts.date = take_line(rest);
    parts.body = rest;
    return parts;
}

}  // namespace wwiv
