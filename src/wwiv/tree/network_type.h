// The type of a WWIV network: byte 0 of a NETWORKS.DAT record, "type" in
// networks.json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wwiv {

enum class NetworkType : std::uint8_t { wwivnet = 0, ftn = 1, internet = 2, news = 3 };

// A type as WWIV stored it, whether this tool knows it or not. NETWORKS.DAT can
// hold any byte, and one it does not know must not pass for the wwivnet that
// is 0.
class NetworkTypeCode {
  public:
    // WWIV's own value for a type it could not read; also what a networks.json
    // spelling this tool does not know becomes.
    static constexpr std::uint8_t kUnknown = 255;

    constexpr explicit NetworkTypeCode(std::uint8_t code) : code_(code) {}
    constexpr NetworkTypeCode(NetworkType type) : code_(static_cast<std::uint8_t>(type)) {}

    constexpr std::uint8_t code() const { return code_; }
    // The type, when the code is one this tool knows.
    std::optional<NetworkType> known() const;
    bool is(NetworkType type) const { return known() == type; }

    constexpr bool operator==(const NetworkTypeCode&) const = default;

  private:
    std::uint8_t code_;
};

// "wwivnet", "ftn", "internet" or "news".
std::string_view network_type_name(NetworkType type);

// The name of a known type, "unknown" for kUnknown, else "type <code>".
std::string describe(NetworkTypeCode type);

// A "type" as networks.json spells it ("wwivnet", "fido", "internet", exactly
// in that case); nullopt for any other text, which WWIV itself would quietly
// read as wwivnet.
std::optional<NetworkType> network_type_from_json(std::string_view spelling);

}  // namespace wwiv
