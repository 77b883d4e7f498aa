// The kinds of packet this tool writes, in one table: for each, its main
// type, how its text is made from plain values, its limits, how it is
// described, and whether it may carry a node list. vortelix's forms, vxnet's
// commands and vxnet dump all go through it; a new kind of traffic is a new
// row (docs/architecture.md, "How to add a kind of traffic").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wwiv/message.h"

namespace wwiv {

enum class Kind { email, ssm };

// How a kind's text comes: a message (title, sender and date lines ahead of
// a text from a file or the editor, cut at the limit with a notice), or a
// line typed whole (refused past the limit, never cut).
enum class TextForm { message, line };

struct PacketKind {
    Kind kind;
    std::uint16_t main_type;
    // How the lines after a send call it: "e-mail", "SSM".
    const char* noun;
    TextForm text_form;
    // The characters of its title (0: it has none), and the header's length
    // at most: the bytes of a message's lines and text, a line's characters.
    std::size_t title_limit;
    std::uint32_t length_limit;
    // Whether a node list may follow its header (WWIV routes such a packet
    // to every node listed).
    bool may_carry_list;
    // Its packet, made from the values it needs.
    ComposedPacket (*compose)(const MessageValues& values);
    // Where it goes, for the sysop: "to #1 @5".
    std::string (*destination)(const MessageValues& values);
    // A dump shows its text field by field as WWIV reads its main type
    // (wwiv/packet_text.h); a queue's line quotes a line kind's text.
};

const PacketKind& packet_kind(Kind kind);
// The kind this tool writes under a main type, or nullptr.
const PacketKind* kind_of_main_type(std::uint16_t main_type);

// "e-mail to #1 @5"
std::string describe(const PacketKind& kind, const MessageValues& values);

}  // namespace wwiv
