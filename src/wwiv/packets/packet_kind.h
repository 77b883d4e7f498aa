// The kinds of packet this tool writes, in one table: for each, its main
// type, how its text is made from plain values, its limits, how it is
// described, and who it is addressed to. The traffic plan (wwiv/traffic/plan.h),
// and through it vortelix's forms and vxnet's commands, and vxnet dump all
// go through it; a new kind of traffic is a new row (docs/architecture.md,
// "How to add a kind of traffic").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wwiv/packets/message.h"

namespace wwiv {

enum class Kind {
    email,
    ssm,
    post,           // to a sub, through its host
    email_by_name,  // to a user named, on a node
    netmail,        // to a FidoNet address, through WWIV's FTN gateway node
    all_users,      // one e-mail to each active user of this BBS
    all_sysops,     // one e-mail to user 1 of every routed node, as one listed packet
    sub_add,        // a request to a sub's host to add this node to its subscribers
    sub_drop,       // the same to drop it
    echomail,       // a post to an FTN echo area, through WWIV's FTN gateway node
};
// Every kind has its row, in this order (checked where the table is).
inline constexpr std::size_t kKindCount = 10;

// How a kind's text comes: a message (title, sender and date lines ahead of
// a text from a file or the editor, cut at the limit with a notice), a
// line typed whole (refused past the limit, never cut), or none of the
// sysop's (the packet is made from the request alone).
enum class TextForm { message, line, none };

// Who a kind's packets go to, as the sysop names them; the plan
// (wwiv/traffic/plan.h) has one way of finding and checking each.
enum class Addressing {
    user_number,   // "#1 @5": a user and a node
    user_name,     // "SYSOP @5": a user named, on a node
    ftn_address,   // "Bob (21:1/100)": through the FTN gateway node
    sub_and_host,  // a sub, through its host and to its subscribers
    every_user,    // each active user of user.lst
    every_node,    // the sysop of every routed node of the node list
    sub_request,   // a sub's host, found as WWIV's BBS finds it
    ftn_area,      // an FTN echo area: its uplinks, through the FTN gateway node
};

struct PacketKind {
    Kind kind;
    // A dump shows its text field by field as WWIV reads its main type
    // (wwiv/packets/packet_text.h).
    std::uint16_t main_type;
    Addressing addressing;
    // How the lines after a send call it: "e-mail", "SSM".
    const char* noun;
    // A queue's line quotes a line kind's text.
    TextForm text_form;
    // The characters of its title (0: it has none), and the header's length
    // at most: the bytes of a message's lines and text, a line's characters.
    std::size_t title_limit;
    std::uint32_t length_limit;
    // Its packet, made from the values it needs.
    ComposedPacket (*compose)(const MessageValues& values);
    // Where it goes, for the sysop: "to #1 @5", "to TESTSUB"; and the word
    // before the network's name in a notice ("on TESTNET", "to 37 users of
    // TESTNET").
    std::string (*destination)(const MessageValues& values);
    const char* network_word;

    // How the status line says it went: "Sent to #1 @5", "Posted to TESTSUB".
    const char* done = "Sent";
    // Where one of its packets goes when that is more than its destination
    // says ("to TESTSUB @2": a post's packets go to several nodes); nullptr:
    // the destination.
    std::string (*packet_destination)(const MessageValues& values) = nullptr;
    // The sentence refusing an empty title ("A post needs a title": WWIV's
    // reader would take the sender line for a post's title); nullptr: an
    // e-mail's default title stands in.
    const char* title_needed = nullptr;
    // WWIV files it in the addressee's mailbox, and discards it for a user
    // of this node that user.lst marks deleted or does not hold.
    bool to_mailbox = false;
    // vxnet ends its lines with the status line's sentence too ("Posted to
    // FSX_GEN on FIDONET: P-0-0.NET"): an echo post's packets go to the
    // gateway node and this node, neither of which says where it is posted.
    bool says_done = false;
};

// The kind's row; a kind without one (a value cast from a number) throws
// std::out_of_range rather than passing for another kind.
const PacketKind& packet_kind(Kind kind);
// The kind this tool writes under a main type, or nullptr.
const PacketKind* kind_of_main_type(std::uint16_t main_type);

// "e-mail to #1 @5", "post to TESTSUB @2": one packet.
std::string describe(const PacketKind& kind, const MessageValues& values);

}  // namespace wwiv
