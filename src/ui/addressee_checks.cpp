#include "ui/addressee_checks.h"

#include "ui/current_network.h"
#include "ui/state.h"
#include "wwiv/traffic/addressee.h"

namespace ui {

namespace {

std::string refusal_for(wwiv::Reach why) {
    std::string text = wwiv::reach_text(why, current_name(), dest_node);
    return text.empty() ? text : text + "; nothing was sent.";
}

}  // namespace

std::string wwivnet_refusal() {
    const wwiv::NetworkRecord* network = current_record();
    if (network == nullptr || network->type.is(wwiv::NetworkType::wwivnet))
        return {};
    return refusal_for(wwiv::Reach::not_wwivnet);
}

std::string addressee_refusal(const FormSession&) {
    const wwiv::NetworkRecord* network = current_record();
    if (network == nullptr)
        return {};
    return refusal_for(wwiv::check_addressee(*network, dest_node));
}

}  // namespace ui
