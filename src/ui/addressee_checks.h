// The forms' refusals of a network on opening: a kind of traffic that the
// current network does not carry (wwiv::network_refusal).
#pragma once

#include <string>

namespace ui {

// On opening: the line refusing the current network when it is not WWIVnet,
// else empty.
std::string wwivnet_refusal();

// On opening: the line refusing the current network when it is not an FTN
// network, else empty.
std::string ftn_refusal();

}  // namespace ui
