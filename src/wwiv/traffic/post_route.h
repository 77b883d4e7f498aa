// Where the packets of one post go, on WWIV 5's rules: the sub as this node
// carries it (data/subs.json), who hosts it, and for a sub hosted here its
// subscribers (n<STYPE>.net).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wwiv/tree/subs_json.h"

namespace wwiv {

enum class PostRefusal {
    none,
    // Hosted here, and n<STYPE>.net names no node but this one: network2
    // would send the post round for ever.
    no_subscribers,
    subscribers_unreadable,
    // Carried here, hosted by another node than the one given.
    other_host,
    // Not carried here, and no host given but this node (its copy would end
    // in dead.net).
    host_needed,
    // Two subs carry the subtype on the network: which one is meant cannot
    // be told, and the post goes to neither.
    two_subs,
};

struct PostRoute {
    PostRefusal refusal = PostRefusal::none;
    std::optional<CarriedSub> sub;         // when carried on the network
    std::optional<CarriedSub> second_sub;  // with two_subs: the other sub
    std::string stype;       // as it goes out: a carried sub's as stored, else as given
    std::uint16_t host = 0;  // the node hosting it, this node's number when here
    // One packet each, in this order: the host first, then this node's copy.
    std::vector<std::uint16_t> nodes;
    std::string subscribers_file;         // a hosted sub's n<STYPE>.net, as found
    os::ReadFailure subscribers_failure;  // why it could not be read, when it could not
    bool subscribers_bad_name = false;    // a subtype that names no file
    bool subscribers_missing = false;     // there is no such file
    std::size_t subscribers = 0;          // a hosted sub's nodes other than this one
};

// The route of a post to `stype` on network `network` (its folder as
// stored, this node's number there); `host` is the node the sysop gave, 0
// for none. A sub carried here and hosted elsewhere: to the host and to this
// node, since the host never sends it back (one packet when the host is this
// node's own number, which network2 files without sending it on). Hosted
// here (host 0): to this node alone, whose network2 files it and sends it on.
// Not carried here: to the host alone.
PostRoute route_post(const std::vector<Sub>& subs, int network, std::string_view network_folder,
                     std::uint16_t own_node, std::string_view stype, std::uint16_t host);

// The subscribers of a sub this node hosts, other than this node (missing
// is none), or why n<STYPE>.net cannot be read: "The subscribers of TESTSUB
// (testnet/nTESTSUB.net) cannot be opened for reading: Permission denied".
struct SubscriberCount {
    std::optional<std::size_t> count;
    std::string problem;  // without count
};
SubscriberCount count_subscribers(std::string_view network_folder, std::string_view stype,
                                  std::uint16_t own_node);

// Why the post cannot go, as a sentence without its full stop, or empty:
// "No node subscribes to TESTSUB", "TESTSUB is hosted by @2, not @3",
// "FARSUB is not a sub of TESTNET: give its host, not @1" (the host given,
// this node, named), "TESTSUB names two subs: "General" and "Local"" (on
// the network; the post going to neither); short enough for a form's
// last line but for subs of long names, and a sentence of its own there.
std::string post_refusal_text(const PostRoute& route, std::string_view network_name,
                              std::uint16_t given_host);

// Why a post or an echo post to `stype` goes to neither of the two subs
// carrying it on the network, as post_refusal_text says it.
std::string two_subs_text(std::string_view stype, const Sub& first, const Sub& second);

}  // namespace wwiv
