/*
 * Turns networks.json into a list of JsonNetwork, or one line saying what is wrong. Both public
 * functions hand guarded a small reader, one over text in memory and one over a file, and guarded
 * gives it a callback that passes each element of "networks" to Entries as it ends. An entry's
 * members are checked in a fixed order, up to the first fault. Once the reading is over, its own
 * error is told first, then a wrong document shape, then the first bad entry.
 */
#include "wwiv/tree/networks_json.h"

#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "wwiv/tree/config_json.h"
#include "wwiv/tree/json_text.h"
#include "wwiv/tree/networks_fido.h"

namespace wwiv {

using nlohmann::json;

namespace {

constexpr std::int64_t kMaxSysnum = std::numeric_limits<std::uint16_t>::max();

NetworksJsonResult failure(std::string error) {
    return NetworksJsonResult{std::nullopt, std::move(error)};
}

std::string field_name(std::size_t index, std::string_view key) {
    return "networks[" + std::to_string(index) + "]." + std::string(key);
}

// Reads the string member key of entry into out; returns the empty string, or
// what is wrong.
std::string string_member(const json& entry, std::size_t index, const char* key, std::string& out) {
    auto member = entry.find(key);
    if (member == entry.end())
        return field_name(index, key) + " is missing";
    if (!member->is_string())
        return field_name(index, key) + " is " + json_text::kind(*member) + ", not a string";
    out = json_text::bytes(*member);
    return {};
}

std::string sysnum_member(const json& entry, std::size_t index, std::uint16_t& out) {
    const char* key = "sysnum";
    auto member = entry.find(key);
    if (member == entry.end())
        return field_name(index, key) + " is missing";
    // A whole number without a minus sign counts as unsigned: 65535 is taken here, 65536 is
    // refused with its value, and -1 goes on to the next test.
    if (member->is_number_unsigned()) {
        auto value = member->get<std::uint64_t>();
        // Compared at 64 bits before narrowing: cast first, 65537 would pass as 1.
        if (value > static_cast<std::uint64_t>(kMaxSysnum)) {
            return field_name(index, key) + " is " + std::to_string(value) + ", not 0.." +
                   std::to_string(kMaxSysnum);
        }
        out = static_cast<std::uint16_t>(value);
        return {};
    }
    if (member->is_number_integer()) {  // negative: unsigned ones were taken above
        return field_name(index, key) + " is " + std::to_string(member->get<std::int64_t>()) +
               ", not 0.." + std::to_string(kMaxSysnum);
    }
    // A float is refused even when its value is whole, such as 1.0.
    if (member->is_number_float())
        return field_name(index, key) + " is " + member->dump() + ", not a whole number";
    return field_name(index, key) + " is " + json_text::kind(*member) + ", not a number";
}

std::string read_entry(const json& entry, std::size_t index, JsonNetwork& network) {
    if (!entry.is_object())
        return "networks[" + std::to_string(index) + "] is " + json_text::kind(entry) +
               ", not an object";
    std::string type;
    if (std::string error = string_member(entry, index, "type", type); !error.empty())
        return error;
    // An unlisted spelling is no error: "ftn" gives kUnknown, since the table's JSON spelling is
    // "fido", and the entry keeps its place so that later networks keep their numbers.
    std::optional<NetworkType> known = network_type_from_json(type);
    network.type = known ? NetworkTypeCode(*known) : NetworkTypeCode(NetworkTypeCode::kUnknown);
    if (std::string error = string_member(entry, index, "name", network.name); !error.empty())
        return error;
    if (std::string error = string_member(entry, index, "dir", network.dir); !error.empty())
        return error;
    if (std::string error = sysnum_member(entry, index, network.sysnum); !error.empty())
        return error;
    // Needs network.type set above: for a type other than ftn the address is left empty.
    return read_fido_address(entry, index, network.type, network.fido_address);
}

// What of networks.json is read: each network's entry, one at a time; the
// rest is only checked.
constexpr json_text::Member kFidoMembers[] = {{"fido_address", &json_text::kScalar}};
constexpr json_text::Shape kFido{kFidoMembers};
constexpr json_text::Member kEntryMembers[] = {{"type", &json_text::kScalar},
                                               {"name", &json_text::kScalar},
                                               {"dir", &json_text::kScalar},
                                               {"sysnum", &json_text::kScalar},
                                               {"fido", &kFido}};
constexpr json_text::Shape kEntry{kEntryMembers};
// The empty braces are the members, which an array has none of; true is one_at_a_time, so entries
// go to the callback and do not pile up in the document.
constexpr json_text::Shape kList{{}, &kEntry, true};
constexpr json_text::Member kTopMembers[] = {{"networks", &kList}};
constexpr json_text::Shape kTop{kTopMembers};

// The entries as they come; the first that cannot be used is told once the
// whole text has been read, since a text that is not JSON is told first.
struct Entries {
    std::vector<JsonNetwork> networks;
    std::string error;

    bool take(std::size_t index, const json& entry) {
        // True means read on, so that bad JSON after a bad entry is still found. Index 654 is the
        // last one examined, as kMaxNetworks is 655.
        if (!error.empty() || index >= static_cast<std::size_t>(kMaxNetworks))
            return true;
        JsonNetwork network;
        error = read_entry(entry, index, network);
        // Until the first error every examined entry is pushed, so a network's position in the
        // list is its index in the file.
        if (error.empty())
            networks.push_back(std::move(network));
        return true;
    }
};

template <typename Read>
NetworksJsonResult guarded(Read read) {
    try {
        Entries entries;
        json document;
        const json_text::Reading reading =
            read(document, [&](const json_text::Shape&, std::size_t index, json& entry) {
                return entries.take(index, entry);
            });
        if (!reading.error.empty())
            return failure(reading.error);
        if (!document.is_object())
            return failure("the text is " + json_text::kind(document) + ", not an object");
        // The list is kept empty even when the file has entries, so only its presence and kind are
        // tested here; an empty "networks" gives an empty list, not an error.
        auto list = document.find("networks");
        if (list == document.end())
            return failure("networks is missing");
        if (!list->is_array())
            return failure("networks is " + json_text::kind(*list) + ", not an array");
        if (!entries.error.empty())
            return failure(std::move(entries.error));
        return NetworksJsonResult{std::move(entries.networks), {}};
    } catch (const std::exception& e) {
        // Only memory can run out here; the document's shape is checked
        // before every access.
        return failure(std::string("cannot be read: ") + e.what());
    }
}

}  // namespace

NetworksJsonResult parse_networks_json(std::string_view text) {
    return guarded([&](json& document, const json_text::Element& each) {
        json_text::TextSource source(text);
        return json_text::read(source, kTop, document, each);
    });
}

NetworksJsonResult read_networks_json(const std::string& path, bool* root_alone) {
    return guarded([&](json& document, const json_text::Element& each) {
        json_text::Reading reading =
            json_text::read_file(path, json_text::kMaxConfigFileBytes, kTop, document, each);
        // Set only when the reading itself succeeded, otherwise the caller's value stands; a fault
        // in an entry is told later, by guarded, and does not prevent it.
        if (root_alone != nullptr && reading.error.empty())
            *root_alone = reading.root_alone;
        return reading;
    });
}

}  // namespace wwiv
