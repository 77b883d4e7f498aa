/*
 * Turns plain values into packets held in memory: a header and the strings that follow it. The
 * compose functions settle addressee and main type, shared helpers build the header and the sender
 * and date lines, and the header's length is set last, when the text has its final size. E-mails
 * and SSMs keep only a view of the caller's text, while posts and sub requests copy all they send
 * into head.
 */
#include "wwiv/packets/message.h"

#include <algorithm>
#include <cstdio>

#include "wwiv/packets/version.h"
#include "wwiv/tree/config.h"

namespace wwiv {

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Leaves length to the caller, which sets it once the packet's text is final; fields not named
// here keep PacketHeader's defaults.
PacketHeader header_to(Addressee to, std::uint16_t own_node, std::uint16_t main_type,
                       std::uint32_t timestamp) {
    PacketHeader header;
    header.to_node = to.node;
    header.to_user = to.user;
    header.from_node = own_node;
    header.from_user = kSenderUser;
    header.main_type = main_type;
    header.timestamp = timestamp;
    return header;
}

}  // namespace

std::string default_email_title() {
    char title[80];
    std::snprintf(title, sizeof title, "E-MAIL sent VIA Tarn's Vortelix v%d.%d%c%d (Registered)",
                  kVersionMajor, kVersionMinor, kVersionSeparator, kVersionRevision);
    return title;
}

std::string address_text(std::uint16_t user, std::uint16_t node) {
    return "#" + std::to_string(user) + " @" + std::to_string(node);
}

// A name shorter than the limit is taken whole, and an empty one leaves a line that starts with
// the blank.
std::string sender_line(std::string_view sysop_name, std::uint16_t own_node) {
    std::string line(sysop_name.substr(0, kSysopNameUsed));
    line += " " + address_text(kSenderUser, own_node) + "\r\n";
    return line;
}

// Months count from 1: (1 + 11) % 12 is 0, Jan, and (12 + 11) % 12 is 11, Dec. The remainders keep
// any value that isn't negative inside the tables.
std::string date_line(const os::LocalTime& t) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %s %02d %02d:%02d:%02d %04d\r\n", kDays[t.weekday % 7],
                  kMonths[(t.month + 11) % 12], t.day, t.hour, t.minute, t.second, t.year);
    return line;
}

namespace {

Email compose_message(const MessageValues& in, std::uint16_t main_type, std::string name) {
    Email mail;
    mail.header = header_to(in.to, in.own_node, main_type, in.timestamp);
    mail.name = std::move(name);
    mail.title = in.title.empty() ? default_email_title() : std::string(in.title);
    // Added before the sizes are summed, so the header's length counts the 0 byte too.
    mail.title.push_back('\0');
    mail.sender = sender_line(in.sysop_name, in.own_node);
    mail.date = date_line(in.written);
    mail.text = in.text;
    const std::uint64_t lines =
        mail.name.size() + mail.title.size() + mail.sender.size() + mail.date.size();
    // With 100 bytes of lines, 32760 bytes of text read and a text_size of 40000, length is 40100
    // and cut 7340; the text then keeps 32660 bytes.
    std::uint64_t length = lines + std::max<std::uint64_t>(in.text.size(), in.text_size);
    if (length > kMaxTextLength) {
        mail.cut = length - kMaxTextLength;
        // The sizes are unsigned: without the test, lines longer than the limit would wrap round
        // to a huge room.
        const std::uint64_t room = kMaxTextLength > lines ? kMaxTextLength - lines : 0;
        mail.text = mail.text.substr(
            0, static_cast<std::size_t>(std::min<std::uint64_t>(mail.text.size(), room)));
        // Counted anew from what is kept, since the first sum included bytes that were never read.
        length = lines + mail.text.size();
    }
    mail.header.length = static_cast<std::uint32_t>(length);
    return mail;
}

}  // namespace

Email compose_email(const MessageValues& in) {
    return compose_message(in, kMainTypeEmail, {});
}

