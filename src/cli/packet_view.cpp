/*
 * Turns a packet that has been read, and the verdict on its file, into lines for the terminal or
 * JSON for scripts. Each of the four packet views calls wwiv::split_packet_text afresh for the
 * lead line, outcome, title lines and body, while dump and its JSON take the header's fields from
 * one table. Text for the terminal goes through shown(), which follows the locale; text for JSON
 * goes through cp437_to_utf8 whatever the locale. Of the functions offered to callers only
 * print_packet writes, through say(); the others return what they made. The damage object is built
 * in one place, for a file's head and for a queue row alike.
 */
#include "cli/packet_view.h"

#include <array>
#include <cstdio>

#include "cli/output.h"
#include "cli/text.h"
#include "os/clock.h"
#include "wwiv/packets/message.h"
#include "wwiv/packets/packet_kind.h"
#include "wwiv/packets/packet_text.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kIndent = "    ";
constexpr const char* kTextIndent = "      | ";
// Wide enough for the longest name in kHeaderFields, "list_length" with 11 characters, so the
// values line up.
constexpr int kFieldWidth = 12;

// The header's fields in their order in the file.
struct HeaderField {
    const char* name;
    // A plain function pointer, which the captureless lambdas below convert to; every value is
    // widened to 32 bits so that one signature serves fields of different widths.
    std::uint32_t (*value)(const wwiv::PacketHeader&);
};
// Both print_packet and packet_json walk this table, so a field added or moved here changes the
// dump and the JSON together. The names are also the JSON keys, and print_packet looks for
// "timestamp" and "main_type" by name.
constexpr std::array<HeaderField, 10> kHeaderFields{{
    {"to_node", [](const wwiv::PacketHeader& h) -> std::uint32_t { return h.to_node; }},
    {"to_user", [](const wwiv::PacketHeader& h) -> std::uint32_t { return h.to_user; }},
    {"from_node", [](const wwiv::PacketHeader& h) -> std::uint32_t { return h.from_node; }},
    {"from_user", [](const wwiv::PacketHeader& h) -> std::uint32_t { return h.from_user; }},
    {"main_type", [](const wwiv::PacketHeader& h) -> std::uint32_t { return h.main_type; }},
    {"minor_type", [](const wwiv::PacketHeader& h) -> std::uint32_t { return h.minor_type; }},
    {"list_length", [](const wwiv::PacketHeader& h) -> std::uint32_t { return h.list_length; }},
    {"timestamp", [](const wwiv::PacketHeader& h) -> std::uint32_t { return h.timestamp; }},
    {"length", [](const wwiv::PacketHeader& h) -> std::uint32_t { return h.length; }},
    {"method", [](const wwiv::PacketHeader& h) -> std::uint32_t { return h.method; }},
}};

struct LeadName {
    wwiv::LeadLine lead;
    const char* name;
};
constexpr std::array<LeadName, 2> kLeadNames{{
    {wwiv::LeadLine::to_name, "to"},
    {wwiv::LeadLine::subtype, "subtype"},
}};

// The empty name stands for a lead without an entry; callers test for LeadLine::none first, so a
// new kind of lead needs its row in kLeadNames.
const char* lead_name(wwiv::LeadLine lead) {
    for (const LeadName& l : kLeadNames) {
        if (l.lead == lead)
            return l.name;
    }
    return "";
}

std::string shown(std::string_view cp437) {
    return visible(cp437, style().utf8);
}

void field_line(std::string_view name, std::string_view value) {
    char label[32];
    // The precision bounds how much of name is read, since a string_view need not end in a NUL.
    // The label takes 4 + 12 + 1 = 17 characters for a name of up to 12; the value is appended
    // outside the buffer, so its length does not matter.
    std::snprintf(label, sizeof label, "%s%-*.*s ", kIndent, kFieldWidth,
                  static_cast<int>(name.size()), name.data());
    say(std::string(label) + std::string(value));
}

