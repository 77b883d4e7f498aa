#include "wwiv/tree/subs_json.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "os/files.h"
#include "os/names.h"
#include "wwiv/tree/json_text.h"  // the strict reading every JSON file gets
#include "wwiv/tree/networks.h"   // kMaxNetworks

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

// Where a value is, spelled only for a message: "subs[3]" or
// "subs[3].nets[0]".
struct Where {
    std::size_t sub = 0;
    std::optional<std::size_t> net;

    std::string text() const {
        const std::string path = indexed("subs", sub);
        return net ? indexed(path + ".nets", *net) : path;
    }
    std::string member(std::string_view key) const { return text() + "." + std::string(key); }
};

// Reads the string member key of object into out; returns the empty string,
// or what is wrong.
std::string string_member(const json& object, const Where& where, const char* key,
                          std::string& out) {
    auto member = object.find(key);
    if (member == object.end())
        return where.member(key) + " is missing";
    if (!member->is_string())
        return where.member(key) + " is " + json_text::kind(*member) + ", not a string";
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
// A node number: WWIV 5 writes it unsigned, and a negative one would be
// taken for a node past 32767 that nobody meant.
constexpr IntegerField kHost{"host", 0, kMax16, true};
constexpr IntegerField kCategory{"category", kMin16, kMax16, false};

std::string integer_member(const json& object, const Where& where, const IntegerField& field,
                           std::int64_t& out) {
    const auto name = [&] { return where.member(field.key); };
    const auto range = [&] { return std::to_string(field.min) + ".." + std::to_string(field.max); };
    auto member = object.find(field.key);
    if (member == object.end()) {
        out = 0;
        return field.required ? name() + " is missing" : std::string();
    }
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(field.max))
            return name() + " is " + std::to_string(value) + ", not " + range();
        out = static_cast<std::int64_t>(value);
        return {};
    }
    if (member->is_number_integer()) {  // negative: unsigned ones were taken above
        const auto value = member->get<std::int64_t>();
        if (value < field.min)
            return name() + " is " + std::to_string(value) + ", not " + range();
        out = value;
        return {};
    }
    if (member->is_number_float())
        return name() + " is " + member->dump() + ", not a whole number";
    return name() + " is " + json_text::kind(*member) + ", not a number";
}

// A value of a 16-bit field kept as WWIV keeps it: its low 16 bits.
std::uint16_t low16(std::int64_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF);
}

std::string read_net(const json& entry, const Where& where, SubNet& net) {
    if (!entry.is_object())
        return where.text() + " is " + json_text::kind(entry) + ", not an object";
    if (std::string error = string_member(entry, where, "stype", net.stype); !error.empty())
        return error;
    std::int64_t flags = 0;
    std::int64_t net_num = 0;
    std::int64_t host = 0;
    std::int64_t category = 0;
    const std::pair<const IntegerField*, std::int64_t*> fields[] = {
        {&kFlags, &flags}, {&kNetNum, &net_num}, {&kHost, &host}, {&kCategory, &category}};
    for (const auto& [field, value] : fields) {
        if (std::string error = integer_member(entry, where, *field, *value); !error.empty())
            return error;
    }
    net.flags = static_cast<std::uint32_t>(static_cast<std::uint64_t>(flags) & 0xFFFFFFFF);
    net.net_num = static_cast<std::int16_t>(low16(net_num));
    net.host = low16(host);
    net.category = static_cast<std::int16_t>(low16(category));
    return {};
}

// A sub's own fields; its nets were read one by one as they came.
std::string read_sub(const json& entry, std::size_t index, Sub& sub) {
    const Where where{index, std::nullopt};
    if (!entry.is_object())
        return where.text() + " is " + json_text::kind(entry) + ", not an object";
    if (std::string error = string_member(entry, where, "name", sub.name); !error.empty())
        return error;
    if (std::string error = string_member(entry, where, "filename", sub.filename); !error.empty())
        return error;
    auto nets = entry.find("nets");
    if (nets != entry.end() && !nets->is_array())
        return where.member("nets") + " is " + json_text::kind(*nets) + ", not an array";
    return {};
}

