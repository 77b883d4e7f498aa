// Packets with node lists: any list and text the bytes choose, written as a
// header, list and text, read back as the same packet; and every whole
// packet of any bytes writes back to the same bytes from what was read.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "wwiv/packets/packet_nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Written: the first byte says how many nodes; they follow, then the text.
    const std::size_t count = size == 0 ? 0 : std::min<std::size_t>(data[0], (size - 1) / 2);
    std::vector<std::uint16_t> nodes;
    for (std::size_t i = 0; i < count; ++i)
        nodes.push_back(static_cast<std::uint16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8));
    const std::string_view text = bytes.substr(std::min(size, 1 + 2 * count));
    const std::string list = wwiv::encode_node_list(nodes);
    fuzz::require(list.size() == 2 * nodes.size(), "a list of the wrong size");

    wwiv::PacketHeader plain;
    plain.to_node = 5;
    plain.to_user = 1;
    plain.from_node = 1;
    plain.main_type = 2;
    plain.length = static_cast<std::uint32_t>(text.size());
    const std::optional<wwiv::PacketHeader> header = wwiv::listed_header(plain, nodes.size());
    fuzz::require(header.has_value() && header->to_node == 0 &&
                      header->list_length == nodes.size() && header->length == text.size(),
                  "a listed header that does not match its list");
    const auto head = wwiv::encode_header(*header);
    const std::string packet = std::string(head.begin(), head.end()) + list + std::string(text);
    const wwiv::PacketFile read = wwiv::read_packets(packet);
    fuzz::require(read.whole() && read.packets.size() == 1, "one packet not read as one");
    fuzz::require(read.packets[0].header == *header && read.packets[0].list == nodes &&
                      read.packets[0].text == text,
                  "a packet read back otherwise than written");

    // Read: whole packets write back to their own bytes.
    const wwiv::PacketFile any = wwiv::read_packets(bytes);
    for (const wwiv::ReadPacket& p : any.packets) {
        if (p.list.size() != p.header.list_length || p.text.size() != p.header.length)
            continue;  // the cut last one
        const auto h = wwiv::encode_header(p.header);
        const std::string again =
            std::string(h.begin(), h.end()) + wwiv::encode_node_list(p.list) + std::string(p.text);
        fuzz::require(bytes.compare(p.offset, again.size(), again) == 0,
                      "a packet that does not write back to its bytes");
    }
    return 0;
}
