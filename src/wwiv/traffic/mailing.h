// Mail to many: every active user of this BBS (one e-mail each, all in one
// packet file), and the reasons nothing can go out; and one message's
// packets for several nodes (a post's route).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wwiv/packets/message.h"
#include "wwiv/packets/packet.h"
#include "wwiv/tree/user_list.h"

namespace wwiv {

struct ActiveUsers {
    UserListScan scan;
    std::vector<std::uint16_t> numbers;  // ascending, as user.lst holds them
};

// One pass over user.lst in the data directory (for_each_active_user).
ActiveUsers active_users(std::string_view data_directory);

// Why mail to every user cannot go out, as a sentence without its full stop
// ("data/user.lst is missing", "... holds no active user"); empty when it can.
std::string no_users_text(const ActiveUsers& users, std::string_view data_directory);

// Why mail to every node's sysop cannot go out: the network has no node
// list, or it gives no node but this one a route ("TESTNET has no node list
// (bbsdata.net)"); empty when it can.
std::string no_nodes_text(bool has_list, std::size_t routed, std::string_view network_name);

// One packet per user, each packet's header for that user and its pieces
// those of `packet` (which must outlive them): the text is held once.
std::vector<OutgoingPacket> packets_to_users(const ComposedPacket& packet,
                                             std::span<const std::uint16_t> users);

// The same per node: each header's to_node one of `nodes`, in their order.
std::vector<OutgoingPacket> packets_to_nodes(const ComposedPacket& packet,
                                             std::span<const std::uint16_t> nodes);

}  // namespace wwiv
