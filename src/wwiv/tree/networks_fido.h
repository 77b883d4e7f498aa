// What networks.json holds for an FTN network beyond the other kinds: its
// "fido" object, of which this tool reads the network's own address.
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "wwiv/tree/network_type.h"

namespace wwiv {

// Reads "fido"."fido_address" of networks[index] (entry) into out, as stored
// (parse_ftn_address checks it); left empty when either is absent, and for
// a network of another type, whose "fido" WWIV does not read either. Returns
// the empty string, or what is wrong.
std::string read_fido_address(const nlohmann::json& entry, std::size_t index, NetworkTypeCode type,
                              std::string& out);

}  // namespace wwiv
