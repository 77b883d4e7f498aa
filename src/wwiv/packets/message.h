// The messages the tool originates, composed as packets from plain values:
// an e-mail (title, sender line, date line, text), an SSM and a post. Which kinds
// there are, and what each needs, is the table in wwiv/packet_kind.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/clock.h"
#include "wwiv/packets/packet.h"

namespace wwiv {

inline constexpr std::uint16_t kMainTypeEmail = 2;
inline constexpr std::uint16_t kMainTypeSsm = 15;
// WWIV 5's only post; the old numeric ones (3, 5) end in dead.net.
inline constexpr std::uint16_t kMainTypePost = 26;
// An e-mail whose first line names the user (touser 0); also WWIV's netmail.
inline constexpr std::uint16_t kMainTypeEmailByName = 7;
// A request to a sub's host to add this node to its subscribers, or to drop
// it; the host answers each with the next type (18, 19).
inline constexpr std::uint16_t kMainTypeSubAdd = 16;
inline constexpr std::uint16_t kMainTypeSubDrop = 17;
// WWIV matches a name of at most this many characters, exactly in length.
inline constexpr std::size_t kMaxToNameLength = 30;
// Every message goes out as user 1, the sysop, of the own node.
inline constexpr std::uint16_t kSenderUser = 1;
// The header's length never exceeds this.
inline constexpr std::uint32_t kMaxTextLength = 32760;
inline constexpr std::size_t kMaxSsmLength = 70;
// A post's text at most, as WWIV's own BBS keeps it.
inline constexpr std::uint32_t kMaxPostLength = 32755;
// The e-mail form's Title field holds this many characters; WWIV reads a
// title line of at most 79.
inline constexpr std::size_t kMaxTitleLength = 60;

struct Addressee {
    std::uint16_t user = 0;
    std::uint16_t node = 0;
};

// "#1 @5": a user on a node, as WWIV writes one.
std::string address_text(std::uint16_t user, std::uint16_t node);

// "E-MAIL sent VIA Tarn's Vortelix v0.92ß3 (Registered)", 52 characters.
std::string default_email_title();
// "<first 50 characters of the name> #1 @<own node>\r\n"
std::string sender_line(std::string_view sysop_name, std::uint16_t own_node);
// "Www Mmm DD hh:mm:ss YYYY\r\n", always 26 bytes.
std::string date_line(const os::LocalTime& t);

// The plain values a packet is made from; each kind takes those it needs.
struct MessageValues {
    Addressee to{};
    std::uint16_t own_node = 0;
    std::string_view sysop_name{};
    std::string_view title{};  // empty: the default title
    std::string_view text{};
    std::uint32_t timestamp = 0;  // the header's moment of sending
    os::LocalTime written{};      // the date line's
    // The whole text's size when `text` holds only what can be sent of it
    // (a file read no further than the limit); a smaller value counts as
    // text.size().
    std::uint64_t text_size = 0;
    std::string_view subtype{};  // a post's sub
    // An e-mail by name: the name field ahead of the title ("SYSOP", or a
    // netmail's "NAME (Z:N/F)").
    std::string_view to_name{};
    // A packet to every node listed: the nodes, which must outlive the packet.
    std::span<const std::uint16_t> nodes{};
    // How many a mailing reaches (users, or the nodes listed), for its notice.
    std::size_t reached = 0;
    // An echo post's addressee, as FidoNet's To: "All" when none was typed.
    std::string_view fido_to{};
};

struct Email {
    PacketHeader header;
    std::string name;   // an e-mail by name's, with its 0 byte; else empty
    std::string title;  // with its terminating 0 byte
    std::string sender;
    std::string date;
    std::string_view text;  // the input's text (which must outlive this), cut to fit
    std::uint64_t cut = 0;  // bytes dropped from the end of the whole text
    std::array<std::string_view, 5> pieces() const { return {name, title, sender, date, text}; }
};

// Never shortens the title, sender or date lines; only the text's end is cut.
Email compose_email(const MessageValues& in);

struct Ssm {
    PacketHeader header;
    std::string_view text;
    std::array<std::string_view, 1> pieces() const { return {text}; }
};

// The text alone follows the header: no terminator, sender or date line.
Ssm compose_ssm(Addressee to, std::uint16_t own_node, std::string_view text,
                std::uint32_t timestamp);

// An e-mail by name: the name and its 0 byte ahead of the e-mail's lines,
// touser 0 and main type 7. The name is taken as given (see to_name_field).
Email compose_email_by_name(const MessageValues& in);

// The name as WWIV matches it: blanks at either end dropped (a trailing one
// would miss), at most `limit` characters (a netmail's name may be longer);
// nothing when it is then empty or holds a byte that ends WWIV's field (0,
// CR, LF).
std::optional<std::string> to_name_field(std::string_view name,
                                         std::size_t limit = kMaxToNameLength);

// A packet of any kind: its header, the node list it carries (encoded), all
// its text ahead of the values' text (an e-mail's title, sender and date
// lines), and that text cut to fit.
struct ComposedPacket {
    PacketHeader header;
    std::string list;
    std::string head;
    std::string_view text;  // the values' text (which must outlive this)
    std::uint64_t cut = 0;  // bytes dropped from the end of the whole text
    std::array<std::string_view, 3> pieces() const { return {list, head, text}; }
};

// A post to the sub values.subtype, for node values.to.node (user 0):
// "SUBTYPE\0TITLE\0", the sender and date lines, and the text as given
// (made WWIV's, CR LF line ends, where it was read: wwiv/cp437_text.h). The
// whole is held in head, cut at the end to kMaxPostLength, never inside a
// CR LF.
ComposedPacket compose_post(const MessageValues& in);

// An echo post to the FTN area values.subtype, as WWIV's BBS writes one for
// its FTN gateway: a post whose date line is followed by a control line
// naming the addressee ("\x04" "0FidoAddr: " values.fido_to, which networkf
// makes the FidoNet message's To) and one with this program's name
// ("\x04" "0PID: Vortelix ...", its ^APID). The second keeps networkf's
// look for a "BY: " line from eating the first letters of a text that
// starts with a B.
ComposedPacket compose_echomail(const MessageValues& in);

// "Vortelix 0.92" + sharp s + "3", as the PID line names this program.
std::string program_id();

// A request to the host values.to.node (user 1, the sysop there) to add this
// node to the sub values.subtype's subscribers, or to drop it: the subtype
// and its 0 byte, minor type 0, as WWIV's BBS writes one.
ComposedPacket compose_sub_request(const MessageValues& in, std::uint16_t main_type);

}  // namespace wwiv
