// The full-screen program's state, all in one place. It is global and lives
// for the whole run: the configuration is loaded once at start-up and never
// written back; the current network changes only through select_network; the
// addressee is kept from one message to the next. What a form holds while it
// is open is its own (ui::FormSession).
#pragma once

#include <cstdint>
#include <string>

#include "wwiv/tree/config.h"

namespace ui {

// CONFIG.DAT, NETWORKS.DAT and VORTX.CFG as loaded.
extern wwiv::Configuration config;

// The network every command works on: its position in the table, where its
// name, folder and own node are found (ui/current_network.h).
struct CurrentNetwork {
    std::int16_t index = 0;
    bool chosen = false;  // a selection has succeeded
};
extern CurrentNetwork current_network;

// The word through which the main loop learns that the sysop has left, and
// a form that it has just opened. A form puts back what it found when it
// closes; the post subtype menu always leaves `left`.
enum class ShellState : std::int16_t {
    running = 0,      // the main loop goes on
    left = 1,         // the sysop has left the main menu; in a form: its fields are cleared
    form_opened = 2,  // a form has just opened and its text fields are still to clear
};
extern ShellState shell_state;

// The addressee, shared by the e-mail and SSM forms and kept between messages.
extern std::uint16_t dest_user;
extern std::uint16_t dest_node;
// The post form's host, kept between posts as the addressee is.
extern std::uint16_t post_host;
// The netmail form's To and Address, kept between messages likewise.
extern std::string netmail_to;
extern std::string netmail_address;

}  // namespace ui
