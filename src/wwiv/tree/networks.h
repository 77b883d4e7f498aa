// WWIV's list of message networks: the 100-byte records of NETWORKS.DAT.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wwiv/tree/network_type.h"

namespace wwiv {

inline constexpr int kNetworkRecordSize = 100;
inline constexpr int kNetworkTypeOffset = 0;
inline constexpr int kNetworkNameOffset = 1;
inline constexpr int kNetworkNameSize = 16;
inline constexpr int kNetworkDirectoryOffset = 17;
inline constexpr int kNetworkDirectorySize = 69;
inline constexpr int kNetworkOwnNodeOffset = 86;

// The table is sized in 16 bits, 100 bytes a record: 65,500 bytes at most.
inline constexpr int kMaxNetworks = 65500 / kNetworkRecordSize;

// One network as the tool uses it; a network's number is its position.
struct NetworkRecord {
    NetworkTypeCode type{NetworkType::wwivnet};  // byte 0, or networks.json's "type"
    std::string name;       // NETWORKS.DAT holds at most 16 bytes; networks.json any length
    std::string directory;  // as stored: a path prefix, often with '\'
    std::uint16_t own_node = 0;
    std::string fido_address = {};  // networks.json's, for an FTN network; NETWORKS.DAT has none
    // Why root does not use its folder, or empty (the loader's verdict: an
    // absolute folder outside the main directory named by a file another
    // account can write).
    std::string folder_refusal = {};
};

// The record's fields, each bounded by its field (a field without a NUL
// ends at its last byte). `bytes` holds at least kNetworkRecordSize bytes.
NetworkRecord decode_network_record(std::span<const std::uint8_t> bytes);

struct NetworkTable {
    std::int16_t count = 0;
    std::vector<NetworkRecord> records;  // count of them, in the file's order
    // Read from networks.json, whose names may be longer than NETWORKS.DAT's.
    bool long_names = false;
    // The file read is root's and no other account can write it.
    bool named_by_root = true;

    // Record i, or nullptr when i is out of range.
    const NetworkRecord* record(int i) const;
};

}  // namespace wwiv
