// Packets shown to the sysop: every field by name for dump and --dry-run,
// one line each for the queue, JSON for scripts, and a file's verdict.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "wwiv/packets/packet.h"
#include "wwiv/packets/packet_stream.h"

namespace cli {

// "email (main type 2)", "main type 99" for one WWIV gives no name.
std::string type_label(std::uint16_t main_type);

// The packet's lines for dump: a heading with its number (from 1) and
// offset, the header's fields by name, the lines ahead of the message and
// the text, line by line. not_shown: bytes of the text in the file that
// were not read (wwiv::kHeldTextLimit).
void print_packet(const wwiv::ReadPacket& packet, std::size_t number, std::uint64_t not_shown = 0);

// "email from #1 @1 to #1 @5, 166 bytes: "Hello""; a message addressed by
// name or sub goes to it: "email_name from #1 @1 to SYSOP @1, ...",
// "new_post from #1 @1 to TESTSUB @2, ...".
std::string packet_summary(const wwiv::ReadPacket& packet);

// "whole: 2 packets in 300 bytes" or "damaged: ..." saying where and how.
std::string verdict(const wwiv::StreamVerdict& file);

nlohmann::ordered_json packet_json(const wwiv::ReadPacket& packet, std::uint64_t not_shown = 0);
// A file's entry ahead of its packets: "file" (the name as given), its size
// and verdict.
nlohmann::ordered_json file_json_head(const std::string& name, const wwiv::StreamVerdict& file);

// What the queue's line says of a packet, for scripts, as one compact JSON
// object: the file (file_json, the name already in JSON), the main type (and
// WWIV's name for it), sender and addressee as user@node, the node list when
// there is one, the name ("to_name") or subtype ahead of the title, the size
// in the file, and the title or the line. Made by
// hand: a queue can hold a great many.
std::string queue_json(std::string_view file_json, const wwiv::ReadPacket& packet);
// And of a damaged file: where and how, as dump --json gives it.
std::string queue_json(std::string_view file_json, const wwiv::StreamVerdict& damaged);

// A packet's size in its file: header, node list and text.
std::size_t stored_size(const wwiv::ReadPacket& packet);

}  // namespace cli
