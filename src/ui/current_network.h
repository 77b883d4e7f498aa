// The choice of the current network out of the loaded table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wwiv/tree/networks.h"

namespace ui {

// Names are shown with at most this many characters, as much as WWIV's
// NETWORKS.DAT keeps of one; networks.json holds names of any length.
inline constexpr std::size_t kShownNameLength = 15;

// name as the screens show it: its first kShownNameLength characters.
std::string shown_name(std::string_view name);

// Makes record i current; does nothing when i is out of range.
void select_network(std::int16_t i);

// The current network's name as shown, or empty while none is current (an
// empty table).
std::string current_name();
// The network list as read ("data/networks.json"), to name it while it
// holds no network; harmless to the terminal whatever its folder's name.
std::string network_list_name();
// The current network's record, or nullptr while none is current.
const wwiv::NetworkRecord* current_record();
// Its directory as stored, or "" while none is current.
std::string current_directory();
// This system's node number in it, or 0 while none is current.
std::uint16_t current_own_node();
bool network_is_current();

}  // namespace ui