Email compose_email_by_name(const MessageValues& in) {
    std::string name(in.to_name);
    name.push_back('\0');
    // Changed in a copy, as the caller's values are const; the name in the packet stands in for
    // the user number.
    MessageValues by_name = in;
    by_name.to.user = 0;
    return compose_message(by_name, kMainTypeEmailByName, std::move(name));
}

std::optional<std::string> to_name_field(std::string_view name, std::size_t limit) {
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = name.find_first_not_of(kBlanks);
    // True for an empty name as well as one of blanks only.
    if (first == std::string_view::npos)
        return std::nullopt;
    name = name.substr(first, name.find_last_not_of(kBlanks) - first + 1);
    // The limit applies to the trimmed name. The explicit 3 matters: without it the set would end
    // at its leading 0 byte and match nothing.
    if (name.size() > limit ||
        name.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
        return std::nullopt;
    return std::string(name);
}

// Neither cuts nor refuses a long text; keeping to kMaxSsmLength is up to the caller.
Ssm compose_ssm(Addressee to, std::uint16_t own_node, std::string_view text,
                std::uint32_t timestamp) {
    Ssm ssm{header_to(to, own_node, kMainTypeSsm, timestamp), text};
    ssm.header.length = static_cast<std::uint32_t>(text.size());
    return ssm;
}

namespace {

// A post's packet: "SUBTYPE\0TITLE\0", the sender and date lines, the lines
// that follow them (CR LF each), and the text, all held in head and cut at
// the end to kMaxPostLength, never inside a CR LF.
ComposedPacket compose_post_with(const MessageValues& in, std::string_view after_date) {
    ComposedPacket post;
    post.header = header_to({0, in.to.node}, in.own_node, kMainTypePost, in.timestamp);
    // The 0 bytes are added as characters, because a "\0" literal would append nothing.
    post.head = std::string(in.subtype) + '\0' + std::string(in.title) + '\0' +
                sender_line(in.sysop_name, in.own_node) + date_line(in.written) +
                std::string(after_date);
    const std::size_t lines = post.head.size();
    // The text is WWIV's already (CR LF line ends unless sent raw): it is
    // converted where it is read, once.
    const std::string_view body = in.text;
    // What was not read of the text counts byte for byte.
    const std::uint64_t unread = in.text_size > in.text.size() ? in.text_size - in.text.size() : 0;
    std::size_t room = kMaxPostLength > lines ? kMaxPostLength - lines : 0;
    room = std::min(room, body.size());
    // A line's end is not split into a lone CR.
    if (room < body.size() && room > 0 && body[room - 1] == '\r' && body[room] == '\n')
        --room;
    // With 100 bytes of lines and 33000 of text, room is 32655 and cut 345; 7000 unread bytes
    // would make it 7345.
    post.cut = body.size() - room + unread;
    // The text goes into head and post.text stays empty, or pieces() would send it twice.
    post.head += body.substr(0, room);
    post.header.length = static_cast<std::uint32_t>(post.head.size());
    return post;
}

// A line WWIV's reader takes for a control line and hides: ^D, '0', the text.
std::string control_line(std::string_view text) {
    // Two literals, because "\x040" would be read as the single character 0x40.
    return "\x04"
           "0" +
           std::string(text) + "\r\n";
}

}  // namespace

ComposedPacket compose_post(const MessageValues& in) {
    return compose_post_with(in, {});
}

std::string program_id() {
    char id[32];
    std::snprintf(id, sizeof id, "Vortelix %d.%d%c%d", kVersionMajor, kVersionMinor,
                  kVersionSeparator, kVersionRevision);
    return id;
}

ComposedPacket compose_echomail(const MessageValues& in) {
    // These lines count against kMaxPostLength like the others, leaving less room for the text.
    return compose_post_with(in, control_line("FidoAddr: " + std::string(in.fido_to)) +
                                     control_line("PID: " + program_id()));
}

ComposedPacket compose_sub_request(const MessageValues& in, std::uint16_t main_type) {
    ComposedPacket request;
    request.header = header_to({kSenderUser, in.to.node}, in.own_node, main_type, in.timestamp);
    request.head = std::string(in.subtype) + '\0';
    request.header.length = static_cast<std::uint32_t>(request.head.size());
    return request;
}

}  // namespace wwiv
