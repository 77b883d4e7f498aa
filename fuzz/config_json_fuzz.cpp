// config.json as any text: a value or one line of error, never both, and a
// sysop name no longer than CONFIG.DAT holds.
#include <string_view>

#include "fuzz_support.h"
#include "wwiv/tree/config_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const wwiv::ConfigJsonResult result = wwiv::parse_config_json(text);
    fuzz::require(result.ok() == result.error.empty(), "a value and an error, or neither");
    if (!result.ok()) {
        fuzz::require(result.error.find('\n') == std::string::npos, "an error of several lines");
        return 0;
    }
    fuzz::require(result.value->sysop_name.size() <= wwiv::kSysopNameLength, "sysop name too long");
    fuzz::require(result.value->data_directory.find('\0') == std::string::npos &&
                      result.value->sysop_name.find('\0') == std::string::npos,
                  "a NUL taken into the data directory or sysop name");
    // The same text gives the same value.
    const wwiv::ConfigJsonResult again = wwiv::parse_config_json(text);
    fuzz::require(again.ok() && again.value->data_directory == result.value->data_directory &&
                      again.value->sysop_name == result.value->sysop_name,
                  "a second reading differs");
    return 0;
}
