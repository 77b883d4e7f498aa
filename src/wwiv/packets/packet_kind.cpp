#include "wwiv/packets/packet_kind.h"

#include <array>

#include "wwiv/packets/packet_nodes.h"
#include "wwiv/tree/ftn_address.h"

namespace wwiv {

namespace {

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
    MessageValues to_gateway = values;
    to_gateway.to = {0, kFtnGatewayNode};
    return by_name_packet(to_gateway);
}

// network1 gives every node listed the header's touser: the sysop, user 1.
ComposedPacket sysops_packet(const MessageValues& values) {
    MessageValues to_sysops = values;
    to_sysops.to = {kSenderUser, 0};
    ComposedPacket packet = email_packet(to_sysops);
    if (const std::optional<PacketHeader> listed =
            listed_header(packet.header, values.nodes.size())) {
        packet.header = *listed;
        packet.list = encode_node_list(values.nodes);
    }
    return packet;
}

ComposedPacket ssm_packet(const MessageValues& values) {
    const Ssm ssm = compose_ssm(values.to, values.own_node, values.text, values.timestamp);
    return {ssm.header, {}, {}, ssm.text, 0};
}

std::string to_sub(const MessageValues& values) {
    return "to " + std::string(values.subtype);
}

std::string to_sub_at_node(const MessageValues& values) {
    return to_sub(values) + " @" + std::to_string(values.to.node);
}

std::string to_addressee(const MessageValues& values) {
    return "to " + address_text(values.to.user, values.to.node);
}

std::string to_name(const MessageValues& values) {
    return "to " + std::string(values.to_name) + " @" + std::to_string(values.to.node);
}

std::string to_netmail_addressee(const MessageValues& values) {
    return "to " + std::string(values.to_name);
}

std::string to_users(const MessageValues& values) {
    return "to " + std::to_string(values.reached) + (values.reached == 1 ? " user" : " users");
}

std::string to_sysops(const MessageValues& values) {
    return "to the sysops of " + std::to_string(values.nodes.size()) +
           (values.nodes.size() == 1 ? " node" : " nodes");
}

constexpr std::array<PacketKind, 7> kKinds{{
    {Kind::email, kMainTypeEmail, "e-mail", TextForm::message, kMaxTitleLength, kMaxTextLength,
     false, email_packet, to_addressee, "on"},
    {Kind::ssm, kMainTypeSsm, "SSM", TextForm::line, 0, kMaxSsmLength, false, ssm_packet,
     to_addressee, "on"},
    {Kind::post, kMainTypePost, "post", TextForm::message, kMaxTitleLength, kMaxPostLength, false,
     compose_post, to_sub, "on", "Posted", to_sub_at_node, true},
    {Kind::email_by_name, kMainTypeEmailByName, "e-mail", TextForm::message, kMaxTitleLength,
     kMaxTextLength, false, by_name_packet, to_name, "on"},
    {Kind::netmail, kMainTypeEmailByName, "netmail", TextForm::message, kMaxTitleLength,
     kMaxTextLength, false, netmail_packet, to_netmail_addressee, "on"},
    {Kind::all_users, kMainTypeEmail, "e-mail", TextForm::message, kMaxTitleLength, kMaxTextLength,
     false, email_packet, to_users, "of"},
    {Kind::all_sysops, kMainTypeEmail, "e-mail", TextForm::message, kMaxTitleLength, kMaxTextLength,
     true, sysops_packet, to_sysops, "on"},
}};

}  // namespace

const PacketKind& packet_kind(Kind kind) {
    for (const PacketKind& k : kKinds) {
        if (k.kind == kind)
            return k;
    }
    return kKinds[0];
}

const PacketKind* kind_of_main_type(std::uint16_t main_type) {
    for (const PacketKind& k : kKinds) {
        if (k.main_type == main_type)
            return &k;
    }
    return nullptr;
}

std::string describe(const PacketKind& kind, const MessageValues& values) {
    const auto where = kind.packet_destination ? kind.packet_destination : kind.destination;
    return std::string(kind.noun) + " " + where(values);
}

}  // namespace wwiv
