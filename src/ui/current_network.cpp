#include "ui/current_network.h"

#include "os/printable.h"
#include "ui/state.h"

namespace ui {

std::string shown_name(std::string_view name) {
    return std::string(name.substr(0, kShownNameLength));
}

const wwiv::NetworkRecord* current_record() {
    return current_network.chosen ? config.networks.record(current_network.index) : nullptr;
}

std::string current_name() {
    const wwiv::NetworkRecord* r = current_record();
    return r != nullptr ? shown_name(r->name) : "";
}

std::string network_list_name() {
    const std::string& file = config.networks_file;
    return file.empty() ? std::string("NETWORKS.DAT") : os::printable(file);
}

// The record's folder whole, as vxnet takes it: through the C string a
// folder holding a NUL would end at it, and be another folder.
std::string current_directory() {
    const wwiv::NetworkRecord* r = current_record();
    return r != nullptr ? r->directory : "";
}

std::uint16_t current_own_node() {
    const wwiv::NetworkRecord* r = current_record();
    return r != nullptr ? r->own_node : 0;
}

bool network_is_current() {
    return current_record() != nullptr;
}

void select_network(std::int16_t i) {
    if (config.networks.record(i) == nullptr)
        return;
    current_network.index = i;
    current_network.chosen = true;
}

}  // namespace ui
