#include "ui/addressee_checks.h"

#include "ui/current_network.h"
#include "wwiv/traffic/plan.h"

namespace ui {

namespace {

std::string refusal_for(wwiv::Kind kind) {
    const wwiv::NetworkRecord* network = current_record();
    if (network == nullptr)
        return {};
    const std::string text = wwiv::network_refusal(kind, *network, current_name());
    return text.empty() ? text : text + "; nothing was sent.";
}

}  // namespace

std::string wwivnet_refusal() {
    return refusal_for(wwiv::Kind::email);
}

std::string ftn_refusal() {
    return refusal_for(wwiv::Kind::netmail);
}

}  // namespace ui
