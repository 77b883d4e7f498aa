// networks.json as any text: a list or one line of error, never both; taken
// only when nlohmann's own parse takes it, within the limits, with the
// text's networks field for field, no more than NETWORKS.DAT can number;
// read from a file alike.
#include <algorithm>
#include <string_view>

#include "fuzz_support.h"
#include "json_oracle.h"
#include "wwiv/tree/networks_json.h"

namespace {

fuzz::ScratchRemover g_remover;

bool same_networks(const std::vector<wwiv::JsonNetwork>& a,
                   const std::vector<wwiv::JsonNetwork>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.name == y.name && x.dir == y.dir && x.sysnum == y.sysnum && x.type == y.type &&
               x.fido_address == y.fido_address;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const wwiv::NetworksJsonResult result = wwiv::parse_networks_json(text);
    fuzz::require(result.ok() == result.error.empty(), "a value and an error, or neither");
    fuzz::require(result.error.find('\n') == std::string::npos, "an error of several lines");
    const std::optional<nlohmann::json> judged = fuzz::require_judged_alike(text, result.error);

    // The same text from a file: the same list, or the same error.
    const wwiv::NetworksJsonResult again =
        wwiv::read_networks_json(fuzz::scratch_file("networks.json", text));
    fuzz::require(again.error == result.error, "read from a file, another error");
    if (!result.ok())
        return 0;
    fuzz::require(again.ok() && same_networks(*again.value, *result.value),
                  "read from a file, another list");

    const nlohmann::json& list = (*judged)["networks"];
    fuzz::require(
        result.value->size() == std::min(list.size(), static_cast<std::size_t>(wwiv::kMaxNetworks)),
        "not the text's networks, to the most that can be numbered");
    for (std::size_t i = 0; i < result.value->size(); ++i) {
        const wwiv::JsonNetwork& network = (*result.value)[i];
        const nlohmann::json& entry = list[i];
        // A NUL would end the name or folder for the system but not for the tool.
        fuzz::require(network.name.find('\0') == std::string::npos &&
                          network.dir.find('\0') == std::string::npos,
                      "a NUL taken into a name or folder");
        fuzz::require(wwiv::json_text::bytes(entry["name"]) == network.name &&
                          wwiv::json_text::bytes(entry["dir"]) == network.dir &&
                          entry["sysnum"].get<std::uint64_t>() == network.sysnum,
                      "a network read otherwise than the text has it");
    }
    return 0;
}
