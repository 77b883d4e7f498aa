// Net packets and local packet files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace packets {

inline constexpr std::size_t kPacketHeaderSize = 24;

struct PacketHeader {
    std::uint16_t to_node = 0;
    std::uint16_t to_user = 0;
    std::uint16_t from_node = 0;
    std::uint16_t from_user = 0;
    std::uint16_t main_type = 0;
    std::uint16_t minor_type = 0;
    std::uint16_t list_length = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t length = 0;
    std::uint16_t method = 0;
};

// The 24 bytes as laid out, little-endian.
std::array<std::uint8_t, kPacketHeaderSize> encode_header(const PacketHeader& header);

// A name "<directory>P-0-<n>.NET" for the current network that no file has yet.
std::string next_packet_name();

// Appends header and pieces under an exclusive lock; true when the whole
// packet reached the file. On failure the file is cut back to its old length.
bool append_packet(const std::string& name, const PacketHeader& header,
                   std::span<const std::string_view> pieces);

}  // namespace packets
