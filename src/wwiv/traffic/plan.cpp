#include "wwiv/traffic/plan.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "os/names.h"
#include "os/printable.h"
#include "wwiv/packets/packet_nodes.h"
#include "wwiv/traffic/addressee.h"
#include "wwiv/traffic/mailing.h"
#include "wwiv/traffic/post_route.h"
#include "wwiv/tree/echo_area.h"
#include "wwiv/tree/node_list.h"
#include "wwiv/tree/sub_list.h"
#include "wwiv/tree/subs_json.h"
#include "wwiv/tree/user_list.h"

namespace wwiv {

namespace {

// What a plan reads of the BBS, each at most once, when first needed.
class Tree {
  public:
    Tree(const TrafficPlace& place)
        : config_(place.config), network_(place.config.networks.records[place.network]) {}

    const NetworkRecord& network() const { return network_; }

    // The node list, or nothing (then refused says whether one is there
    // that root did not read).
    const NodeList* nodes() {
        if (!nodes_read_) {
            nodes_read_ = true;
            nodes_ = load_node_list(network_.directory);
            list_refused_ = !nodes_ && node_list_refused(network_.directory);
        }
        return nodes_ ? &*nodes_ : nullptr;
    }
    bool list_refused() {
        nodes();
        return list_refused_;
    }

    // The subs carrying the subtype (or echo area) the send is about: all it
    // needs of the file, whatever the file's size.
    const SubsLoad& subs(std::string_view stype) {
        if (!subs_ || subs_stype_ != stype) {
            subs_ = load_subs_carrying(config_.bbs.data_directory(), stype);
            subs_stype_ = stype;
        }
        return *subs_;
    }

    std::string data_directory() const { return config_.bbs.data_directory(); }
    const NetworkTable& networks() const { return config_.networks; }

  private:
    const Configuration& config_;
    const NetworkRecord& network_;
    bool nodes_read_ = false;
    std::optional<NodeList> nodes_;
    bool list_refused_ = false;
    std::optional<SubsLoad> subs_;
    std::string subs_stype_;
};

// Where a plan is made: the request, what is read, and what has been found.
struct Planning {
    const TrafficPlace& place;
    const TrafficRequest& request;
    Tree tree;
    Plan plan;
    std::vector<Refusal> refusals;
    bool network_told = false;  // "not a WWIVnet network" is said once

    const std::string& name() const { return place.network_name; }

