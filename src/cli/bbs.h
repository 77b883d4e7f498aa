// The BBS vxnet works on: its main directory, WWIV's configuration read as
// vortelix reads it, and a network picked by name or number.
#pragma once

#include <optional>
#include <string>

#include "wwiv/tree/config.h"

namespace cli {

// Whether root keeps root in a main directory another account owns
// (--as-root); set before open_bbs.
void keep_root(bool as_root);

// Enters the main directory (bbsdir, else WWIV_DIR, else the current one),
// run as root takes the account that owns it (os::run_as_tree_owner, saying
// so), and loads WWIV's configuration and network list. On failure it has
// said why, set exit_code (kExitUsage, as vortelix ends: a main directory
// that cannot be entered or taken, a configuration missing or unusable) and
// gives nothing.
std::optional<wwiv::Configuration> open_bbs(const std::string& bbsdir, int& exit_code);

struct NetworkChoice {
    int number = -1;    // -1: none; the reason has been given
    int exit_code = 0;  // with none
};

// The network that `wanted` names (any letter case) or numbers; network 0
// when it is empty.
NetworkChoice choose_network(const wwiv::NetworkTable& networks, const std::string& wanted);

// False, having said why, when root does not use the network's folder (a
// link another account could have made, a way out of the main directory).
bool folder_usable(const wwiv::NetworkRecord& network);

// A network's name as it may be shown on this terminal.
std::string shown_name(const wwiv::NetworkRecord& network);

// A path from the command line, taken from where vxnet was started: a
// relative one keeps pointing there after open_bbs has changed directory.
std::string from_start_directory(const std::string& path);

}  // namespace cli
