// Child programs started from the full screen: the terminal is handed to the
// child while it runs and taken back, repainted, afterwards.
#pragma once

#include <string>
#include <vector>

#include "os/identity.h"

namespace ui {

// As os::spawn_run / os::spawn_run_search. The screen is left only when
// there is a program to start, so a name that cannot be found changes nothing.
int spawn_run(int mode, const std::string& program, const std::vector<std::string>& argv);
int spawn_run_search(int mode, const std::string& program, const std::vector<std::string>& argv);

// Runs a program already found at path with the arguments unsplit
// (os::run_program_args, as the account given when root starts it as one),
// handing the terminal over around it.
int run_found_program(const std::string& path, const std::vector<std::string>& argv,
                      const os::Account* as = nullptr);

}  // namespace ui
