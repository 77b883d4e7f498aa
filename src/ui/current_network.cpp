#include "ui/current_network.h"

#include "ui/state.h"

namespace ui {

std::string shown_name(std::string_view name) {
    return std::string(name.substr(0, kShownNameLength));
}

std::string current_name() {
    return current_network.name != nullptr ? shown_name(current_network.name) : "(null)";
}

const wwiv::NetworkRecord* current_record() {
    return network_is_current() ? config.networks.record(current_network.index) : nullptr;
}

// The record's folder whole, as vxnet takes it: through the C string a
// folder holding a NUL would end at it, and be another folder.
std::string current_directory() {
    const wwiv::NetworkRecord* r = current_record();
    return r != nullptr ? r->directory : "";
}

bool network_is_current() {
    return current_network.name != nullptr;
}

void select_network(std::int16_t i) {
    const wwiv::NetworkRecord* r = config.networks.record(i);
    if (r == nullptr)
        return;
    current_network.index = i;
    current_network.name = r->name.c_str();
    current_network.directory = r->directory.c_str();
    current_network.own_node = r->own_node;
}

}  // namespace ui
