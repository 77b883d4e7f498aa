#include "wwiv/tree/config_json.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

namespace wwiv {

using nlohmann::json;

namespace {

ConfigJsonResult failure(std::string error) {
    return ConfigJsonResult{std::nullopt, std::move(error)};
}

ConfigJsonResult parse_document(std::string_view text) {
    json document;
    if (std::string error = json_text::parse(text, document); !error.empty())
        return failure(std::move(error));
    if (!document.is_object())
        return failure("the text is " + json_text::kind(document) + ", not an object");

    auto config = document.find("config");
    if (config == document.end())
        return failure("config is missing");
    if (!config->is_object())
        return failure("config is " + json_text::kind(*config) + ", not an object");

    auto datadir = config->find("datadir");
    if (datadir == config->end())
        return failure("config.datadir is missing");
    if (!datadir->is_string())
        return failure("config.datadir is " + json_text::kind(*datadir) + ", not a string");

    ConfigJson result;
    result.data_directory = json_text::bytes(*datadir);
    auto sysopname = config->find("sysopname");
    if (sysopname != config->end()) {
        if (!sysopname->is_string()) {
            return failure("config.sysopname is " + json_text::kind(*sysopname) + ", not a string");
        }
        result.sysop_name = json_text::bytes(*sysopname).substr(0, kSysopNameLength);
    }
    return ConfigJsonResult{std::move(result), {}};
}

}  // namespace

ConfigJsonResult parse_config_json(std::string_view text) {
    try {
        return parse_document(text);
    } catch (const std::exception& e) {
        // Only memory can run out here; the document's shape is checked
        // before every access.
        return failure(std::string("cannot be read: ") + e.what());
    }
}

}  // namespace wwiv
