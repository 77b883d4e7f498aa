/*
 * Gathers the recipients of a mailing, words the reasons there are none, and makes one packet per
 * recipient from a single composed message. The two packet functions differ only in the header
 * field they hand to packets_for_each. An empty list of numbers gives no packets and no error, so
 * the reasons have to be asked for separately.
 */
#include "wwiv/traffic/mailing.h"

#include "os/files.h"

namespace wwiv {

ActiveUsers active_users(std::string_view data_directory) {
    ActiveUsers users;
    users.scan = for_each_active_user(
        data_directory,
        [&users](std::uint16_t number, const UserRecord&) { users.numbers.push_back(number); });
    return users;
}

// The scan's own problem comes first: a list that could not be read may also have left no numbers,
// and "no active user" would then mislead.
std::string no_users_text(const ActiveUsers& users, std::string_view data_directory) {
    if (std::string problem = user_list_problem(users.scan, data_directory); !problem.empty())
        return problem;
    if (users.numbers.empty())
        return (users.scan.file.empty() ? os::wwiv_prefix(data_directory) + kUserListName
                                        : users.scan.file) +
               " holds no active user";
    return {};
}

std::string no_nodes_text(bool has_list, std::size_t routed, std::string_view network_name) {
    const std::string name(network_name);
    // Asked before the count, since without a list routed says nothing about the nodes.
    if (!has_list)
        return name + " has no node list (bbsdata.net)";
    if (routed == 0)
        return name + "'s node list gives no other node a route";
    return {};
}

namespace {

// One packet per number, each header's `field` set to it; the pieces are
// those of `packet`, so the text is held once.
std::vector<OutgoingPacket> packets_for_each(const ComposedPacket& packet,
                                             std::span<const std::uint16_t> numbers,
                                             std::uint16_t PacketHeader::*field) {
    const auto pieces = packet.pieces();
    std::vector<OutgoingPacket> packets;
    packets.reserve(numbers.size());
    for (std::uint16_t number : numbers) {
        // A fresh copy each time, so the other fields stay as composed and packet itself is
        // unchanged.
        PacketHeader header = packet.header;
        header.*field = number;
        packets.push_back({header, {pieces.begin(), pieces.end()}});
    }
    return packets;
}

}  // namespace

std::vector<OutgoingPacket> packets_to_users(const ComposedPacket& packet,
                                             std::span<const std::uint16_t> users) {
    return packets_for_each(packet, users, &PacketHeader::to_user);
}

std::vector<OutgoingPacket> packets_to_nodes(const ComposedPacket& packet,
                                             std::span<const std::uint16_t> nodes) {
    return packets_for_each(packet, nodes, &PacketHeader::to_node);
}

}  // namespace wwiv
