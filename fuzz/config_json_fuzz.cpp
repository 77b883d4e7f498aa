// config.json as any text: a value or one line of error, never both; taken
// only when nlohmann's own parse takes it, within the limits, with the same
// data directory and sysop name (no longer than CONFIG.DAT holds); read from
// a file alike.
#include <string_view>

#include "fuzz_support.h"
#include "json_oracle.h"
#include "wwiv/tree/config_json.h"

namespace {

fuzz::ScratchRemover g_remover;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const wwiv::ConfigJsonResult result = wwiv::parse_config_json(text);
    fuzz::require(result.ok() == result.error.empty(), "a value and an error, or neither");
    fuzz::require(result.error.find('\n') == std::string::npos, "an error of several lines");
    const std::optional<nlohmann::json> judged = fuzz::require_judged_alike(text, result.error);

    // The same text from a file: the same value, or the same error.
    const wwiv::ConfigJsonResult again =
        wwiv::read_config_json(fuzz::scratch_file("config.json", text));
    fuzz::require(again.error == result.error, "read from a file, another error");
    if (!result.ok())
        return 0;
    fuzz::require(again.ok() && again.value->data_directory == result.value->data_directory &&
                      again.value->sysop_name == result.value->sysop_name,
                  "read from a file, another value");

    const nlohmann::json& config = (*judged)["config"];
    fuzz::require(wwiv::json_text::bytes(config["datadir"]) == result.value->data_directory,
                  "another data directory than the text's");
    const std::string sysop =
        config.contains("sysopname") ? wwiv::json_text::bytes(config["sysopname"]) : "";
    fuzz::require(result.value->sysop_name == sysop.substr(0, wwiv::kSysopNameLength),
                  "another sysop name than the text's");
    fuzz::require(result.value->data_directory.find('\0') == std::string::npos &&
                      result.value->sysop_name.find('\0') == std::string::npos,
                  "a NUL taken into the data directory or sysop name");
    return 0;
}
