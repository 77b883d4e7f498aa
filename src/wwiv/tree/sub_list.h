// A WWIVnet network's sub list, as WWIV's BBS reads it to find the host of a
// sub the sysop joins or leaves: <netdir>/subs.lst, then subs.1, subs.2 ...
// subs.255 for as long as the next one is there, each line "STYPE HOST FLAGS
// DESCRIPTION".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/files.h"

namespace wwiv {

inline constexpr const char* kSubListName = "subs.lst";
// subs.1 ... subs.255 follow it.
inline constexpr int kMoreSubLists = 255;

struct OfferedSub {
    std::string stype;  // as listed
    std::uint16_t host = 0;
    std::string flags;  // the word of flags as listed, empty when there is none
    std::string description;

    // R: the host files add and drop requests itself; without it WWIV's BBS
    // offers an e-mail to the host's sysop instead.
    bool takes_requests() const { return flags.find('R') != std::string::npos; }
};

// One line as WWIV reads it, up to a 0 byte: it starts with a printable
// character other than a blank; the subtype, then after blanks the host (its
// leading digits as atol reads them, kept in 16 bits), then after one blank, when fewer than four
// more follow, a word of flags (T no tag line, R automatic requests, G gated, N net-validated, A
// ANSI), then blanks and the description up to a CR. Nothing for a line that lists no sub: one
// starting otherwise, without a host, with a host of 0, or with nothing after the host.
std::optional<OfferedSub> parse_sub_list_line(std::string_view line);

struct SubListScan {
    enum class Status {
        ok,
        none,        // there is no subs.lst
        unreadable,  // `file` is there, but cannot be read to its end
    };
    Status status = Status::ok;
    std::string file;         // the one that could not be read; else subs.lst as found
    os::ReadFailure failure;  // unreadable: why
};

// Every sub listed in the network's folder (as WWIV stores it), in order,
// handed to `each` with the file it is in until `each` returns false; each
// line's first kSubListLineKept bytes are read, whatever the files' size.
inline constexpr std::size_t kSubListLineKept = 255;
SubListScan scan_sub_list(
    std::string_view network_folder,
    const std::function<bool(const OfferedSub& sub, const std::string& file)>& each);

}  // namespace wwiv
