// A network's sub list and an echo area's uplinks as any bytes: each line of
// the sub list read as WWIV's BBS reads it, checked against the C library's
// strtok and atol doing what WWIV's find_hostfor does; the file read line by
// line as the text cut into lines gives, for the sub list and the uplinks
// alike.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "wwiv/tree/echo_area.h"
#include "wwiv/tree/sub_list.h"

namespace {

// WWIV's reading of one line, with the C library's own calls.
std::optional<wwiv::OfferedSub> reference(std::string_view line) {
    std::string s(line);  // a C string: it ends at its first 0 byte
    if (s.empty() || !(static_cast<signed char>(s[0]) > ' '))
        return std::nullopt;
    char* save = nullptr;
    char* ss = ::strtok_r(s.data(), " \r\n\t", &save);
    if (ss == nullptr)
        return std::nullopt;
    wwiv::OfferedSub sub;
    sub.stype = ss;
    ss = ::strtok_r(nullptr, " \r\n\t", &save);
    if (ss == nullptr)
        return std::nullopt;
    const auto host = static_cast<short>(std::atol(ss));
    ss = ::strtok_r(nullptr, "\r\n", &save);
    if (ss == nullptr || host == 0)
        return std::nullopt;
    int blanks = 0;
    while (*ss == ' ' || *ss == '\t') {
        ++ss;
        ++blanks;
    }
    if (blanks < 4) {
        while (*ss != '\0' && *ss != ' ' && *ss != '\t')
            sub.flags.push_back(*ss++);
        while (*ss == ' ' || *ss == '\t')
            ++ss;
    }
    sub.host = static_cast<std::uint16_t>(host);
    sub.description = ss;
    return sub;
}

// The text cut into lines as the file is read: at each LF, the first `kept`
// bytes of a line, a CR at their end dropped.
std::vector<std::string> lines_of(std::string_view text, std::size_t kept) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, std::min(end, kept)));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (end != std::string_view::npos || !line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool same(const wwiv::OfferedSub& a, const wwiv::OfferedSub& b) {
    return a.stype == b.stype && a.host == b.host && a.flags == b.flags &&
           a.description == b.description;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchRemover remover;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string folder = (fuzz::scratch() / "net").string();
    static const bool made = [&] { return std::filesystem::create_directories(folder); }();
    (void)made;

    // Each line alone, as WWIV reads it.
    std::vector<wwiv::OfferedSub> expected;
    for (const std::string& line : lines_of(text, wwiv::kSubListLineKept)) {
        const std::optional<wwiv::OfferedSub> sub = wwiv::parse_sub_list_line(line);
        const std::optional<wwiv::OfferedSub> wwiv_read = reference(line);
        fuzz::require(sub.has_value() == wwiv_read.has_value(),
                      "a line taken for a sub that WWIV does not take, or not one it takes");
        if (!sub)
            continue;
        fuzz::require(same(*sub, *wwiv_read), "a sub read otherwise than WWIV reads it");
        fuzz::require(sub->host != 0 && !sub->stype.empty(), "a sub without its host or subtype");
        expected.push_back(*sub);
    }

    // The file, as the plan and vxnet subs --offered read it.
    fuzz::scratch_file("net/subs.lst", text);
    std::vector<wwiv::OfferedSub> scanned;
    const wwiv::SubListScan scan =
        wwiv::scan_sub_list(folder, [&](const wwiv::OfferedSub& sub, const std::string&) {
            scanned.push_back(sub);
            return true;
        });
    fuzz::require(scan.status == wwiv::SubListScan::Status::ok, "the sub list not read");
    fuzz::require(scanned.size() == expected.size(), "the file gave other subs than its lines");
    for (std::size_t i = 0; i < scanned.size(); ++i)
        fuzz::require(same(scanned[i], expected[i]), "the file gave other subs than its lines");

    // The same bytes as an echo area's uplinks.
    std::size_t uplinks = 0;
    for (const std::string& line : lines_of(text, 256))
        uplinks += wwiv::uplink_line(line) ? 1 : 0;
    fuzz::scratch_file("net/nAREA.net", text);
    const wwiv::AreaUplinks read = wwiv::read_area_uplinks(folder, "AREA");
    fuzz::require(read.status == wwiv::AreaUplinks::Status::ok, "the uplinks not read");
    fuzz::require(read.count == uplinks, "the file gave other uplinks than its lines");
    return 0;
}
