/*
 * Builds the packets this tool sends and words them for the sysop, through one constant table with
 * a row for each Kind. A row points to a compose function, which turns MessageValues into a
 * ComposedPacket, and to the functions that say where it goes, so callers look up a row and call
 * through it instead of switching on the kind. Rows are found by using the Kind's number as index,
 * so their order matters, and a compile-time check refuses a table that is out of step with the
 * enum. Nothing here changes at run time.
 */
#include "wwiv/packets/packet_kind.h"

#include <array>
#include <stdexcept>

#include "wwiv/packets/packet_nodes.h"
#include "wwiv/tree/ftn_address.h"
#include "wwiv/tree/subs_json.h"

namespace wwiv {

namespace {

// The lead lines are joined in the order split_packet_text takes them apart again: title, sender,
// date, with the name ahead of them. Another order would show a reader the wrong field.
ComposedPacket email_packet(const MessageValues& values) {
    Email mail = compose_email(values);
    return {mail.header, {}, mail.name + mail.title + mail.sender + mail.date, mail.text, mail.cut};
}

ComposedPacket by_name_packet(const MessageValues& values) {
    Email mail = compose_email_by_name(values);
    return {mail.header, {}, mail.name + mail.title + mail.sender + mail.date, mail.text, mail.cut};
}

// WWIV's BBS writes netmail to its FTN gateway node, user 0.
ComposedPacket netmail_packet(const MessageValues& values) {
    // A copy, since the values belong to the caller: its own addressee stays as it was for the
    // destination wording, and the name to deliver to travels on unchanged into by_name_packet.
    MessageValues to_gateway = values;
    to_gateway.to = {0, kFtnGatewayNode};
    return by_name_packet(to_gateway);
}

// network1 gives every node listed the header's touser: the sysop, user 1.
ComposedPacket sysops_packet(const MessageValues& values) {
    // The e-mail is composed once, for user 1 at node 0, and then turned into a listed packet; the
    // text is the same for every node of the list.
    MessageValues to_sysops = values;
    to_sysops.to = {kSenderUser, 0};
    ComposedPacket packet = email_packet(to_sysops);
    // Header and list change together or not at all, so that list_length matches the bytes that
    // follow the header. Three nodes give a list_length of 3 and 6 bytes of list, while the
    // header's length still counts the text alone.
    if (const std::optional<PacketHeader> listed =
            listed_header(packet.header, values.nodes.size())) {
        packet.header = *listed;
        packet.list = encode_node_list(values.nodes);
    }
    return packet;
}

// An SSM has no lines ahead of its text, and its cut is 0 because a line past the limit is
// refused, not shortened.
ComposedPacket ssm_packet(const MessageValues& values) {
    const Ssm ssm = compose_ssm(values.to, values.own_node, values.text, values.timestamp);
    return {ssm.header, {}, {}, ssm.text, 0};
}

// Add and drop requests differ in nothing but the main type handed to compose_sub_request.
ComposedPacket sub_add_packet(const MessageValues& values) {
    return compose_sub_request(values, kMainTypeSubAdd);
}

ComposedPacket sub_drop_packet(const MessageValues& values) {
    return compose_sub_request(values, kMainTypeSubDrop);
}

// Names the sub without a node, which suits a whole post that may go out as several packets;
// to_sub_at_node adds the node for one of them.
std::string to_sub(const MessageValues& values) {
    return "to " + std::string(values.subtype);
}

std::string to_sub_at_node(const MessageValues& values) {
    return to_sub(values) + " @" + std::to_string(values.to.node);
}

std::string to_host_for_sub(const MessageValues& values) {
    return "to @" + std::to_string(values.to.node) + " for " + std::string(values.subtype);
}

std::string to_addressee(const MessageValues& values) {
    return "to " + address_text(values.to.user, values.to.node);
}

std::string to_name(const MessageValues& values) {
    return "to " + std::string(values.to_name) + " @" + std::to_string(values.to.node);
}

// Leaves the node out, unlike to_name: the packet goes to the gateway node, which is not where the
// addressee is.
std::string to_netmail_addressee(const MessageValues& values) {
    return "to " + std::string(values.to_name);
}

// A count of 1 reads "to 1 user"; 0 and 37 read "to 0 users" and "to 37 users".
std::string to_users(const MessageValues& values) {
    return "to " + std::to_string(values.reached) + (values.reached == 1 ? " user" : " users");
}

std::string to_sysops(const MessageValues& values) {
    return "to the sysops of " + std::to_string(values.nodes.size()) +
           (values.nodes.size() == 1 ? " node" : " nodes");
}

// One row a kind, in the order of Kind.
constexpr std::array<PacketKind, kKindCount> kKinds{{
    {.kind = Kind::email,
     .main_type = kMainTypeEmail,
     .addressing = Addressing::user_number,
     .noun = "e-mail",
     .text_form = TextForm::message,
     .title_limit = kMaxTitleLength,
     .length_limit = kMaxTextLength,
     .compose = email_packet,
     .destination = to_addressee,
     .network_word = "on",
     .to_mailbox = true},
    {.kind = Kind::ssm,
     .main_type = kMainTypeSsm,
     .addressing = Addressing::user_number,
     .noun = "SSM",
     .text_form = TextForm::line,
     .title_limit = 0,
     .length_limit = kMaxSsmLength,
     .compose = ssm_packet,
     .destination = to_addressee,
     .network_word = "on"},
    {.kind = Kind::post,
     .main_type = kMainTypePost,
     .addressing = Addressing::sub_and_host,
     .noun = "post",
     .text_form = TextForm::message,
     .title_limit = kMaxTitleLength,
     .length_limit = kMaxPostLength,
     .compose = compose_post,
     .destination = to_sub,
     .network_word = "on",
     .done = "Posted",
     .packet_destination = to_sub_at_node,
     .title_needed = "A post needs a title"},
    {.kind = Kind::email_by_name,
     .main_type = kMainTypeEmailByName,
     .addressing = Addressing::user_name,
     .noun = "e-mail",
     .text_form = TextForm::message,
     .title_limit = kMaxTitleLength,
     .length_limit = kMaxTextLength,
     .compose = by_name_packet,
     .destination = to_name,
     .network_word = "on"},
    {.kind = Kind::netmail,
     .main_type = kMainTypeEmailByName,
     .addressing = Addressing::ftn_address,
     .noun = "netmail",
     .text_form = TextForm::message,
     .title_limit = kMaxTitleLength,
     .length_limit = kMaxTextLength,
     .compose = netmail_packet,
     .destination = to_netmail_addressee,
     .network_word = "on"},
    {.kind = Kind::all_users,
     .main_type = kMainTypeEmail,
     .addressing = Addressing::every_user,
     .noun = "e-mail",
     .text_form = TextForm::message,
     .title_limit = kMaxTitleLength,
     .length_limit = kMaxTextLength,
     .compose = email_packet,
     .destination = to_users,
     .network_word = "of",
     .title_needed = "Mail to every user needs a title"},
    {.kind = Kind::all_sysops,
     .main_type = kMainTypeEmail,
     .addressing = Addressing::every_node,
     .noun = "e-mail",
     .text_form = TextForm::message,
     .title_limit = kMaxTitleLength,
     .length_limit = kMaxTextLength,
     .compose = sysops_packet,
     .destination = to_sysops,
     .network_word = "on",
     .title_needed = "Mail to every sysop needs a title"},
    {.kind = Kind::sub_add,
     .main_type = kMainTypeSubAdd,
     .addressing = Addressing::sub_request,
     .noun = "sub add request",
     .text_form = TextForm::none,
     .title_limit = 0,
     .length_limit = kMaxSubtypeLength + 1,
     .compose = sub_add_packet,
     .destination = to_host_for_sub,
     .network_word = "on",
     .done = "Sent the add request"},
    {.kind = Kind::sub_drop,
     .main_type = kMainTypeSubDrop,
     .addressing = Addressing::sub_request,
     .noun = "sub drop request",
     .text_form = TextForm::none,
     .title_limit = 0,
     .length_limit = kMaxSubtypeLength + 1,
     .compose = sub_drop_packet,
     .destination = to_host_for_sub,
     .network_word = "on",
     .done = "Sent the drop request"},
    {.kind = Kind::echomail,
     .main_type = kMainTypePost,
     .addressing = Addressing::ftn_area,
     .noun = "echomail",
     .text_form = TextForm::message,
     .title_limit = kMaxTitleLength,
     .length_limit = kMaxPostLength,
     .compose = compose_echomail,
     .destination = to_sub,
     .network_word = "on",
     .done = "Posted",
     .packet_destination = to_sub_at_node,
     .title_needed = "A post needs a title",
     .says_done = true},
}};

// Every Kind by name: the compiler refuses this switch once a kind is added
// to Kind and not here, and every_kind_has_its_row then wants its row.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr bool is_named(Kind kind) {
    // There is no default case on purpose: with one, -Wswitch would stay silent about a kind that
    // is missing here.
    switch (kind) {
        case Kind::email:
        case Kind::ssm:
        case Kind::post:
        case Kind::email_by_name:
        case Kind::netmail:
        case Kind::all_users:
        case Kind::all_sysops:
        case Kind::sub_add:
        case Kind::sub_drop:
        case Kind::echomail:
            return true;
    }
    // Reached for a number that is no enumerator, such as 10 now; this is what ends the loop in
    // every_kind_has_its_row.
    return false;
}
#pragma GCC diagnostic pop

// Counts up from 0 until is_named refuses a value, checking that the row at each index carries
// that very kind. It relies on the enumerators being numbered from 0 without gaps.
constexpr bool every_kind_has_its_row() {
    std::size_t i = 0;
    for (; is_named(static_cast<Kind>(i)); ++i) {
        // The size is tested first, so a named kind beyond the last row gives false instead of an
        // index past the table's end.
        if (i >= kKinds.size() || kKinds[i].kind != static_cast<Kind>(i))
            return false;
    }
    // Catches rows left over: if kKindCount were 11 with ten kinds named, the loop would stop at
    // 10 and the build would fail.
    return i == kKinds.size();
}
static_assert(every_kind_has_its_row(), "kKinds holds one row for each Kind, in Kind's order");

}  // namespace

const PacketKind& packet_kind(Kind kind) {
    const auto row = static_cast<std::size_t>(kind);
    // One comparison is enough, since a negative value cast to size_t becomes a huge number and is
    // refused as well.
    if (row >= kKinds.size())
        throw std::out_of_range("no row for packet kind " + std::to_string(row));
    return kKinds[row];
}

// Several kinds share a main type, and the first row wins: kMainTypeEmail gives Kind::email, not
// all_users or all_sysops, and kMainTypePost gives Kind::post, not echomail. Moving rows could
// therefore change the answer. The pointer is into the constant table and stays valid.
const PacketKind* kind_of_main_type(std::uint16_t main_type) {
    for (const PacketKind& k : kKinds) {
        if (k.main_type == main_type)
            return &k;
    }
    return nullptr;
}

// Prefers the wording for a single packet and falls back to the kind's destination, so a post is
// described with its node though its destination names the sub alone.
std::string describe(const PacketKind& kind, const MessageValues& values) {
    const auto where = kind.packet_destination ? kind.packet_destination : kind.destination;
    return std::string(kind.noun) + " " + where(values);
}

}  // namespace wwiv
