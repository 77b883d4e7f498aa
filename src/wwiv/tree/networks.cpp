/*
 * Decodes one raw NETWORKS.DAT record, field by field at fixed offsets, into a NetworkRecord, and
 * finds a table's record by its number.
 */
#include "wwiv/tree/networks.h"

#include "wwiv/tree/little_endian.h"

namespace wwiv {

namespace {

std::string bounded(std::span<const std::uint8_t> bytes, int offset, int size) {
    std::string text;
    for (int i = offset; i < offset + size && bytes[i] != 0; ++i)
        text += static_cast<char>(bytes[i]);
    return text;
}

}  // namespace

NetworkRecord decode_network_record(std::span<const std::uint8_t> bytes) {
    NetworkRecord r;
    r.type = NetworkTypeCode(bytes[kNetworkTypeOffset]);
    r.name = bounded(bytes, kNetworkNameOffset, kNetworkNameSize);
    r.directory = bounded(bytes, kNetworkDirectoryOffset, kNetworkDirectorySize);
    r.own_node = le16(bytes.data() + kNetworkOwnNodeOffset);
    return r;
}

const NetworkRecord* NetworkTable::record(int i) const {
    // count and records are separate public fields that can disagree, so i is held to both before
    // it is used as an index.
    if (i < 0 || i >= count || static_cast<std::size_t>(i) >= records.size())
        return nullptr;
    return &records[static_cast<std::size_t>(i)];
}

}  // namespace wwiv
