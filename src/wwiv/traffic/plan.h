// Where a send goes, decided once for both front ends: from the BBS's
// configuration, a network and a request as the sysop typed it, either a
// plan (the packets' addressees, the file they go to, what the sysop is told,
// each warning) or the refusals of what WWIV would drop or cannot be sent.
// vortelix's forms and vxnet only turn input into a request and show or
// publish the plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wwiv/packets/message.h"
#include "wwiv/packets/packet.h"
#include "wwiv/packets/packet_kind.h"
#include "wwiv/tree/config.h"
#include "wwiv/tree/ftn_address.h"
#include "wwiv/tree/subs_json.h"

namespace wwiv {

// One addressee as typed. Its kind is the packet it gets: an e-mail's
// addressee may be a user by number or by name, or a netmail addressee.
struct Recipient {
    Kind kind = Kind::email;
    Addressee to{};  // by number: the user and node; by name: the node
    // By name: the name; netmail: the field, "NAME (Z:N/F)".
    std::string name = {};
    std::optional<FtnAddress> ftn = {};  // netmail: the address
    std::string given = {};              // as typed, to name it (vxnet's --to)
};

struct TrafficRequest {
    Kind kind = Kind::email;
    // Addressed kinds: one or more. A mailing has none.
    std::vector<Recipient> to = {};
    std::string sub = {};    // a post's or a sub request's subtype, an echo post's area, as typed
    std::uint16_t host = 0;  // a post's or a sub request's host as typed; 0: none
    std::string title = {};  // as WWIV stores it; empty: none typed
    // Refusals the node list may be behind on (a node it does not know,
    // a network that is not WWIVnet) become warnings: vxnet's --force.
    bool force = false;
    std::string to_name = {};  // an echo post's addressee; empty: "All"
    // A sub request as the e-mail WWIV's BBS offers instead, to the host's
    // sysop: for a host that takes no automatic requests.
    bool by_mail = false;
};

// What a refusal is about: the form goes on in the field it names.
enum class Part { network, user, node, sub, host, title };

struct Refusal {
    // A sentence without its full stop: "Node @99 is not in TESTNET's node
    // list"; it begins with a capital unless it begins with a name.
    std::string sentence = {};
    Part part = Part::node;
    // A sentence of its own ("A post needs a title."); else the front end
    // says that nothing was sent after it.
    bool whole = false;
    // The node list may be behind: --force sends anyway.
    bool forceable = false;
    // It begins with a name (a network's, a sub's), kept in its letter case.
    bool begins_with_name = false;
    // The addressee as typed when the sentence is about what it is rather
    // than where it goes ("--to Bob@1:2/3: a FidoNet address, and ...").
    std::string given = {};
    // The host takes the request as an e-mail to its sysop (by_mail).
    bool mailable = false;
};

// One packet of a plan, before its text.
struct PlannedPacket {
    const PacketKind* kind = nullptr;
    Addressee to{};
    std::string to_name;
};

struct Plan {
    const PacketKind* kind = nullptr;  // the request's
    int network = 0;
    std::uint16_t own_node = 0;  // this system's node there
    std::string network_name;    // as given to plan_traffic
    std::string file;            // the packet file they go to, as free now
    std::string title;
    // Each packet but a mailing to every user's, which has one per user.
    std::vector<PlannedPacket> packets;
    std::string stype;                 // a post's or a sub request's, as it goes out
    std::string fido_to;               // an echo post's addressee, as FidoNet's To
    std::string text;                  // the text the plan writes itself (a request by e-mail)
    std::vector<std::uint16_t> users;  // every user: one packet each, ascending
    std::vector<std::uint16_t> nodes;  // every node: the list carried; a post: its route
    // Told before sending, each a sentence without its full stop; a forced
    // refusal is forceable.
    std::vector<Refusal> warnings;
    // Told once it went: what the sysop still has to do.
    std::vector<Refusal> notes;

    // The values of packet i with its text from `common` (sysop, title, text,
    // times): its addressee, name, sub, nodes and how many it reaches.
    MessageValues values(std::size_t i, const MessageValues& common) const;
    // How the sysop is told it went, "Sent to #1 @5 on TESTNET", "Sent to 37
    // users of TESTNET", "Posted to TESTSUB @2 on TESTNET" (its host; the
    // file follows).
    std::string done() const;
};

struct Planned {
    std::optional<Plan> plan;
    // With no plan: every refusal, the first the most urgent.
    std::vector<Refusal> refusals;
};

// The network whose number is given, and its name as the front end shows it
// (in the sentences).
struct TrafficPlace {
    const Configuration& config;
    int network;
    std::string network_name;
};

// The refusals that need nothing of the BBS: a title the kind cannot do
// without. Empty when there is none.
std::vector<Refusal> request_refusals(const TrafficRequest& request);

// The plan, or why nothing can go: the request's own refusals first, then
// the network and each addressee, reading the node list, user.lst, subs.json
// and the subscriber list each at most once.
Planned plan_traffic(const TrafficPlace& place, const TrafficRequest& request);

// A post to a sub that this BBS carries on another network but not on the
// place's: "OTHSUB is carried here on OTHERNET (host @5), not on TESTNET"
// (WWIV files a post only in a sub of the network it came by; both copies
// would end in dead.net). Empty otherwise.
std::string carried_elsewhere(const TrafficPlace& place, const std::vector<Sub>& subs,
                              std::string_view stype);

// A kind refused by the network before anything is typed: "TESTNET is not a
// WWIVnet network", "TESTNET is not an FTN network"; empty when it can go.
std::string network_refusal(Kind kind, const NetworkRecord& network, std::string_view name);

// A plan's packets with their text, ready to publish: the pieces point into
// `composed` and the caller's text, which must outlive them.
struct Publication {
    std::vector<MessageValues> values;
    std::vector<ComposedPacket> composed;
    std::vector<OutgoingPacket> packets;
    std::uint64_t cut = 0;  // bytes dropped from the text's end, alike in every packet
    // The lines that tell what went where, one a packet, or one for a
    // mailing: "e-mail to #1 @5" or "e-mail to 37 users", the word before the
    // network's name, and the bytes written for it.
    struct Told {
        std::string described;
        const char* network_word;
        std::size_t bytes;
    };
    std::vector<Told> told;
};

Publication compose_plan(const Plan& plan, const MessageValues& common);

}  // namespace wwiv
