// The node list a packet may carry between its header and its text: with
// tosys 0, WWIV's network1 sends one copy of the text per route and gives
// each node of the list the same touser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wwiv/packets/packet.h"
#include "wwiv/tree/node_list.h"

namespace wwiv {

// list_length is 16 bits.
inline constexpr std::size_t kMaxListedNodes = 65535;

// The bytes WWIV writes after such a header: each node in 16 bits,
// little-endian, in the order given.
std::string encode_node_list(std::span<const std::uint16_t> nodes);

// The header for a packet to `count` listed nodes: tosys 0 and list_length
// the count, the rest as given (length still counts the text alone); nothing
// when the count does not fit.
std::optional<PacketHeader> listed_header(PacketHeader header, std::size_t count);

// Every node the node list knows with a route, ascending, this node and node
// 0 (which WWIV takes for this node too) left out: the nodes mail for every
// node's sysop can reach.
std::vector<std::uint16_t> routed_nodes(const NodeList& list, std::uint16_t own_node);

}  // namespace wwiv
