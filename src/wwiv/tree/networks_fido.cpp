/*
 * Takes an FTN network's own address out of its networks.json entry; an absent one is no error,
 * but a value of the wrong kind is.
 */
#include "wwiv/tree/networks_fido.h"

#include <nlohmann/json.hpp>

#include "wwiv/tree/config_json.h"

namespace wwiv {

std::string read_fido_address(const nlohmann::json& entry, std::size_t index, NetworkTypeCode type,
                              std::string& out) {
    // Cleared before the first return, so an address from an earlier call cannot stay in out.
    out.clear();
    if (!type.is(NetworkType::ftn))
        return {};
    const std::string path = "networks[" + std::to_string(index) + "].fido";
    auto fido = entry.find("fido");
    if (fido == entry.end())
        return {};
    if (!fido->is_object())
        return path + " is " + json_text::kind(*fido) + ", not an object";
    auto address = fido->find("fido_address");
    if (address == fido->end())
        return {};
    if (!address->is_string())
        return path + ".fido_address is " + json_text::kind(*address) + ", not a string";
    out = json_text::bytes(*address);
    return {};
}

}  // namespace wwiv