// What of subs.json is read: each sub, and each entry of its nets, one at a
// time; the rest is only checked. Whatever the file's size, memory holds one
// sub and what the visitor keeps.
constexpr json_text::Member kNetMembers[] = {
    {"stype", &json_text::kScalar},    {"flags", &json_text::kScalar},
    {"net_num", &json_text::kScalar},  {"host", &json_text::kScalar},
    {"category", &json_text::kScalar},
};
constexpr json_text::Shape kNet{kNetMembers};
constexpr json_text::Shape kNets{{}, &kNet, true};
constexpr json_text::Member kSubMembers[] = {
    {"name", &json_text::kScalar}, {"filename", &json_text::kScalar}, {"nets", &kNets}};
constexpr json_text::Shape kSub{kSubMembers};
constexpr json_text::Shape kList{{}, &kSub, true};
constexpr json_text::Member kTopMembers[] = {{"subs", &kList}};
constexpr json_text::Shape kTop{kTopMembers};

// The subs as they come, checked as the whole list was checked: a sub's own
// fields first, then its nets in order. The first that is wrong is told once
// the whole text has been read, since a text that is not JSON is told first;
// after it nothing more is handed over.
class Subs {
  public:
    explicit Subs(const SubsVisitor& visitor) : visitor_(visitor) {}

    json_text::Element element() {
        return [this](const json_text::Shape& array, std::size_t index, json& value) {
            return &array == &kNets ? take_net(index, value) : take_sub(index, value);
        };
    }

    std::string finish(const json_text::Reading& reading, const json& document) {
        if (!reading.error.empty())
            return reading.error;
        if (reading.stopped)
            return {};
        if (!document.is_object())
            return "the text is " + json_text::kind(document) + ", not an object";
        auto list = document.find("subs");
        if (list == document.end())
            return "subs is missing";
        if (!list->is_array())
            return "subs is " + json_text::kind(*list) + ", not an array";
        return error_;
    }

  private:
    // An entry of the nets of the sub being read, which is subs[subs_].
    bool take_net(std::size_t index, const json& entry) {
        if (!error_.empty() || !net_error_.empty())
            return true;
        SubNet net;
        net_error_ = read_net(entry, {subs_, index}, net);
        if (net_error_.empty() && (!visitor_.keep_net || visitor_.keep_net(net)))
            nets_.push_back(std::move(net));
        return true;
    }

    bool take_sub(std::size_t index, const json& entry) {
        subs_ = index + 1;
        std::vector<SubNet> nets = std::exchange(nets_, {});
        const std::string net_error = std::exchange(net_error_, {});
        if (!error_.empty())
            return true;
        Sub sub;
        error_ = read_sub(entry, index, sub);
        // Named, so that the sysop finds it in WWIV's sub editor.
        if (error_.empty() && !net_error.empty())
            error_ = net_error + " (the sub \"" + sub.name + "\")";
        if (!error_.empty())
            return true;
        sub.nets = std::move(nets);
        return !visitor_.each || visitor_.each(sub);
    }

    const SubsVisitor& visitor_;
    std::size_t subs_ = 0;  // whole so far
    std::vector<SubNet> nets_;
    std::string net_error_;
    std::string error_;
};

// Only memory can run out here; the document's shape is checked before
// every access.
template <typename Read>
std::string guarded(const SubsVisitor& visitor, Read read) {
    try {
        Subs subs(visitor);
        json document;
        const json_text::Reading reading = read(document, subs.element());
        return subs.finish(reading, document);
    } catch (const std::exception& e) {
        return std::string("cannot be read: ") + e.what();
    }
}

constexpr std::int64_t kAnySize = std::numeric_limits<std::int64_t>::max();

// The file named, as exact_file finds it; found stays false without one.
// Something else under its name (a folder, a FIFO, a file that cannot be
// read) is found and unusable, never taken for no subs.
SubsLoad find_subs(std::string_view data_directory) {
    SubsLoad load;
    const std::string exact = os::wwiv_prefix(data_directory) + kSubsJsonName;
    load.file = os::exact_file(exact);
    load.found = !load.file.empty();
    if (const os::Status why = os::exact_file_status(exact);
        !load.found && !why && !os::is_missing(why.error())) {
        load.found = true;
        load.file = os::resolve_path(exact);
        load.problem = os::cannot_open_text(why.error());
    }
    return load;
}

