// Whether a message this tool writes can reach its addressee. The packets are
// WWIVnet packets addressed by node number: WWIV's network software routes
// them on a WWIVnet network only, and sends one to a node that its node list
// gives no way to into dead.net, where it is lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wwiv/tree/networks.h"
#include "wwiv/tree/node_list.h"

namespace wwiv {

enum class Reach {
    reachable,
    not_wwivnet,   // an FTN, internet or news network, or a type this tool does not know
    unknown_node,  // the node list does not name the node
    no_route,      // it names the node, but WWIV found no route to it
    // Run as root, the node list is a link another account could have made:
    // not read, so nothing is known of the node.
    node_list_refused,
    list_locked,  // another program held the node list locked too long to read it
};

// The check alone. nodes is the network's node list, or nullptr when it has
// none, and then every node counts as known. The own node is always
// reachable, and so is node 0, which WWIV too takes for this system.
Reach check_addressee(const NetworkRecord& network, std::uint16_t node, const NodeList* nodes);

// The same with the node list read from the network's folder at the time of
// the call, so that one compiled since start-up counts.
Reach check_addressee(const NetworkRecord& network, std::uint16_t node);

// Why a message cannot reach the node, as a sentence without its full stop:
// "TESTNET is not a WWIVnet network", "Node @99 is not in TESTNET's node
// list", "No route to @9 in TESTNET's node list"; empty when it can.
std::string reach_text(Reach why, std::string_view network_name, std::uint16_t node);

}  // namespace wwiv