// Zero takes the plural: "0 bytes", "1 byte", "2 bytes".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "Sun May 26 10:12:25 1994", the date line's form without its CR LF.
std::string local_date(std::uint32_t seconds) {
    std::string line = wwiv::date_line(os::local_time(seconds));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::string list_text(const std::vector<std::uint16_t>& list) {
    std::string text;
    for (std::uint16_t node : list)
        text += (text.empty() ? "@" : ", @") + std::to_string(node);
    return text;
}

// The text split into lines at CR LF or LF; a last line without its end
// is a line too.
void print_text(std::string_view text) {
    // An empty text prints nothing, and a line end at the very end adds no empty line:
    // "a\r\n\r\nb\r\n" gives "a", "" and "b". A CR is dropped only just before an LF; elsewhere it
    // stays in the line and is left to shown().
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        say(kTextIndent + shown(line));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// "done (0)": a host's outcome and its code.
std::string outcome_text(std::uint8_t code) {
    return wwiv::sub_reply_outcome(code) + " (" + std::to_string(code) + ")";
}

// ", "first line"": the first line of a text that is not blank, cut to
// fit a queue's line; nothing when every line is blank.
std::string first_line(std::string_view text) {
    // Counted in bytes of code page 437, one to a character, and cut before shown() converts them,
    // so the cut cannot split a UTF-8 sequence.
    constexpr std::size_t kShown = 60;
    while (!text.empty()) {
        // Either character ends a line here, so CR LF yields an extra empty line between the two,
        // which the test for blanks skips.
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (line.find_first_not_of(" \t") != std::string_view::npos)
            return ", \"" + shown(line.substr(0, kShown)) + "\"";
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return {};
}

// What the file lacks of the packet; not_shown is in the file.
std::size_t missing_bytes(const wwiv::ReadPacket& packet, std::uint64_t not_shown) {
    // Each node of the list takes two bytes. With list_length 3 and length 100 the header promises
    // 106 bytes; 3 nodes and 40 bytes of text read make 46, and with 50 more not shown 96 are
    // held, so 10 are missing.
    const std::size_t wanted = 2 * std::size_t{packet.header.list_length} + packet.header.length;
    const std::size_t held = 2 * packet.list.size() + packet.text.size() + not_shown;
    // The sizes are unsigned, so the comparison keeps a surplus from wrapping round to a huge
    // number.
    return wanted > held ? wanted - held : 0;
}

}  // namespace

std::string type_label(std::uint16_t main_type) {
    const std::string_view name = wwiv::main_type_name(main_type);
    const std::string number = "main type " + std::to_string(main_type);
    return name.empty() ? number : std::string(name) + " (" + number + ")";
}

std::size_t stored_size(const wwiv::ReadPacket& packet) {
    // Worked out from what the header promises, not from what was read, so a packet cut short
    // still gives its full size. The widening comes before the sum, which is then done in
    // std::size_t.
    return wwiv::kPacketHeaderSize + 2 * std::size_t{packet.header.list_length} +
           packet.header.length;
}

void print_packet(const wwiv::ReadPacket& packet, std::size_t number, std::uint64_t not_shown) {
    say("  packet " + std::to_string(number) + " at offset " + std::to_string(packet.offset) +
        ": " + type_label(packet.header.main_type));
    for (const HeaderField& field : kHeaderFields) {
        std::string value = std::to_string(field.value(packet.header));
        // The string_view makes this compare the characters; two const char* would compare
        // addresses.
        if (field.name == std::string_view("timestamp"))
            value += " (" + local_date(packet.header.timestamp) + ")";
        if (field.name == std::string_view("main_type")) {
            if (std::string_view type = wwiv::main_type_name(packet.header.main_type);
                !type.empty())
                value += " (" + std::string(type) + ")";
        }
        field_line(field.name, value);
    }
    if (!packet.list.empty())
        field_line("list", list_text(packet.list));
    const wwiv::PacketText parts = wwiv::split_packet_text(packet.header.main_type, packet.text);
    if (parts.lead != wwiv::LeadLine::none)
        field_line(lead_name(parts.lead), shown(parts.lead_text));
    if (parts.outcome)
        field_line("outcome", outcome_text(*parts.outcome));
    if (parts.has_lines) {
        field_line("title", shown(parts.title));
        field_line("sender", shown(parts.sender));
        field_line("date", shown(parts.date));
    }
    // Counts the body the split leaves, so it can be less than the header's length printed above.
    std::string size = plural(parts.body.size(), "byte", "bytes");
    if (not_shown != 0)
        size += ", " + std::to_string(not_shown) + " more not shown";
    if (const std::size_t missing = missing_bytes(packet, not_shown); missing != 0)
        size += ", " + std::to_string(missing) + " missing from the file";
    field_line("text", size);
    print_text(parts.body);
}

// Builds the line in the order name, sender, addressee, size and what the packet is known by.
// Unlike type_label, it gives the main type's number only when there is no name.
std::string packet_summary(const wwiv::ReadPacket& packet) {
    const wwiv::PacketHeader& h = packet.header;
    const std::string_view name = wwiv::main_type_name(h.main_type);
    std::string line =
        name.empty() ? "main type " + std::to_string(h.main_type) : std::string(name);
    const wwiv::PacketText parts = wwiv::split_packet_text(h.main_type, packet.text);
    // A message addressed by its lead line goes to the name or sub it names
    // on its node: "SYSOP @1", "John Doe (21:2/200) @32765", "TESTSUB @2"; a
    // host's reply to a sub request goes to the user who asked.
    const bool by_lead = parts.has_lines && parts.lead != wwiv::LeadLine::none && !parts.outcome;
    // A node list replaces the header's to_node: the nodes 2 and 5 give "@2, @5".
    const std::string nodes =
        packet.list.empty() ? "@" + std::to_string(h.to_node) : list_text(packet.list);
    line += " from " + wwiv::address_text(h.from_user, h.from_node) + " to ";
    // Without a lead to go by, a list is put after the user's number, as "#1 @2, @5"; otherwise
    // the header's user and node are the addressee.
    if (by_lead)
        line += shown(parts.lead_text) + " " + nodes;
    else
        line += packet.list.empty() ? wwiv::address_text(h.to_user, h.to_node)
                                    : "#" + std::to_string(h.to_user) + " " + nodes;
    line += ", " + plural(stored_size(packet), "byte", "bytes");
    // A message is known by its title, a line by itself, a sub request by
    // its subtype, and a host's reply by its outcome and its text's first line.
    const wwiv::PacketKind* kind = wwiv::kind_of_main_type(h.main_type);
    // The order of the tests matters: a reply with an outcome is shown by its subtype and outcome
    // even if it has title lines, and a message with both a lead and a title is shown by its
    // title, its lead already standing as the addressee.
    if (parts.outcome)
        line += ": " + shown(parts.lead_text) + " " + outcome_text(*parts.outcome) +
                first_line(parts.body);
    else if (parts.has_lines)
        line += ": \"" + shown(parts.title) + "\"";
    else if (parts.lead != wwiv::LeadLine::none)
        line += ": " + shown(parts.lead_text);
    else if (kind != nullptr && kind->text_form == wwiv::TextForm::line)
        line += ": \"" + shown(parts.body) + "\"";
    return line;
}

std::string verdict(const wwiv::StreamVerdict& file) {
    const std::string before =
        " (" + plural(file.whole_packets, "whole packet", "whole packets") + " before it)";
    const std::string at = " at offset " + std::to_string(file.damage_offset);
    switch (file.damage) {
        case wwiv::StreamDamage::none:
            return good("whole") + ": " + plural(file.whole_packets, "packet", "packets") + " in " +
                   plural(file.size, "byte", "bytes");
        case wwiv::StreamDamage::short_header:
            // What follows the last whole packet is the rest of the file: size 310 with
            // damage_offset 300 gives "10 bytes at offset 300".
            return bad("damaged") + ": " + plural(file.size - file.damage_offset, "byte", "bytes") +
                   at + " after the last whole packet, too few for a header (" +
                   plural(file.whole_packets, "whole packet", "whole packets") + " before them)";
        case wwiv::StreamDamage::short_text:
            // Packets are numbered from 1 as in print_packet, so after 2 whole ones the one cut
            // short is packet 3.
            return bad("damaged") + ": packet " + std::to_string(file.whole_packets + 1) + at +
                   " is cut short, its node list and text lack " +
                   plural(file.missing, "byte", "bytes") + before;
        case wwiv::StreamDamage::zero_header:
            return bad("damaged") + ": the header" + at + " is all zeros, not a packet" + before;
        case wwiv::StreamDamage::unknown_type:
            return bad("damaged") + ": the header" + at + " has main type " +
                   std::to_string(file.main_type) + ", which WWIV does not know" + before;
    }
    // Reached only by a value that none of the cases names, as each of them returns.
    return {};
}

json packet_json(const wwiv::ReadPacket& packet, std::uint64_t not_shown) {
    json header = json::object();
    for (const HeaderField& field : kHeaderFields)
        header[field.name] = field.value(packet.header);
    // The list of pairs becomes an object, and ordered_json keeps the keys in this order.
    // main_type_name is written even when empty, whereas queue_json leaves its "type" out then.
    json out = {
        {"offset", packet.offset},
        {"header", header},
        {"main_type_name", std::string(wwiv::main_type_name(packet.header.main_type))},
        {"list", packet.list},
    };
    const wwiv::PacketText parts = wwiv::split_packet_text(packet.header.main_type, packet.text);
    // The key is "to" or "subtype", and is absent when the packet has no lead.
    if (parts.lead != wwiv::LeadLine::none)
        out[lead_name(parts.lead)] = cp437_to_utf8(parts.lead_text);
    if (parts.outcome) {
        out["outcome"] = wwiv::sub_reply_outcome(*parts.outcome);
        out["outcome_code"] = *parts.outcome;
    }
    if (parts.has_lines) {
        out["title"] = cp437_to_utf8(parts.title);
        out["sender"] = cp437_to_utf8(parts.sender);
        out["date"] = cp437_to_utf8(parts.date);
    }
    out["text"] = cp437_to_utf8(parts.body);
    // Written even when 0, so a script can rely on the key; not_shown appears only when bytes were
    // left unread.
    out["missing"] = missing_bytes(packet, not_shown);
    if (not_shown != 0)
        out["not_shown"] = not_shown;
    return out;
}

namespace {

json damage_json(const wwiv::StreamVerdict& file) {
    // Indexed by the enum's value, so the names must stand in the order of StreamDamage; a new
    // kind of damage needs a name here, or the lookup runs past the array.
    static constexpr std::array<const char*, 5> kDamageNames = {
        "none", "short_header", "short_text", "zero_header", "unknown_type"};
    // A null pointer becomes JSON null, so "damage" is present for a whole file too.
    if (file.whole())
        return nullptr;
    return {{"kind", kDamageNames[static_cast<std::size_t>(file.damage)]},
            {"offset", file.damage_offset},
            {"missing", file.missing}};
}

// "1@5", as vxnet's --to takes it.
std::string address_json(std::uint16_t user, std::uint16_t node) {
    // Digits and '@' only, so queue_json can put it between quotes without escaping.
    return std::to_string(user) + "@" + std::to_string(node);
}

}  // namespace

json file_json_head(const std::string& name, const wwiv::StreamVerdict& file) {
    return {{"file", name},
            {"size", file.size},
            {"whole", file.whole()},
            {"damage", damage_json(file)}};
}

namespace {

// One compact JSON object, key by key, as json::dump() lays one out.
class JsonRow {
  public:
    // file_json must be a complete JSON value, as it is copied unchecked. With "file" always
    // first, raw() can begin every later key with a comma.
    explicit JsonRow(std::string_view file_json) {
        text_.reserve(160);
        text_ += "{\"file\":";
        text_ += file_json;
    }
    JsonRow& number(std::string_view key, std::uint64_t value) {
        return raw(key, std::to_string(value));
    }
    JsonRow& string(std::string_view key, const std::string& value) {
        // The -1 keeps it on one line and false leaves characters beyond ASCII unescaped; replace
        // puts U+FFFD for invalid UTF-8, where the default handler would throw.
        return raw(key, json(value).dump(-1, ' ', false, json::error_handler_t::replace));
    }
    // Neither key nor value is escaped or checked: keys have to be plain names and value finished
    // JSON. Free text belongs in string().
    JsonRow& raw(std::string_view key, std::string_view value) {
        text_ += ",\"";
        text_ += key;
        text_ += "\":";
        text_ += value;
        return *this;
    }
    // Moves the text out, so it is the last call on a row.
    std::string done() { return std::move(text_) + "}"; }

  private:
    std::string text_;
};

}  // namespace

std::string queue_json(std::string_view file_json, const wwiv::ReadPacket& packet) {
    const wwiv::PacketHeader& h = packet.header;
    JsonRow row(file_json);
    row.number("main_type", h.main_type);
    // Quoted without escaping, which relies on WWIV's type names holding no quote or backslash.
    if (const std::string_view name = wwiv::main_type_name(h.main_type); !name.empty())
        row.raw("type", "\"" + std::string(name) + "\"");
    row.raw("from", "\"" + address_json(h.from_user, h.from_node) + "\"");
    row.raw("to", "\"" + address_json(h.to_user, h.to_node) + "\"");
    if (!packet.list.empty())
        row.raw("list", json(packet.list).dump());
    const wwiv::PacketText parts = wwiv::split_packet_text(h.main_type, packet.text);
    // The name or subtype; "to" is the address here.
    if (parts.lead != wwiv::LeadLine::none)
        row.string(parts.lead == wwiv::LeadLine::to_name ? "to_name" : lead_name(parts.lead),
                   cp437_to_utf8(parts.lead_text));
    row.number("size", stored_size(packet));
    const wwiv::PacketKind* kind = wwiv::kind_of_main_type(h.main_type);
    // Titles come first, as in packet_summary; a packet with neither title lines nor the line form
    // gets neither key.
    if (parts.has_lines)
        row.string("title", cp437_to_utf8(parts.title));
    else if (kind != nullptr && kind->text_form == wwiv::TextForm::line)
        row.string("text", cp437_to_utf8(parts.body));
    return row.done();
}

std::string queue_json(std::string_view file_json, const wwiv::StreamVerdict& damaged) {
    // The temporary row lives until the whole expression ends, so the reference raw() returns is
    // still valid when done() takes the text. A whole file would give "damage":null here.
    return JsonRow(file_json).raw("damage", damage_json(damaged).dump()).done();
}

}  // namespace cli
