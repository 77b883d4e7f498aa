/*
 * Picks the nodes that one packet can be sent to and writes them in the form a listed packet
 * carries.
 */
#include "wwiv/packets/packet_nodes.h"

#include <algorithm>

namespace wwiv {

std::string encode_node_list(std::span<const std::uint16_t> nodes) {
    std::string bytes;
    bytes.reserve(2 * nodes.size());
    // Low byte first: node 258 (0x0102) becomes the bytes 02 01.
    for (std::uint16_t node : nodes) {
        bytes += static_cast<char>(node & 0xFF);
        bytes += static_cast<char>(node >> 8);
    }
    return bytes;
}

std::optional<PacketHeader> listed_header(PacketHeader header, std::size_t count) {
    // Tested before the cast below, which would turn 65536 into a list_length of 0.
    if (count > kMaxListedNodes)
        return std::nullopt;
    header.to_node = 0;
    header.list_length = static_cast<std::uint16_t>(count);
    return header;
}

std::vector<std::uint16_t> routed_nodes(const NodeList& list, std::uint16_t own_node) {
    std::vector<std::uint16_t> nodes;
    for (const NodeRecord& node : list.records()) {
        if (node.has_route() && node.sysnum != own_node && node.sysnum != 0)
            nodes.push_back(node.sysnum);
    }
    // The list holds each node once already.
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

}  // namespace wwiv
