#include "wwiv/tree/sub_list.h"

#include <limits>

#include "os/files.h"
#include "wwiv/tree/text_lines.h"

namespace wwiv {

namespace {

// strtok's delimiters in WWIV's reading of a line.
constexpr std::string_view kDelimiters = " \r\n\t";

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// atol's leading digits, after a sign, as glibc reads them (held at the
// 64-bit limits), kept in 16 bits as WWIV keeps a host.
std::uint16_t host_number(std::string_view token) {
    // atol passes over what isspace calls a blank; only these two can be
    // left in a token.
    while (!token.empty() && (token.front() == '\v' || token.front() == '\f'))
        token.remove_prefix(1);
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    constexpr std::uint64_t kLongMax = std::numeric_limits<std::int64_t>::max();
    std::uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            break;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // One past LONG_MAX is LONG_MIN's magnitude, which a sign may take.
        const std::uint64_t limit = negative ? kLongMax + 1 : kLongMax;
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return static_cast<std::uint16_t>(negative ? 0 - value : value);
}

// The next token: delimiters skipped, then up to the next one, which `rest`
// then starts after.
std::string_view token(std::string_view& rest) {
    const std::size_t first = rest.find_first_not_of(kDelimiters);
    if (first == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(first);
    const std::size_t end = rest.find_first_of(kDelimiters);
    const std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return word;
}

}  // namespace

std::optional<OfferedSub> parse_sub_list_line(std::string_view line) {
    // WWIV's line is a C string, and its char signed: a byte above 127 is
    // below the blank too.
    line = line.substr(0, line.find('\0'));
    if (line.empty() || static_cast<unsigned char>(line.front()) <= ' ' ||
        static_cast<unsigned char>(line.front()) >= 0x80)
        return std::nullopt;
    std::string_view rest = line;
    OfferedSub sub;
    sub.stype = token(rest);
    const std::string_view host = token(rest);
    if (host.empty())
        return std::nullopt;
    sub.host = host_number(host);
    // The rest up to a CR, CRs before it passed over; none: no sub.
    const std::size_t start = rest.find_first_not_of("\r");
    if (sub.host == 0 || start == std::string_view::npos)
        return std::nullopt;
    rest = rest.substr(start);
    rest = rest.substr(0, rest.find('\r'));
    std::size_t blanks = 0;
    while (blanks < rest.size() && blank(rest[blanks]))
        ++blanks;
    rest.remove_prefix(blanks);
    if (blanks < 4) {
        std::size_t end = 0;
        while (end < rest.size() && !blank(rest[end]))
            ++end;
        sub.flags = rest.substr(0, end);
        rest.remove_prefix(end);
        while (!rest.empty() && blank(rest.front()))
            rest.remove_prefix(1);
    }
    sub.description = rest;
    return sub;
}

SubListScan scan_sub_list(
    std::string_view network_folder,
    const std::function<bool(const OfferedSub& sub, const std::string& file)>& each) {
    SubListScan scan;
    const std::string folder = os::wwiv_prefix(network_folder);
    for (int i = 0; i <= kMoreSubLists; ++i) {
        const std::string name = i == 0 ? std::string(kSubListName) : "subs." + std::to_string(i);
        const std::string file = os::exact_file(folder + name);
        if (file.empty()) {
            if (i == 0)
                scan.status = SubListScan::Status::none;
            return scan;
        }
        if (i == 0)
            scan.file = file;
        bool more = true;
        const LinesRead read = read_lines(file, kSubListLineKept, [&](std::string_view line) {
            if (const std::optional<OfferedSub> sub = parse_sub_list_line(line))
                more = each(*sub, file);
            return more;
        });
        if (read.status != LinesRead::Status::ok) {
            scan.status = SubListScan::Status::unreadable;
            scan.file = file;
            scan.failure = read.failure;
            return scan;
        }
        if (!more)
            return scan;
    }
    return scan;
}

}  // namespace wwiv
