// Start-up and shutdown of the full-screen program.
#pragma once

namespace ui {

// The command line, before anything else: --help and --version print on
// standard output and end the run (0); --bbsdir DIR, else a non-empty
// WWIV_DIR, is the main directory to start in, and one that cannot be
// entered ends the run (2). Every other argument is ignored. The run ends
// through end_run (ui/endings.h).
void apply_command_line(int argc, char* argv[]);

// The whole program: start-up, the main menu until the sysop leaves, the
// farewell screen. Returns the exit code (0).
int run_program();

// Loads the configuration into ui::config; on failure the run ends with its
// one line (exit codes 2 for WWIV's files, missing or unusable, 4, 3).
void load_configuration();

// "Thank you for using Vortelix", which stays on the terminal after the run.
void farewell_screen();

// Tests only: puts the configuration and the current network back to their
// start-up state, so loading can run again.
void unload_configuration();

}  // namespace ui
