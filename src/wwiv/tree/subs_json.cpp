#include "wwiv/tree/subs_json.h"

#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "os/files.h"
#include "os/names.h"
#include "wwiv/tree/config.h"
#include "wwiv/tree/config_json.h"  // read_json_file
#include "wwiv/tree/json_text.h"    // the strict reading every JSON file gets

namespace wwiv {

using nlohmann::json;

namespace {

// The ranges WWIV's fields take: 16 bits written signed, or read back from a
// file that held them unsigned; 32 bits likewise.
constexpr std::int64_t kMin16 = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kMax16 = std::numeric_limits<std::uint16_t>::max();
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

SubsJsonResult failure(std::string error) {
    return SubsJsonResult{std::nullopt, std::move(error)};
}

std::string indexed(std::string_view path, std::size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

std::string member_path(std::string_view path, std::string_view key) {
    return std::string(path) + "." + std::string(key);
}

// Reads the string member key of object into out; returns the empty string,
// or what is wrong.
std::string string_member(const json& object, std::string_view path, const char* key,
                          std::string& out) {
    auto member = object.find(key);
    if (member == object.end())
        return member_path(path, key) + " is missing";
    if (!member->is_string())
        return member_path(path, key) + " is " + json_text::kind(*member) + ", not a string";
    out = json_text::bytes(*member);
    return {};
}

struct IntegerField {
    const char* key;
    std::int64_t min;
    std::int64_t max;
    bool required;  // else 0 when absent
};

constexpr IntegerField kFlags{"flags", kMin32, kMax32, false};
constexpr IntegerField kNetNum{"net_num", kMin16, kMax16, true};
constexpr IntegerField kHost{"host", kMin16, kMax16, true};
constexpr IntegerField kCategory{"category", kMin16, kMax16, false};

std::string integer_member(const json& object, std::string_view path, const IntegerField& field,
                           std::int64_t& out) {
    const std::string name = member_path(path, field.key);
    auto member = object.find(field.key);
    if (member == object.end()) {
        out = 0;
        return field.required ? name + " is missing" : std::string();
    }
    const std::string range = std::to_string(field.min) + ".." + std::to_string(field.max);
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(field.max))
            return name + " is " + std::to_string(value) + ", not " + range;
        out = static_cast<std::int64_t>(value);
        return {};
    }
    if (member->is_number_integer()) {  // negative: unsigned ones were taken above
        const auto value = member->get<std::int64_t>();
        if (value < field.min)
            return name + " is " + std::to_string(value) + ", not " + range;
        out = value;
        return {};
    }
    if (member->is_number_float())
        return name + " is " + member->dump() + ", not a whole number";
    return name + " is " + json_text::kind(*member) + ", not a number";
}

// A value of a 16-bit field kept as WWIV keeps it: its low 16 bits.
std::uint16_t low16(std::int64_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF);
}

std::string read_net(const json& entry, const std::string& path, SubNet& net) {
    if (!entry.is_object())
        return path + " is " + json_text::kind(entry) + ", not an object";
    if (std::string error = string_member(entry, path, "stype", net.stype); !error.empty())
        return error;
    std::int64_t flags = 0;
    std::int64_t net_num = 0;
    std::int64_t host = 0;
    std::int64_t category = 0;
    const std::pair<const IntegerField*, std::int64_t*> fields[] = {
        {&kFlags, &flags}, {&kNetNum, &net_num}, {&kHost, &host}, {&kCategory, &category}};
    for (const auto& [field, value] : fields) {
        if (std::string error = integer_member(entry, path, *field, *value); !error.empty())
            return error;
    }
    net.flags = static_cast<std::uint32_t>(static_cast<std::uint64_t>(flags) & 0xFFFFFFFF);
    net.net_num = static_cast<std::int16_t>(low16(net_num));
    net.host = low16(host);
    net.category = static_cast<std::int16_t>(low16(category));
    return {};
}

std::string read_sub(const json& entry, std::size_t index, Sub& sub) {
    const std::string path = indexed("subs", index);
    if (!entry.is_object())
        return path + " is " + json_text::kind(entry) + ", not an object";
    if (std::string error = string_member(entry, path, "name", sub.name); !error.empty())
        return error;
    if (std::string error = string_member(entry, path, "filename", sub.filename); !error.empty())
        return error;
    auto nets = entry.find("nets");
    if (nets == entry.end())
        return {};
    if (!nets->is_array())
        return member_path(path, "nets") + " is " + json_text::kind(*nets) + ", not an array";
    sub.nets.reserve(nets->size());
    for (std::size_t i = 0; i < nets->size(); ++i) {
        SubNet net;
        if (std::string error = read_net((*nets)[i], indexed(path + ".nets", i), net);
            !error.empty())
            return error;
        sub.nets.push_back(std::move(net));
    }
    return {};
}

SubsJsonResult parse_document(std::string_view text) {
    json document;
    if (std::string error = json_text::parse(text, document); !error.empty())
        return failure(std::move(error));
    if (!document.is_object())
        return failure("the text is " + json_text::kind(document) + ", not an object");

    auto list = document.find("subs");
    if (list == document.end())
        return failure("subs is missing");
    if (!list->is_array())
        return failure("subs is " + json_text::kind(*list) + ", not an array");

    std::vector<Sub> subs;
    subs.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        Sub sub;
        if (std::string error = read_sub((*list)[i], i, sub); !error.empty())
            return failure(std::move(error));
        subs.push_back(std::move(sub));
    }
    return SubsJsonResult{std::move(subs), {}};
}

}  // namespace

SubsJsonResult parse_subs_json(std::string_view text) {
    try {
        return parse_document(text);
    } catch (const std::exception& e) {
        // Only memory can run out here; the document's shape is checked
        // before every access.
        return failure(std::string("cannot be read: ") + e.what());
    }
}

SubsLoad load_subs(std::string_view data_directory) {
    SubsLoad load;
    load.file = os::exact_file(os::wwiv_prefix(data_directory) + kSubsJsonName);
    if (load.file.empty())
        return load;
    load.found = true;
    const std::string text = read_json_file(load.file, load.problem);
    if (!load.problem.empty())
        return load;
    SubsJsonResult parsed = parse_subs_json(text);
    if (!parsed.ok()) {
        load.problem = std::move(parsed.error);
        return load;
    }
    load.subs = std::move(*parsed.value);
    return load;
}

std::vector<CarriedSub> subs_on_network(const std::vector<Sub>& subs, int network) {
    std::vector<CarriedSub> carried;
    for (const Sub& sub : subs) {
        for (const SubNet& net : sub.nets) {
            if (net.net_num == network)
                carried.push_back({&sub, &net});
        }
    }
    return carried;
}

std::optional<CarriedSub> find_sub(const std::vector<Sub>& subs, int network,
                                   std::string_view stype) {
    for (const Sub& sub : subs) {
        for (const SubNet& net : sub.nets) {
            if (net.net_num == network && os::same_ignoring_case(net.stype, stype))
                return CarriedSub{&sub, &net};
        }
    }
    return std::nullopt;
}

bool valid_subtype(std::string_view stype, SubtypeKind kind) {
    if (stype.empty() || stype.size() > kMaxSubtypeLength)
        return false;
    for (char c : stype) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!digit && (kind == SubtypeKind::numeric || !letter))
            return false;
    }
    return true;
}

}  // namespace wwiv
