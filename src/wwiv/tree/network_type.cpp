#include "wwiv/tree/network_type.h"

#include <array>

namespace wwiv {

namespace {

struct TypeNames {
    NetworkType type;
    std::string_view name;
    std::string_view json;  // empty: WWIV has no spelling for it
};

// WWIV writes "fido" for ftn, and has no spelling for news: it saves a news
// network as "wwivnet".
constexpr std::array<TypeNames, 4> kTypes{{
    {NetworkType::wwivnet, "wwivnet", "wwivnet"},
    {NetworkType::ftn, "ftn", "fido"},
    {NetworkType::internet, "internet", "internet"},
    {NetworkType::news, "news", ""},
}};

}  // namespace

std::optional<NetworkType> NetworkTypeCode::known() const {
    for (const TypeNames& entry : kTypes) {
        if (static_cast<std::uint8_t>(entry.type) == code_)
            return entry.type;
    }
    return std::nullopt;
}

std::string_view network_type_name(NetworkType type) {
    for (const TypeNames& entry : kTypes) {
        if (entry.type == type)
            return entry.name;
    }
    return {};
}

std::string describe(NetworkTypeCode type) {
    if (std::optional<NetworkType> known = type.known())
        return std::string(network_type_name(*known));
    if (type.code() == NetworkTypeCode::kUnknown)
        return "unknown";
    return "type " + std::to_string(type.code());
}

std::optional<NetworkType> network_type_from_json(std::string_view spelling) {
    for (const TypeNames& entry : kTypes) {
        if (!entry.json.empty() && entry.json == spelling)
            return entry.type;
    }
    return std::nullopt;
}

}  // namespace wwiv
