#include "wwiv/traffic/addressee.h"

#include <array>
#include <optional>

namespace wwiv {

namespace {

// WWIV's network software delivers packets for these nodes on this system.
constexpr std::uint16_t kThisSystem = 0;

// "{name}" is the network's name, "{node}" the addressee's node.
struct ReachText {
    Reach why;
    std::string_view text;
};
constexpr std::array<ReachText, 5> kReachTexts{{
    {Reach::not_wwivnet, "{name} is not a WWIVnet network"},
    {Reach::unknown_node, "Node @{node} is not in {name}'s node list"},
    {Reach::no_route, "No route to @{node} in {name}'s node list"},
    {Reach::node_list_refused,
     "{name}'s node list is a link another account could have made, which root does not read"},
    {Reach::list_locked, "{name}'s node list stays locked by another program"},
}};

void fill_in(std::string& text, std::string_view field, std::string_view value) {
    if (const std::size_t at = text.find(field); at != std::string::npos)
        text.replace(at, field.size(), value);
}

}  // namespace

Reach check_addressee(const NetworkRecord& network, std::uint16_t node, const NodeList* nodes) {
    if (!network.type.is(NetworkType::wwivnet))
        return Reach::not_wwivnet;
    if (node == network.own_node || node == kThisSystem || nodes == nullptr)
        return Reach::reachable;
    if (nodes->locked())
        return Reach::list_locked;
    const NodeRecord* listed = nodes->find(node);
    if (listed == nullptr)
        return Reach::unknown_node;
    return listed->has_route() ? Reach::reachable : Reach::no_route;
}

Reach check_addressee(const NetworkRecord& network, std::uint16_t node) {
    if (!network.type.is(NetworkType::wwivnet))
        return Reach::not_wwivnet;
    const std::optional<NodeList> nodes = load_node_list(network.directory);
    const Reach reach = check_addressee(network, node, nodes ? &*nodes : nullptr);
    // Without a list every node counts as known: a list that is there but
    // refused must not count as none.
    if (!nodes && reach == Reach::reachable && node != network.own_node && node != kThisSystem &&
        node_list_refused(network.directory))
        return Reach::node_list_refused;
    return reach;
}

std::string reach_text(Reach why, std::string_view network_name, std::uint16_t node) {
    for (const ReachText& r : kReachTexts) {
        if (r.why != why)
            continue;
        std::string text(r.text);
        // The node first: a name cannot then be taken for a field.
        fill_in(text, "{node}", std::to_string(node));
        fill_in(text, "{name}", network_name);
        return text;
    }
    return {};
}

}  // namespace wwiv
