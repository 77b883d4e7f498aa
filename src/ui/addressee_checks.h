// The forms' refusals of a message that could not reach its addressee: on a
// network that is not WWIVnet, or to a node that the network's node list does
// not give. The checks themselves are wwiv::check_addressee.
#pragma once

#include <string>

namespace ui {

class FormSession;

// On opening: the line refusing the current network when it is not WWIVnet,
// else empty.
std::string wwivnet_refusal();

// On F1: the line refusing dest_node on the current network, read against
// its node list as it is now, else empty.
std::string addressee_refusal(const FormSession& session);

}  // namespace ui
