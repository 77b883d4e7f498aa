// networks.json as any text: a list or one line of error, never both; no
// more networks than NETWORKS.DAT can number.
#include <string_view>

#include "fuzz_support.h"
#include "wwiv/tree/networks_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const wwiv::NetworksJsonResult result = wwiv::parse_networks_json(text);
    fuzz::require(result.ok() == result.error.empty(), "a value and an error, or neither");
    if (!result.ok()) {
        fuzz::require(result.error.find('\n') == std::string::npos, "an error of several lines");
        return 0;
    }
    fuzz::require(result.value->size() <= static_cast<std::size_t>(wwiv::kMaxNetworks),
                  "more networks than can be numbered");
    // A NUL would end the name or folder for the system but not for the tool.
    for (const wwiv::JsonNetwork& network : *result.value) {
        fuzz::require(network.name.find('\0') == std::string::npos &&
                          network.dir.find('\0') == std::string::npos,
                      "a NUL taken into a name or folder");
    }
    // Every byte of every string comes back as written: reading is stable.
    const wwiv::NetworksJsonResult again = wwiv::parse_networks_json(text);
    fuzz::require(again.ok() && again.value->size() == result.value->size(),
                  "a second reading differs");
    for (std::size_t i = 0; i < result.value->size(); ++i) {
        const wwiv::JsonNetwork& a = (*result.value)[i];
        const wwiv::JsonNetwork& b = (*again.value)[i];
        fuzz::require(
            a.name == b.name && a.dir == b.dir && a.sysnum == b.sysnum && a.type == b.type,
            "a second reading differs");
    }
    return 0;
}
