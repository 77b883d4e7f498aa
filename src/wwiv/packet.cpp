#include "wwiv/packet.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/names.h"

namespace wwiv {

namespace {

// How long an append keeps reopening a name whose file NETWORK1 deleted
// while we waited for its lock. A count of tries gave up now and then when
// NETWORK1 ran in a tight loop; a time does not depend on how fast it runs.
constexpr std::chrono::seconds kReopenPatience{2};

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t get32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

constexpr std::string_view kNamePrefix = "p-0-";
constexpr std::string_view kNameSuffix = ".net";
// More digits than any folder holds entries.
constexpr std::size_t kMaxNumberDigits = 9;

bool same_folded(std::string_view name, std::string_view lower) {
    return name.size() == lower.size() &&
           std::equal(name.begin(), name.end(), lower.begin(),
                      [](char a, char b) { return os::fold_case(a) == b; });
}

// n for a name that is "P-0-<n>.NET" in any letter case, as next_packet_name
// spells it (no leading zeros), else nothing.
std::optional<std::size_t> packet_number(std::string_view name) {
    if (name.size() <= kNamePrefix.size() + kNameSuffix.size() ||
        !same_folded(name.substr(0, kNamePrefix.size()), kNamePrefix) ||
        !same_folded(name.substr(name.size() - kNameSuffix.size()), kNameSuffix))
        return std::nullopt;
    const std::string_view digits =
        name.substr(kNamePrefix.size(), name.size() - kNamePrefix.size() - kNameSuffix.size());
    if (digits.size() > kMaxNumberDigits || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    std::size_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

}  // namespace

std::array<std::uint8_t, kPacketHeaderSize> encode_header(const PacketHeader& header) {
    std::array<std::uint8_t, kPacketHeaderSize> bytes{};
    put16(&bytes[0], header.to_node);
    put16(&bytes[2], header.to_user);
    put16(&bytes[4], header.from_node);
    put16(&bytes[6], header.from_user);
    put16(&bytes[8], header.main_type);
    put16(&bytes[10], header.minor_type);
    put16(&bytes[12], header.list_length);
    put32(&bytes[14], header.timestamp);
    put32(&bytes[18], header.length);
    put16(&bytes[22], header.method);
    return bytes;
}

std::optional<PacketHeader> decode_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kPacketHeaderSize)
        return std::nullopt;
    PacketHeader h;
    h.to_node = get16(&bytes[0]);
    h.to_user = get16(&bytes[2]);
    h.from_node = get16(&bytes[4]);
    h.from_user = get16(&bytes[6]);
    h.main_type = get16(&bytes[8]);
    h.minor_type = get16(&bytes[10]);
    h.list_length = get16(&bytes[12]);
    h.timestamp = get32(&bytes[14]);
    h.length = get32(&bytes[18]);
    h.method = get16(&bytes[22]);
    return h;
}

std::string next_packet_name(std::string_view directory) {
    // A directory stored without a final separator still gets one, so the
    // packet lands inside the folder where the network programs look.
    const std::string prefix = os::wwiv_prefix(directory);
    // One read of the folder. Any entry takes its name, whatever its letter
    // case: a folder, FIFO or dangling link named P-0-0.NET can never take a
    // packet, so choosing it would fail every send. With k entries the answer
    // is at most k, so larger numbers need no note.
    const std::vector<std::string> names = os::folder_names(prefix);
    std::vector<bool> taken(names.size() + 1, false);
    for (const std::string& name : names) {
        const std::optional<std::size_t> n = packet_number(name);
        if (n && *n < taken.size())
            taken[*n] = true;
    }
    std::size_t n = 0;
    while (taken[n])
        ++n;
    return prefix + "P-0-" + std::to_string(n) + ".NET";
}

os::Status append_packet(const std::string& name, const PacketHeader& header,
                         std::span<const std::string_view> pieces) {
    // WWIV's programs lock before they read; NETWORK1 deletes what it has
    // read, so it must never see half a packet. A file it deleted while we
    // waited for the lock is no place for the packet: open the name again.
    const auto give_up = std::chrono::steady_clock::now() + kReopenPatience;
    os::File file;
    while (true) {
        file = os::open_file(name, os::OpenMode::read_write_create);
        if (!file.is_open())
            return file.error();
        if (os::Status locked = file.lock_exclusive(); !locked)
            return locked;
        if (file.is_named(name))
            break;
        file.close();
        if (std::chrono::steady_clock::now() >= give_up)
            return os::Failure::replaced_meanwhile;
    }
    const os::Result<std::int64_t> end = file.seek_end();
    if (!end)
        return end.status();
    const std::int64_t old_length = end.value;

    // One buffer, so the packet normally goes out in a single write.
    std::size_t total = kPacketHeaderSize;
    for (std::string_view piece : pieces)
        total += piece.size();
    std::vector<std::uint8_t> packet;
    packet.reserve(total);
    const auto head = encode_header(header);
    packet.insert(packet.end(), head.begin(), head.end());
    for (std::string_view piece : pieces)
        packet.insert(packet.end(), piece.begin(), piece.end());

    if (os::Status written = file.write_all(packet.data(), packet.size()); !written) {
        file.truncate(old_length);
        // An empty file left behind would only start NETWORK1 for nothing.
        // Removed under our lock: a writer waiting for it reopens the name.
        if (old_length == 0)
            os::delete_file(name);
        return written;
    }
    return {};
}

os::Status append_packets(const std::string& name, std::span<const OutgoingPacket> packets) {
    if (packets.empty())
        return {};
    // The packets after the first travel as pieces of the first, so that all
    // of them share its open, lock, single write and cut-back.
    std::vector<std::array<std::uint8_t, kPacketHeaderSize>> later_headers;
    later_headers.reserve(packets.size() - 1);
    std::vector<std::string_view> pieces(packets[0].pieces.begin(), packets[0].pieces.end());
    for (const OutgoingPacket& packet : packets.subspan(1)) {
        const auto& head = later_headers.emplace_back(encode_header(packet.header));
        pieces.emplace_back(reinterpret_cast<const char*>(head.data()), head.size());
        pieces.insert(pieces.end(), packet.pieces.begin(), packet.pieces.end());
    }
    return append_packet(name, packets[0].header, pieces);
}

PacketFile read_packets(std::string_view bytes) {
    PacketFile file;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        const auto header =
            decode_header({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()});
        if (!header) {
            file.damage = PacketDamage::short_header;
            file.damage_offset = at;
            break;
        }
        const std::string_view after = rest.substr(kPacketHeaderSize);
        // WWIV's network software reads the list first, then length bytes.
        const std::size_t list_bytes = 2 * std::size_t{header->list_length};
        const std::size_t wanted = list_bytes + header->length;
        ReadPacket packet{at, *header, {}, {}};
        const std::string_view list = after.substr(0, list_bytes);
        for (std::size_t i = 0; i + 1 < list.size(); i += 2)
            packet.list.push_back(get16(reinterpret_cast<const std::uint8_t*>(&list[i])));
        packet.text = after.substr(list.size()).substr(0, header->length);
        file.packets.push_back(std::move(packet));
        if (after.size() < wanted) {
            file.damage = PacketDamage::short_text;
            file.damage_offset = at;
            file.missing = wanted - after.size();
            break;
        }
        at += kPacketHeaderSize + wanted;
    }
    return file;
}

namespace {

constexpr const char* kPacketFilePattern = "P*.NET";
// network2 opens this spelling only; a LOCAL.NET in capitals waits for ever.
constexpr const char* kLocalPacketFile = "local.net";

}  // namespace

std::vector<std::string> waiting_packet_files(std::string_view directory) {
    std::vector<std::string> files = os::find_matching(directory, kPacketFilePattern);
    if (std::string local = os::exact_file(os::wwiv_prefix(directory) + kLocalPacketFile);
        !local.empty())
        files.push_back(std::move(local));
    return files;
}

bool network1_has_work(std::string_view directory) {
    // Only regular files count; Linux has no hidden attribute to exclude.
    return os::find_first_matching(os::wwiv_prefix(directory), kPacketFilePattern);
}

bool network2_has_work(std::string_view directory) {
    return !os::exact_file(os::wwiv_prefix(directory) + kLocalPacketFile).empty();
}

}  // namespace wwiv
