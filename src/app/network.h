// The network table and the current network.
#pragma once

#include <cstdint>
#include <string>

namespace app {

inline constexpr int kNetworkRecordSize = 100;
inline constexpr int kNetworkNameOffset = 1;
inline constexpr int kNetworkNameSize = 16;
inline constexpr int kNetworkDirectoryOffset = 17;
inline constexpr int kNetworkDirectorySize = 69;
inline constexpr int kNetworkOwnNodeOffset = 86;

struct NetworkTable {
    std::int16_t count = 0;
    std::uint8_t* records = nullptr;  // count x 100 bytes; absent while count is 0
};

struct CurrentNetwork {
    std::int16_t index = 0;
    std::uint16_t own_node = 0;
    const char* name = nullptr;       // inside the current record's name field
    const char* directory = nullptr;  // inside the current record's directory field
};

extern NetworkTable network_table;
extern CurrentNetwork current_network;

// The fields of record i, bounded by their field widths.
std::string network_name(int i);
std::string network_directory(int i);
std::uint16_t network_own_node(int i);

// The current network's fields, bounded; "(null)" / "" when none is current.
std::string current_name();
std::string current_directory();
bool network_is_current();

// Makes record i current; does nothing when i is out of range.
void select_network(std::int16_t i);

}  // namespace app
