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

// What of config.json is read; the rest is only checked.
constexpr json_text::Member kConfigMembers[] = {{"datadir", &json_text::kScalar},
                                                {"sysopname", &json_text::kScalar}};
constexpr json_text::Shape kConfig{kConfigMembers};
constexpr json_text::Member kTopMembers[] = {{"config", &kConfig}};
constexpr json_text::Shape kTop{kTopMembers};

ConfigJsonResult take_document(const json_text::Reading& reading, const json& document) {
    if (!reading.error.empty())
        return failure(reading.error);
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

// Only memory can run out here; the document's shape is checked before
// every access.
template <typename Read>
ConfigJsonResult guarded(Read read) {
    try {
        json document;
        const json_text::Reading reading = read(document);
        return take_document(reading, document);
    } catch (const std::exception& e) {
        return failure(std::string("cannot be read: ") + e.what());
    }
}

}  // namespace

ConfigJsonResult parse_config_json(std::string_view text) {
    return guarded([&](json& document) {
        json_text::TextSource source(text);
        return json_text::read(source, kTop, document);
    });
}

ConfigJsonResult read_config_json(const std::string& path) {
    return guarded([&](json& document) {
        return json_text::read_file(path, json_text::kMaxConfigFileBytes, kTop, document);
    });
}

}  // namespace wwiv
