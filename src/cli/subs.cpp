#include "cli/subs.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "cli/bbs.h"
#include "cli/json_out.h"
#include "cli/output.h"
#include "cli/text.h"
#include "wwiv/traffic/post_route.h"  // count_subscribers
#include "wwiv/tree/subs_json.h"
#include "wwiv/tree/subscribers.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

constexpr std::size_t kStypeColumn = 8;  // a subtype's 7 characters and a blank
constexpr std::size_t kHostColumn = 20;  // "here, 65535 subscribers" mostly fits

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

int list_subs(const std::string& bbsdir, const std::string& net, bool as_json) {
    int failed = kExitNotDone;
    const std::optional<wwiv::Configuration> config = open_bbs(bbsdir, failed);
    if (!config)
        return failed;
    const NetworkChoice choice = choose_network(config->networks, net);
    if (choice.number < 0)
        return choice.exit_code;
    const wwiv::NetworkRecord& network = config->networks.records[choice.number];
    int exit_code = kExitDone;
    JsonList list;
    // Each sub as it is read, once the whole file is known to be right.
    const auto row = [&](const wwiv::Sub& sub, const wwiv::SubNet& entry) {
        const bool here = entry.hosted_here();
        std::optional<std::size_t> subscribers;
        if (here) {
            subscribers = wwiv::count_subscribers(network.directory, entry.stype, network.own_node);
            if (!subscribers) {
                complain("the subscribers of " + visible(entry.stype, style().utf8) + " (" +
                         printable(wwiv::subscriber_file_name(entry.stype)) + ") cannot be read");
                exit_code = kExitNotDone;
            }
        }
        if (as_json) {
            json row = {{"subtype", cp437_to_utf8(entry.stype)},
                        {"name", cp437_to_utf8(sub.name)},
                        {"host", here ? network.own_node : entry.host},
                        {"hosted_here", here}};
            if (subscribers)
                row["subscribers"] = *subscribers;
            list.add(row);
            return;
        }
        std::string host = here ? "here" : "@" + std::to_string(entry.host);
        if (subscribers)
            host += ", " + std::to_string(*subscribers) +
                    (*subscribers == 1 ? " subscriber" : " subscribers");
        say(padded(visible(entry.stype, style().utf8), kStypeColumn) + " " +
            padded(host, kHostColumn) + " " + visible(sub.name, style().utf8));
    };
    const wwiv::SubsLoad load = wwiv::read_checked_subs(
        config->bbs.data_directory(),
        {[&](const wwiv::SubNet& entry) { return entry.net_num == choice.number; },
         [&](wwiv::Sub& sub) {
             for (const wwiv::SubNet& entry : sub.nets)
                 row(sub, entry);
             return true;
         }});
    if (!load.ok()) {
        // Rows written only when the file was rewritten between the readings.
        if (list.started())
            list.finish();
        complain(printable(load.file) + ": " + visible(load.problem, style().utf8));
        return kExitNotDone;
    }
    if (as_json)
        list.finish();
    return exit_code;
}

}  // namespace cli
