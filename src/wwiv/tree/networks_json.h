// networks.json in WWIV's data directory, which WWIV 5 reads in preference to
// NETWORKS.DAT; its order gives the network numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wwiv/tree/network_type.h"
#include "wwiv/tree/networks.h"

namespace wwiv {

struct JsonNetwork {
    NetworkTypeCode type{NetworkTypeCode::kUnknown};
    std::string name;  // as stored, any length
    std::string dir;   // as stored: absolute or relative, any separators
    std::uint16_t sysnum = 0;
    std::string fido_address = {};  // an FTN network's "fido"."fido_address", as stored
};

// The networks in file order, or one line saying what is wrong (the caller
// names the file).
struct NetworksJsonResult {
    std::optional<std::vector<JsonNetwork>> value;
    std::string error;
    bool ok() const { return value.has_value(); }
};

// The text of networks.json: an object whose "networks" is an array of
// objects, each with the string "type" (WWIV's spelling; any other gives
// NetworkTypeCode::kUnknown), the strings "name" and "dir" and the number
// "sysnum" (0..65535). Other keys ("settings", "fido", "uuid", ...) are left
// alone. NETWORKS.DAT's table is held to kMaxNetworks, and so is this list, so a
// network has the same number whichever file it came from: past it the entries are dropped
// unexamined, as the NETWORKS.DAT loader drops records past its limit.
NetworksJsonResult parse_networks_json(std::string_view text);

// networks.json at path (found as os::open_file finds it), read as
// parse_networks_json reads its text; a file that cannot be opened or read,
// or is larger than WWIV's are, gives the error that says so. root_alone,
// when given, is set to whether the file read is root's alone
// (os::File::root_alone).
NetworksJsonResult read_networks_json(const std::string& path, bool* root_alone = nullptr);

}  // namespace wwiv