std::string read_open_file(os::File& file, const SubsVisitor& visitor) {
    json_text::FileSource source(file);
    return read_subs_json(source, visitor);
}

}  // namespace

std::string read_subs_json(json_text::Source& source, const SubsVisitor& visitor) {
    return guarded(visitor, [&](json& document, const json_text::Element& each) {
        return json_text::read(source, kTop, document, each);
    });
}

std::string read_subs_json(std::string_view text, const SubsVisitor& visitor) {
    json_text::TextSource source(text);
    return read_subs_json(source, visitor);
}

SubsJsonResult parse_subs_json(std::string_view text) {
    std::vector<Sub> subs;
    std::string error = read_subs_json(text, {{}, [&](Sub& sub) {
                                                  subs.push_back(std::move(sub));
                                                  return true;
                                              }});
    if (!error.empty())
        return failure(std::move(error));
    return SubsJsonResult{std::move(subs), {}};
}

SubsLoad read_subs(std::string_view data_directory, const SubsVisitor& visitor) {
    SubsLoad load = find_subs(data_directory);
    if (!load.found || !load.ok())
        return load;
    json_text::OpenFile opened = json_text::open_file(load.file, kAnySize);
    load.problem = !opened.problem.empty() ? opened.problem : read_open_file(opened.file, visitor);
    return load;
}

SubsLoad read_checked_subs(std::string_view data_directory, const SubsVisitor& visitor) {
    SubsLoad load = find_subs(data_directory);
    if (!load.found || !load.ok())
        return load;
    json_text::OpenFile opened = json_text::open_file(load.file, kAnySize);
    load.problem = opened.problem;
    const SubsVisitor nothing_kept{[](const SubNet&) { return false; }, {}};
    if (load.problem.empty())
        load.problem = read_open_file(opened.file, nothing_kept);
    if (const os::Result<std::int64_t> back = opened.file.seek_to(0);
        load.problem.empty() && back.error)
        load.problem = os::cannot_read_text(back.error);
    if (load.problem.empty())
        load.problem = read_open_file(opened.file, visitor);
    return load;
}

SubsLoad load_subs(std::string_view data_directory) {
    std::vector<Sub> subs;
    SubsLoad load = read_subs(data_directory, {{}, [&](Sub& sub) {
                                                   subs.push_back(std::move(sub));
                                                   return true;
                                               }});
    if (load.ok())
        load.subs = std::move(subs);
    return load;
}

SubsLoad load_subs_carrying(std::string_view data_directory, std::string_view stype,
                            std::optional<int> stop_on_network) {
    // A network's first entry for the subtype is the one find_sub finds; a
    // second sub there is all find_subs needs to tell.
    constexpr unsigned char kKeptOnANetwork = 2;
    std::vector<unsigned char> found(static_cast<std::size_t>(kMaxNetworks), 0);
    std::vector<std::int16_t> in_this_sub;  // the networks the sub being read was kept on
    std::vector<Sub> subs;
    bool stop = false;
    const SubsVisitor visitor{
        [&](const SubNet& net) {
            if (net.net_num < 0 || net.net_num >= kMaxNetworks ||
                !os::same_ignoring_case(net.stype, stype))
                return false;
            unsigned char& kept = found[static_cast<std::size_t>(net.net_num)];
            if (kept == kKeptOnANetwork ||
                std::find(in_this_sub.begin(), in_this_sub.end(), net.net_num) != in_this_sub.end())
                return false;
            ++kept;
            in_this_sub.push_back(net.net_num);
            stop = stop || net.net_num == stop_on_network;
            return true;
        },
        [&](Sub& sub) {
            in_this_sub.clear();
            if (!sub.nets.empty())
                subs.push_back(std::move(sub));
            return !stop;
        }};
    SubsLoad load = read_subs(data_directory, visitor);
    if (load.ok())
        load.subs = std::move(subs);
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

std::vector<CarriedSub> find_subs(const std::vector<Sub>& subs, int network,
                                  std::string_view stype) {
    std::vector<CarriedSub> found;
    for (const Sub& sub : subs) {
        for (const SubNet& net : sub.nets) {
            if (net.net_num == network && os::same_ignoring_case(net.stype, stype)) {
                found.push_back({&sub, &net});
                break;
            }
        }
    }
    return found;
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
