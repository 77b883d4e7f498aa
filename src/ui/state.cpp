#include "ui/state.h"

namespace ui {

wwiv::Configuration config;
CurrentNetwork current_network;
ShellState shell_state = ShellState::running;
std::uint16_t dest_user = 0;
std::uint16_t dest_node = 0;
std::uint16_t post_host = 0;
std::string netmail_to;
std::string netmail_address;

}  // namespace ui
