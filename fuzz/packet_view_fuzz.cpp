// What vxnet dump and queue show of a packet file of any bytes, read a packet
// at a time as they read it: every line is valid UTF-8 with no control
// character but its line feed (nothing that could act on a terminal), the
// JSON parses back to itself, and each text it gives (title, sender, date,
// text) is the packet's own, byte for byte; queue's JSON line for a packet is
// one line whose fields are the packet's.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cli/json_out.h"
#include "cli/packet_view.h"
#include "fuzz_support.h"
#include "os/files.h"
#include "wwiv/packets/packet_stream.h"
#include "wwiv/packets/packet_text.h"
#include "wwiv/text/cp437.h"

namespace {

using json = nlohmann::ordered_json;

constexpr char32_t kFirstC1 = 0x80;
constexpr char32_t kLastC1 = 0x9F;

// One UTF-8 character at text[at]: its code and length, or length 0 when
// the bytes there are no valid UTF-8.
struct Decoded {
    char32_t code;
    std::size_t length;
};
Decoded decode_utf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    if (length == 0 || at + length > text.size())
        return {0, 0};
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        code = code << 6 | (byte(i) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

void require_terminal_safe(std::string_view shown) {
    for (std::size_t at = 0; at < shown.size();) {
        const Decoded c = decode_utf8(shown, at);
        fuzz::require(c.length != 0, "output that is not UTF-8");
        fuzz::require(c.code == '\n' || (c.code >= 0x20 && c.code != 0x7F &&
                                         (c.code < kFirstC1 || c.code > kLastC1)),
                      "a control character in the output");
        at += c.length;
    }
}

// JSON's text back in code page 437: ASCII and controls as themselves, the
// upper half from its glyph.
std::string to_cp437(std::string_view utf8) {
    static const std::map<char32_t, char> upper = [] {
        std::map<char32_t, char> table;
        for (int b = 0x80; b <= 0xFF; ++b)
            table[wwiv::cp437_to_unicode(static_cast<std::uint8_t>(b))] = static_cast<char>(b);
        return table;
    }();
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const Decoded c = decode_utf8(utf8, at);
        fuzz::require(c.length != 0, "JSON text that is not UTF-8");
        if (c.code < 0x80) {
            out += static_cast<char>(c.code);
        } else {
            const auto found = upper.find(c.code);
            fuzz::require(found != upper.end(), "JSON text with a glyph code page 437 lacks");
            out += found->second;
        }
        at += c.length;
    }
    return out;
}

void require_text(const json& packet, const char* key, std::string_view own) {
    fuzz::require(packet.contains(key), "a text missing from the JSON");
    fuzz::require(to_cp437(packet[key].get<std::string>()) == own,
                  "a text in the JSON that is not the packet's");
}

bool parses_back(const json& shown) {
    std::string text;
    try {
        text = shown.dump(2);
    } catch (const json::exception&) {
        fuzz::broken("JSON that cannot be written");
    }
    return json::parse(text) == shown;
}

// queue --json's line of a packet: one line of JSON, the header's fields as
// the packet has them, its title or line its own.
void require_queue_row(const wwiv::ReadPacket& packet) {
    // A name from the disk need not be UTF-8.
    static const std::string file = cli::json_text(json("net/P-0-\xff.NET"));
    const std::string line = cli::queue_json(file, packet);
    fuzz::require(line.find('\n') == std::string::npos, "a queue line of several lines");
    json row;
    try {
        row = json::parse(line);
    } catch (const json::exception&) {
        fuzz::broken("a queue line that is not JSON");
    }
    const wwiv::PacketHeader& h = packet.header;
    const auto address = [](unsigned user, unsigned node) {
        return std::to_string(user) + "@" + std::to_string(node);
    };
    fuzz::require(row["file"] == json::parse(file) && row["main_type"] == h.main_type &&
                      row["from"] == address(h.from_user, h.from_node) &&
                      row["to"] == address(h.to_user, h.to_node) &&
                      row["size"] == cli::stored_size(packet) &&
                      row.value("list", std::vector<std::uint16_t>{}) == packet.list,
                  "a queue line whose fields are not the packet's");
    const wwiv::PacketText parts = wwiv::split_packet_text(h.main_type, packet.text);
    if (parts.has_lines)
        require_text(row, "title", parts.title);
    else if (row.contains("text"))
        require_text(row, "text", parts.body);
}

fuzz::ScratchRemover g_remover;

// Standard output into a file of the scratch folder, read back after each run.
int captured_output() {
    static const int fd = [] {
        const std::string path = (fuzz::scratch() / "stdout").string();
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0)
            fuzz::broken("no file for standard output");
        return file;
    }();
    return fd;
}

std::string take_output() {
    std::fflush(stdout);
    const int fd = captured_output();
    std::string bytes;
    char chunk[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(got));
    if (::ftruncate(fd, 0) != 0)
        fuzz::broken("standard output's file cannot be emptied");
    ::lseek(fd, 0, SEEK_SET);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Glyphs in UTF-8, no colours: what a sysop's terminal gets.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("NO_COLOR", "1", 1);
    captured_output();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    os::File file = os::open_file(fuzz::scratch_file("P-0-0.NET", bytes), os::OpenMode::read_only);
    fuzz::require(file.is_open(), "the scratch file cannot be opened");

    // Read as dump reads it, a packet at a time; each packet is checked
    // while it is held.
    take_output();
    wwiv::PacketStream stream(file, size, true);
    std::size_t number = 0;
    while (const wwiv::ReadPacket* packet = stream.next()) {
        cli::print_packet(*packet, ++number, stream.not_held());
        std::printf("%s\n", cli::packet_summary(*packet).c_str());
        require_terminal_safe(take_output());

        const json shown = cli::packet_json(*packet, stream.not_held());
        fuzz::require(parses_back(shown), "JSON that does not parse back to itself");
        const wwiv::PacketText parts =
            wwiv::split_packet_text(packet->header.main_type, packet->text);
        require_text(shown, "text", parts.body);
        require_queue_row(*packet);
        // A sub request's subtype, and a host's reply's outcome.
        if (parts.lead == wwiv::LeadLine::subtype)
            require_text(shown, "subtype", parts.lead_text);
        if (parts.outcome) {
            fuzz::require(shown.value("outcome_code", -1) == *parts.outcome &&
                              shown.value("outcome", std::string()) ==
                                  wwiv::sub_reply_outcome(*parts.outcome),
                          "an outcome in the JSON that is not the packet's");
            fuzz::require(
                packet->text.substr(0, parts.lead_text.size() + 2) ==
                    std::string(parts.lead_text) + '\0' + static_cast<char>(*parts.outcome),
                "an outcome that is not the byte after the subtype's 0 byte");
        }
        if (parts.has_lines) {
            require_text(shown, "title", parts.title);
            require_text(shown, "sender", parts.sender);
            require_text(shown, "date", parts.date);
        }
    }
    std::printf("%s\n", cli::verdict(stream.verdict()).c_str());
    require_terminal_safe(take_output());
    fuzz::require(parses_back(cli::file_json_head("P-0-0.NET", stream.verdict())),
                  "JSON that does not parse back to itself");
    if (!stream.verdict().whole()) {
        const json damaged = json::parse(cli::queue_json("\"P-0-0.NET\"", stream.verdict()));
        fuzz::require(damaged["damage"]["offset"] == stream.verdict().damage_offset,
                      "a damaged file's queue line that is not its verdict");
    }
    return 0;
}
