#include "wwiv/tree/echo_area.h"

#include "os/files.h"
#include "wwiv/tree/ftn_address.h"
#include "wwiv/tree/subscribers.h"
#include "wwiv/tree/text_lines.h"

namespace wwiv {

namespace {

// More than any address needs; the rest of a longer line is no address.
constexpr std::size_t kUplinkLineKept = 256;

// isspace in the C locale, which WWIV's StringTrim drops.
bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool area_tag_character(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte < 0x7F && c != '/' && c != '\\';
}

bool valid_area_tag(std::string_view tag) {
    if (tag.empty() || tag.size() > kMaxAreaTagLength)
        return false;
    for (char c : tag) {
        if (!area_tag_character(c))
            return false;
    }
    return true;
}

std::string upper_case_as_typed(std::string_view tag) {
    std::string upper(tag);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool uplink_line(std::string_view line) {
    while (!line.empty() && space(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && space(line.back()))
        line.remove_suffix(1);
    line = line.substr(0, line.find('@'));
    if (line.ends_with(".0"))
        line.remove_suffix(2);
    return parse_ftn_address(line).has_value();
}

AreaUplinks read_area_uplinks(std::string_view network_folder, std::string_view tag) {
    AreaUplinks uplinks;
    const std::string path = os::wwiv_prefix(network_folder) + subscriber_file_name(tag);
    if (tag.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        uplinks.status = AreaUplinks::Status::bad_name;
        uplinks.file = path;
        return uplinks;
    }
    const LinesRead read = read_lines(path, kUplinkLineKept, [&](std::string_view line) {
        if (uplink_line(line))
            ++uplinks.count;
        return true;
    });
    uplinks.file = read.file.empty() ? path : read.file;
    uplinks.failure = read.failure;
    if (read.status == LinesRead::Status::missing)
        uplinks.status = AreaUplinks::Status::missing;
    else if (read.status == LinesRead::Status::unreadable)
        uplinks.status = AreaUplinks::Status::unreadable;
    return uplinks;
}

}  // namespace wwiv
