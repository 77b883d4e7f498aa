// Net packets and the local packet files that carry them: a 24-byte header
// and its text, back to back, with nothing between packets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/result.h"

namespace wwiv {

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

    bool operator==(const PacketHeader&) const = default;
};

// The 24 bytes as laid out, little-endian.
std::array<std::uint8_t, kPacketHeaderSize> encode_header(const PacketHeader& header);
// The header in the first 24 bytes; nothing when there are fewer.
std::optional<PacketHeader> decode_header(std::span<const std::uint8_t> bytes);

// "<directory>P-0-<n>.NET" for the first n whose name no entry of the folder
// has, in any letter case and of any kind (file, folder, link, FIFO); the
// folder is read once. The stored directory gets a separator when it lacks one.
// The choice is held until the next one, so that publishing under it reads
// the folder no second time: one reading a send, whatever waits there.
std::string next_packet_name(std::string_view directory);

// What WWIV's network software takes from a network's folder (a stored
// directory, as above): NETWORK1 every P*.NET, NETWORK2 its LOCAL.NET, each
// in any letter case, as DOS-era network programs read them. The files, as
// found on disk, in that order.
std::vector<std::string> waiting_packet_files(std::string_view directory);
// Whether NETWORK1, or NETWORK2, finds anything to do in the folder.
bool network1_has_work(std::string_view directory);
bool network2_has_work(std::string_view directory);
// For a file of those whose name is local.net spelled otherwise, which WWIV
// 5's network2 never opens: "net/LOCAL.NET: WWIV 5's network2 reads only
// local.net", the one sentence every front end says of it; empty for any
// other file.
std::string local_net_spelling_note(std::string_view path);
// The same for the first such file in the folder, or empty.
std::string local_net_spelling_note_in(std::string_view directory);

// A packet file is published whole: written and flushed under a name of
// our own that no program of WWIV's takes up ("vortelix-<random>.tmp"), then
// linked as its P-0-<n>.NET, which no reader sees before it is complete, and
// never shared by two writers, whatever stops a writer midway.

// The steps of a publication, as a test may stop or end the writer after each.
enum class PublishStep { created, written, flushed, linked, unlinked };
using PublishObserver = std::function<void(PublishStep)>;

// Writes header and pieces as one new packet file. `name` is the one
// next_packet_name chose: the file gets it, or, when something has taken it
// meanwhile (in any letter case), the next free name of its folder. The name
// it got (the one it was to get, on a failure), and the system's reason when
// it failed; on a failure no packet file was made. Temporary files that
// writers which died left in the folder are removed first: those the choice
// of the name saw, or, under a name chosen otherwise, those there now.
os::Result<std::string> append_packet(const std::string& name, const PacketHeader& header,
                                      std::span<const std::string_view> pieces);

// One packet to append: its header and the pieces of its text, which the
// header's length already counts.
struct OutgoingPacket {
    PacketHeader header;
    std::vector<std::string_view> pieces;
};

// The packets one after another in one packet file, published as
// append_packet publishes one: all of them, or none. No packets make no file
// (and no name).
os::Result<std::string> append_packets(const std::string& name,
                                       std::span<const OutgoingPacket> packets,
                                       const PublishObserver& observer = {});

// True for a name that append_packet gives its temporary files.
bool is_temporary_packet_name(std::string_view name);

// A packet file read back. A header with a list_length is followed by that
// many node numbers (16 bits each) ahead of its text, as WWIV's network
// software writes a post for several systems.
struct ReadPacket {
    std::size_t offset = 0;  // of its header in the file
    PacketHeader header;
    std::string_view text;            // the header's length bytes (or what is left of them)
    std::vector<std::uint16_t> list;  // the nodes listed (or those the file still holds)
};

enum class PacketDamage {
    none,
    // Fewer than 24 bytes after the last whole packet: a header cut short,
    // or stray bytes that WWIV's network1 would route around and keep.
    short_header,
    // A header whose node list or text runs past the end of the file.
    short_text,
};

struct PacketFile {
    std::vector<ReadPacket> packets;  // whole ones, then a cut one with short_text
    PacketDamage damage = PacketDamage::none;
    std::size_t damage_offset = 0;  // where the damaged piece begins
    std::size_t missing = 0;        // with short_text: bytes the list and text lack
    bool whole() const { return damage == PacketDamage::none; }
};

// Splits the bytes of a packet file into its packets; the views point into bytes.
PacketFile read_packets(std::string_view bytes);

}  // namespace wwiv