    // A refusal the node list may be behind on: a warning with --force.
    void refuse_or_warn(Refusal refusal) {
        refusal.forceable = true;
        if (request.force)
            plan.warnings.push_back(std::move(refusal));
        else
            refusals.push_back(std::move(refusal));
    }
    void refuse(Refusal refusal) { refusals.push_back(std::move(refusal)); }
};

Refusal reach_refusal(Reach why, const std::string& name, std::uint16_t node) {
    return {.sentence = reach_text(why, name, node),
            .part = Part::node,
            .begins_with_name = why == Reach::not_wwivnet || why == Reach::node_list_refused ||
                                why == Reach::list_locked};
}

// Traffic of this tool's packets goes on a WWIVnet network only.
bool wwivnet_or_forced(Planning& p) {
    if (p.tree.network().type.is(NetworkType::wwivnet))
        return true;
    if (!p.network_told) {
        p.network_told = true;
        Refusal refusal = reach_refusal(Reach::not_wwivnet, p.name(), 0);
        refusal.part = Part::network;
        p.refuse_or_warn(std::move(refusal));
    }
    return p.request.force;
}

// On an FTN network the gateway node takes what networkf makes FidoNet
// traffic of: a packet of another kind there, forced or not, would be lost.
bool to_ftn_gateway(Planning& p, std::uint16_t node) {
    if (node != kFtnGatewayNode || !p.tree.network().type.is(NetworkType::ftn))
        return false;
    p.refuse({.sentence = "@" + std::to_string(kFtnGatewayNode) + " is " + p.name() +
                          "'s FTN gateway, which takes only netmail and echo posts",
              .part = Part::node,
              .begins_with_name = true});
    return true;
}

// Whether the node list gives a way to the node; refused or warned when not.
void check_reach(Planning& p, std::uint16_t node) {
    const NetworkRecord& network = p.tree.network();
    if (to_ftn_gateway(p, node))
        return;
    if (!network.type.is(NetworkType::wwivnet)) {
        wwivnet_or_forced(p);
        return;
    }
    Reach reach = check_addressee(network, node, p.tree.nodes());
    // Without a list every node counts as known: a list that is there but
    // refused must not count as none.
    if (reach == Reach::reachable && p.tree.nodes() == nullptr && p.tree.list_refused() &&
        node != network.own_node && node != 0)
        reach = Reach::node_list_refused;
    if (reach != Reach::reachable)
        p.refuse_or_warn(reach_refusal(reach, p.name(), node));
}

// E-mail to a user of this node goes into the mailbox only of a user
// user.lst holds and has not deleted; network2 discards the rest.
void check_mailboxes(Planning& p, const std::vector<const Recipient*>& here) {
    if (here.empty())
        return;
    std::vector<std::uint16_t> numbers;
    for (const Recipient* r : here)
        numbers.push_back(r->to.user);
    const UserLookup lookup = look_up_users(p.tree.data_directory(), numbers);
    // Without a readable list nothing is known of the users: they go.
    if (lookup.status != UserListScan::Status::ok)
        return;
    for (std::size_t i = 0; i < here.size(); ++i) {
        const std::optional<UserRecord>& user = lookup.users[i];
        if (user && !user->deleted())
            continue;
        const std::string number = std::to_string(here[i]->to.user);
        p.refuse({.sentence = (user ? "User #" + number + " of this BBS is deleted"
                                    : "No user #" + number + " on this BBS") +
                              "; WWIV would discard the mail",
                  .part = Part::user,
                  .whole = true});
    }
}

// Whether the address is this system's own on its FTN network, or a point of it.
bool own_ftn_address(const NetworkRecord& network, const FtnAddress& address) {
    const std::optional<FtnAddress> own = parse_ftn_address(network.fido_address);
    return own && own->zone == address.zone && own->net == address.net && own->node == address.node;
}

void address_netmail(Planning& p, const Recipient& r) {
    const NetworkRecord& network = p.tree.network();
    if (!network.type.is(NetworkType::ftn)) {
        p.refuse({.sentence = "a FidoNet address, and " + p.name() + " is not an FTN network",
                  .part = Part::network,
                  .given = r.given});
        return;
    }
    // networkc would bundle it into this system's own outbound, where no
    // mailer takes it.
    if (r.ftn && own_ftn_address(network, *r.ftn)) {
        const std::string address = format_ftn_address(*r.ftn);
        p.refuse({.sentence = r.ftn->point != 0
                                  ? address + " is a point of this system on " + p.name()
                                  : address + " is this system's address on " + p.name(),
                  .part = Part::node,
                  .begins_with_name = true});
        return;
    }
    p.plan.packets.push_back({&packet_kind(Kind::netmail), {0, kFtnGatewayNode}, r.name});
}

// Each addressee by the way its kind is addressed: a user by number or by
// name on a node, a netmail addressee; any mix of them in one send. Netmail
// goes on an FTN network alone; anything else there is refused as on any
// network that is not WWIVnet.
void address_each(Planning& p) {
    std::vector<const Recipient*> here;
    const bool ftn = p.tree.network().type.is(NetworkType::ftn);
    for (const Recipient& r : p.request.to) {
        const PacketKind& kind = packet_kind(r.kind);
        if (kind.addressing == Addressing::ftn_address) {
            address_netmail(p, r);
            continue;
        }
        // E-mail on an FTN network is netmail: told how it is addressed.
        if (ftn && kind.to_mailbox && !p.network_told && r.to.node != kFtnGatewayNode) {
            p.network_told = true;
            p.refuse_or_warn({.sentence = p.name() +
                                          " is an FTN network, where e-mail is netmail to a "
                                          "name at a FidoNet address (NAME@ZONE:NET/NODE)",
                              .part = Part::network,
                              .begins_with_name = true,
                              .given = r.given});
        }
        check_reach(p, r.to.node);
        if (kind.to_mailbox && r.to.node == p.tree.network().own_node)
            here.push_back(&r);
        p.plan.packets.push_back({&kind, r.to, r.name});
    }
    if (p.refusals.empty())
        check_mailboxes(p, here);
}

void address_sub(Planning& p) {
    if (!wwivnet_or_forced(p))
        return;
    const SubsLoad& load = p.tree.subs(p.request.sub);
    if (!load.ok()) {
        p.refuse({.sentence = os::printable(load.file) + ": " + os::printable(load.problem),
                  .part = Part::host,
                  .begins_with_name = true});
        return;
    }
    const NetworkRecord& network = p.tree.network();
    const PostRoute route = route_post(load.subs, p.place.network, network.directory,
                                       network.own_node, p.request.sub, p.request.host);
    if (!route.sub) {
        // WWIV files a post only in a sub carried on the network it came by:
        // on another network's sub, both copies end in dead.net.
        if (std::string there = carried_elsewhere(p.place, load.subs, p.request.sub);
            !there.empty()) {
            p.refuse({.sentence = std::move(there),
                      .part = Part::sub,
                      .whole = true,
                      .begins_with_name = true});
            return;
        }
    }
    if (route.refusal != PostRefusal::none) {
        // Where the post goes is put right in its host; a subtype two subs
        // carry, in the sub.
        p.refuse({.sentence = os::printable(post_refusal_text(route, p.name(), p.request.host)),
                  .part = route.refusal == PostRefusal::two_subs ? Part::sub : Part::host,
                  .whole = route.refusal == PostRefusal::host_needed,
                  .begins_with_name = route.refusal == PostRefusal::other_host ||
                                      route.refusal == PostRefusal::host_needed ||
                                      route.refusal == PostRefusal::two_subs});
        return;
    }
    p.plan.stype = route.stype;
    p.plan.nodes = route.nodes;
    for (std::uint16_t node : route.nodes) {
        check_reach(p, node);
        p.plan.packets.push_back({p.plan.kind, {0, node}, {}});
    }
}

void address_every_user(Planning& p) {
    if (!wwivnet_or_forced(p))
        return;
    const std::string data = p.tree.data_directory();
    ActiveUsers users = active_users(data);
    if (const std::string why = no_users_text(users, data); !why.empty()) {
        p.refuse({.sentence = os::printable(why), .part = Part::user, .begins_with_name = true});
        return;
    }
    // A packet's header holds a user's number in 16 bits.
    if (const std::size_t past = users.scan.past_highest; past != 0) {
        p.plan.warnings.push_back({.sentence = std::to_string(past) +
                                               (past == 1 ? " active user" : " active users") +
                                               " past #" + std::to_string(kHighestUserNumber) +
                                               " get nothing: a packet addresses users up to #" +
                                               std::to_string(kHighestUserNumber),
                                   .part = Part::user});
    }
    p.plan.users = std::move(users.numbers);
}

void address_every_node(Planning& p) {
    if (!wwivnet_or_forced(p))
        return;
    const NodeList* nodes = p.tree.nodes();
    // A list held locked, or one root does not read, cannot say which nodes
    // there are, --force or not.
    const bool locked = nodes != nullptr && nodes->locked();
    if (locked || (nodes == nullptr && p.tree.list_refused())) {
        p.refuse(
            reach_refusal(locked ? Reach::list_locked : Reach::node_list_refused, p.name(), 0));
        return;
    }
    if (nodes != nullptr)
        p.plan.nodes = routed_nodes(*nodes, p.tree.network().own_node);
    // An FTN network's list routes its gateway, which takes no e-mail.
    if (p.tree.network().type.is(NetworkType::ftn))
        std::erase(p.plan.nodes, kFtnGatewayNode);
    if (const std::string why = no_nodes_text(nodes != nullptr, p.plan.nodes.size(), p.name());
        !why.empty()) {
        p.refuse({.sentence = why, .part = Part::node, .begins_with_name = true});
        return;
    }
    p.plan.packets.push_back({p.plan.kind, {kSenderUser, 0}, {}});
}

// subs.json as the plan reads it for stype, or nothing when it cannot be
// used (refused).
const SubsLoad* usable_subs(Planning& p, std::string_view stype) {
    const SubsLoad& load = p.tree.subs(stype);
    if (load.ok())
        return &load;
    p.refuse({.sentence = os::printable(load.file) + ": " + os::printable(load.problem),
              .part = Part::host,
              .begins_with_name = true});
    return nullptr;
}

// The host of a sub that this node carries or the network's sub list
// offers, and whether it takes automatic requests for it.
struct SubHost {
    std::uint16_t node = 0;                 // 0: none found
    std::optional<OfferedSub> listed = {};  // the sub list's line for it at that host
    std::string list_file = {};             // where that line is
};

// The network's sub list read once: the first line for the sub gives its
// host when none is known yet; the line for it at that host says whether
// the host takes automatic requests (WWIV's BBS looks no further). False
// when the list cannot be read (refused).
bool find_listed_host(Planning& p, std::string_view stype, SubHost& host) {
    const SubListScan scan = scan_sub_list(p.tree.network().directory,
                                           [&](const OfferedSub& sub, const std::string& file) {
                                               if (!os::same_ignoring_case(sub.stype, stype))
                                                   return true;
                                               if (host.node == 0)
                                                   host.node = sub.host;
                                               if (sub.host != host.node)
                                                   return true;
                                               host.listed = sub;
                                               host.list_file = file;
                                               return false;
                                           });
    if (scan.status != SubListScan::Status::unreadable)
        return true;
    p.refuse({.sentence = os::printable(scan.file) + " " + scan.failure.text(),
              .part = Part::host,
              .begins_with_name = true});
    return false;
}

// A request to a sub's host to add or drop this node, as WWIV's BBS sends
// one: to the host typed, else the sub's as subs.json carries it on the
// network, else the network's sub list's; always in upper case, since the
// host files the subtype as written.
void address_sub_request(Planning& p) {
    const NetworkRecord& network = p.tree.network();
    if (!network.type.is(NetworkType::wwivnet)) {
        Refusal refusal = reach_refusal(Reach::not_wwivnet, p.name(), 0);
        refusal.part = Part::network;
        p.refuse(std::move(refusal));
        return;
    }
    const std::string stype = upper_case_as_typed(p.request.sub);
    if (!valid_subtype(stype, SubtypeKind::alphanumeric)) {
        p.refuse({.sentence = os::printable(p.request.sub) + " is not a subtype: 1 to " +
                              std::to_string(kMaxSubtypeLength) + " letters and digits",
                  .part = Part::sub,
                  .begins_with_name = true});
        return;
    }
    const SubsLoad* load = usable_subs(p, stype);
    if (load == nullptr)
        return;
    const std::optional<CarriedSub> carried = find_sub(load->subs, p.place.network, stype);
    if (carried && carried->net->hosted_here()) {
        p.refuse(
            {.sentence = stype + " is hosted here on " + p.name() + ": there is no host to ask",
             .part = Part::sub,
             .begins_with_name = true});
        return;
    }
    SubHost host{.node = p.request.host != 0 ? p.request.host
                         : carried           ? carried->net->host
                                             : std::uint16_t{0}};
    if (!find_listed_host(p, stype, host))
        return;
    if (host.node == 0) {
        p.refuse({.sentence = "--host is needed: " + stype + " is in neither " + kSubsJsonName +
                              " nor " + kSubListName,
                  .part = Part::host,
                  .begins_with_name = true});
        return;
    }
    const std::string at_host = "@" + std::to_string(host.node);
    if (host.node == network.own_node) {
        p.refuse({.sentence = at_host + " is this node: a request for " + stype +
                              " goes to the node that hosts it",
                  .part = Part::host,
                  .begins_with_name = true});
        return;
    }
    check_reach(p, host.node);
    if (host.listed && !host.listed->takes_requests() && !p.request.by_mail) {
        p.refuse({.sentence = at_host + " takes no automatic requests for " + stype + ": " +
                              os::printable(host.list_file) + " lists it without R",
                  .part = Part::host,
                  .begins_with_name = true,
                  .mailable = true});
    }
    const bool add = p.plan.kind->kind == Kind::sub_add;
    p.plan.stype = stype;
    if (p.request.by_mail) {
        // What WWIV's BBS offers for such a host: an e-mail to its sysop.
        const std::string here = "@" + std::to_string(network.own_node);
        p.plan.title = "Sub type " + stype + (add ? " - ADD request" : " - DROP request");
        p.plan.text = (add ? "Please add " + here + " to the subscribers of "
                           : "Please drop " + here + " from the subscribers of ") +
                      stype + ".\r\n";
        p.plan.packets.push_back({&packet_kind(Kind::email), {kSenderUser, host.node}, {}});
    } else {
        p.plan.packets.push_back({p.plan.kind, {kSenderUser, host.node}, {}});
    }
    // network2 files a post only in a sub subs.json carries on its network.
    if (add && !carried) {
        p.plan.notes.push_back({.sentence = stype + " is not set up here on " + p.name() +
                                            ": until WWIV's sub editor carries it, its posts go "
                                            "to dead.net",
                                .part = Part::sub,
                                .whole = true,
                                .begins_with_name = true});
    }
}

// The area tag as it goes out, or nothing when WWIV would not take it
// (refused).
std::optional<std::string> area_tag(Planning& p) {
    const std::string tag = upper_case_as_typed(p.request.sub);
    if (tag.size() > kMaxAreaTagLength) {
        p.refuse({.sentence = "The area tag has " + std::to_string(tag.size()) +
                              " characters; WWIV takes at most " +
                              std::to_string(kMaxAreaTagLength),
                  .part = Part::sub});
        return std::nullopt;
    }
    if (!valid_area_tag(tag)) {
        p.refuse({.sentence = "\"" + os::printable(tag) +
                              "\" is not an area tag: letters, digits and punctuation, without "
                              "a blank, / or \\",
                  .part = Part::sub,
                  .begins_with_name = true});
        return std::nullopt;
    }
    return tag;
}

// Why networkf would send the area's post to no one, or empty.
std::string no_uplink_text(const AreaUplinks& uplinks, const std::string& stype) {
    const std::string file = os::printable(uplinks.file);
    const std::string nowhere = "; networkf would send it nowhere";
    switch (uplinks.status) {
        case AreaUplinks::Status::ok:
            return uplinks.count != 0
                       ? std::string()
                       : "No uplink for " + stype + ": " + file + " lists none" + nowhere;
        case AreaUplinks::Status::missing:
            return "No uplink for " + stype + ": there is no " + file + nowhere;
        case AreaUplinks::Status::unreadable:
        case AreaUplinks::Status::bad_name:
            return "The uplinks of " + stype + " (" + file + ") " +
                   (uplinks.status == AreaUplinks::Status::bad_name
                        ? std::string("cannot be read: no file has such a name")
                        : uplinks.failure.text());
    }
    return {};
}

// An echo post, as WWIV's BBS sends one: to the FTN gateway node, whose
// networkf sends it on to the area's uplinks, and when this BBS carries the
// area, to this node for its own copy, since nothing comes back.
void address_area(Planning& p) {
    const NetworkRecord& network = p.tree.network();
    if (std::string refused = network_refusal(Kind::echomail, network, p.name());
        !refused.empty()) {
        p.refuse({.sentence = std::move(refused), .part = Part::network, .begins_with_name = true});
        return;
    }
    const std::optional<std::string> tag = area_tag(p);
    std::string to = "All";
    if (!p.request.to_name.empty()) {
        const std::optional<std::string> name =
            to_name_field(p.request.to_name, kMaxNetmailNameLength);
        if (!name || name->find('(') != std::string::npos) {
            // networkf gives FidoNet the name up to a '('.
            p.refuse({.sentence = "The addressee's name is 1 to " +
                                  std::to_string(kMaxNetmailNameLength) +
                                  " characters, without a '(' or a line break",
                      .part = Part::user});
        } else {
            to = *name;
        }
    }
    if (!tag || !p.refusals.empty())
        return;
    const SubsLoad* load = usable_subs(p, *tag);
    if (load == nullptr)
        return;
    const std::vector<CarriedSub> carriers = find_subs(load->subs, p.place.network, *tag);
    if (carriers.size() > 1) {
        p.refuse({.sentence = os::printable(
                      two_subs_text(carriers[0].net->stype, *carriers[0].sub, *carriers[1].sub)),
                  .part = Part::sub,
                  .begins_with_name = true});
        return;
    }
    const CarriedSub* carried = carriers.empty() ? nullptr : &carriers[0];
    // networkf opens the uplinks' file under the tag as the post spells it.
    const std::string stype = carried ? carried->net->stype : *tag;
    if (const std::string why = no_uplink_text(read_area_uplinks(network.directory, stype), stype);
        !why.empty()) {
        p.refuse({.sentence = os::printable(why), .part = Part::sub});
        return;
    }
    p.plan.stype = stype;
    p.plan.fido_to = to;
    p.plan.nodes = {kFtnGatewayNode};
    if (carried && carried->net->host == kFtnGatewayNode && network.own_node != kFtnGatewayNode)
        p.plan.nodes.push_back(network.own_node);
    for (std::uint16_t node : p.plan.nodes)
        p.plan.packets.push_back({p.plan.kind, {0, node}, {}});
}

// One way of finding and checking the addressees for each way a kind is
// addressed (the row's addressing).
struct AddressingRule {
    Addressing addressing;
    void (*address)(Planning& p);
};
constexpr std::array<AddressingRule, 8> kAddressings{{
    {Addressing::user_number, address_each},
    {Addressing::user_name, address_each},
    {Addressing::ftn_address, address_each},
    {Addressing::sub_and_host, address_sub},
    {Addressing::every_user, address_every_user},
    {Addressing::every_node, address_every_node},
    {Addressing::sub_request, address_sub_request},
    {Addressing::ftn_area, address_area},
}};

const AddressingRule& addressing_rule(Addressing addressing) {
    for (const AddressingRule& rule : kAddressings) {
        if (rule.addressing == addressing)
            return rule;
    }
    throw std::out_of_range("no way of addressing " + std::to_string(static_cast<int>(addressing)));
}

}  // namespace

std::vector<Refusal> request_refusals(const TrafficRequest& request) {
    const PacketKind& kind = packet_kind(request.kind);
    if (kind.title_needed != nullptr && request.title.empty())
        return {{.sentence = kind.title_needed, .part = Part::title, .whole = true}};
    return {};
}

Planned plan_traffic(const TrafficPlace& place, const TrafficRequest& request) {
    Planning p{place, request, Tree(place), {}, {}};
    p.refusals = request_refusals(request);
    if (!p.refusals.empty())
        return {std::nullopt, std::move(p.refusals)};
    // A folder root may not write in takes nothing, whoever the packet is for.
    if (const NetworkRecord& network = p.tree.network(); !network.folder_refusal.empty())
        return {std::nullopt,
                {{.sentence = place.network_name + "'s folder " + os::printable(network.directory) +
                              " is not used: " + network.folder_refusal,
                  .begins_with_name = true}}};
    const PacketKind& kind = packet_kind(request.kind);
    p.plan.kind = &kind;
    p.plan.network = place.network;
    p.plan.own_node = p.tree.network().own_node;
    p.plan.network_name = place.network_name;
    p.plan.title = request.title;
    addressing_rule(kind.addressing).address(p);
    if (!p.refusals.empty())
        return {std::nullopt, std::move(p.refusals)};
    p.plan.file = next_packet_name(p.tree.network().directory);
    return {std::move(p.plan), {}};
}

std::string carried_elsewhere(const TrafficPlace& place, const std::vector<Sub>& subs,
                              std::string_view stype) {
    const NetworkTable& networks = place.config.networks;
    if (find_sub(subs, place.network, stype))
        return {};
    for (int i = 0; i < static_cast<int>(networks.records.size()); ++i) {
        const std::optional<CarriedSub> sub =
            i == place.network ? std::nullopt : find_sub(subs, i, stype);
        if (!sub)
            continue;
        const std::string host =
            sub->net->hosted_here() ? "hosted here" : "host @" + std::to_string(sub->net->host);
        return os::printable(stype) + " is carried here on " +
               os::printable(networks.records[i].name) + " (" + host + "), not on " +
               place.network_name;
    }
    return {};
}

std::string network_refusal(Kind kind, const NetworkRecord& network, std::string_view name) {
    const Addressing addressing = packet_kind(kind).addressing;
    if (addressing == Addressing::ftn_address || addressing == Addressing::ftn_area)
        return network.type.is(NetworkType::ftn) ? std::string()
                                                 : std::string(name) + " is not an FTN network";
    if (network.type.is(NetworkType::wwivnet))
        return {};
    return reach_text(Reach::not_wwivnet, name, 0);
}

MessageValues Plan::values(std::size_t i, const MessageValues& common) const {
    MessageValues v = common;
    v.title = title;
    v.subtype = stype;
    v.fido_to = fido_to;
    if (!text.empty())
        v.text = text;
    if (!users.empty()) {
        v.to = {users.front(), common.own_node};
        v.reached = users.size();
    } else if (i < packets.size()) {
        v.to = packets[i].to;
        v.to_name = packets[i].to_name;
    }
    if (kind != nullptr && kind->addressing == Addressing::every_node) {
        v.nodes = nodes;
        v.reached = nodes.size();
    }
    return v;
}

std::string Plan::done() const {
    MessageValues v = values(0, {});
    // A post names its host, where its first packet goes, as vxnet's line
    // for that packet does.
    std::string destination = kind->destination(v);
    if (kind->addressing == Addressing::sub_and_host && !nodes.empty()) {
        v.to = {0, nodes.front()};
        destination = kind->packet_destination(v);
    }
    return std::string(kind->done) + " " + destination + " " + kind->network_word + " " +
           network_name;
}

Publication compose_plan(const Plan& plan, const MessageValues& common) {
    Publication out;
    const auto bytes = [](const OutgoingPacket& packet) {
        return kPacketHeaderSize + 2 * packet.header.list_length + packet.header.length;
    };
    // A mailing to every user, or a post to the nodes of its route: one text
    // composed once, so every copy is cut alike.
    if (!plan.users.empty() || plan.kind->addressing == Addressing::sub_and_host ||
        plan.kind->addressing == Addressing::ftn_area) {
        const MessageValues& v = out.values.emplace_back(plan.values(0, common));
        const ComposedPacket& packet = out.composed.emplace_back(plan.kind->compose(v));
        out.cut = packet.cut;
        out.packets = plan.users.empty() ? packets_to_nodes(packet, plan.nodes)
                                         : packets_to_users(packet, plan.users);
        if (!plan.users.empty()) {
            out.told.push_back({describe(*plan.kind, v), plan.kind->network_word,
                                bytes(out.packets.front()) * out.packets.size()});
            return out;
        }
        for (std::size_t i = 0; i < out.packets.size(); ++i) {
            MessageValues at = v;
            at.to = {0, plan.nodes[i]};
            out.told.push_back(
                {describe(*plan.kind, at), plan.kind->network_word, bytes(out.packets[i])});
        }
        return out;
    }
    out.values.reserve(plan.packets.size());
    out.composed.reserve(plan.packets.size());
    for (std::size_t i = 0; i < plan.packets.size(); ++i) {
        const PacketKind& kind = *plan.packets[i].kind;
        const MessageValues& v = out.values.emplace_back(plan.values(i, common));
        const ComposedPacket& packet = out.composed.emplace_back(kind.compose(v));
        const auto pieces = packet.pieces();
        out.packets.push_back({packet.header, {pieces.begin(), pieces.end()}});
        out.told.push_back({describe(kind, v), kind.network_word, bytes(out.packets.back())});
    }
    if (!out.composed.empty())
        out.cut = out.composed.front().cut;
    return out;
}

}  // namespace wwiv
