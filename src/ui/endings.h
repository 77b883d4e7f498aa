// How vortelix ends: its exit codes, each with the message that goes with
// it, in one table (endings.cpp). A run that must end early is not ended where
// that is found: end_run throws, and the top of the program (run_guarded)
// ends it there.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

enum class ExitCode : int {
    done = 0,              // Exit system or Esc on the main menu, --help, --version
    no_window_memory = 1,  // no memory to save a screen rectangle
    bbs_files = 2,         // WWIV's configuration or network list, or the main directory
    program_config = 3,    // VORTX.CFG cannot be opened for reading and writing
    no_table_memory = 4,   // no memory for the network table
    no_terminal = 6,       // no terminal to run on, or it went away
};

// The ways a run ends before the sysop leaves the main menu.
enum class Ending {
    help,
    version,
    quit,  // Esc on the terminal's notice: the farewell, as after Exit system
    bad_command_line,
    main_directory_refused,
    bbs_config_missing,
    bbs_config_unusable,
    networks_missing,
    networks_unusable,
    program_config_missing,
    program_config_refused,
    no_table_memory,
    no_window_memory,
    no_terminal,
};

// Thrown by end_run; the top of the program catches it.
struct RunEnds {
    Ending how;
    std::vector<std::string> details;  // filled into the message's "{}" in order
};
[[noreturn]] void end_run(Ending how, std::vector<std::string> details = {});

// The top of the program: what body returns (its exit code); when the run
// ends early inside it (end_run, or the screen's and the terminal's own
// failures), the process ends here with the code and message of the table.
int run_guarded(const std::function<int()>& body);

}  // namespace ui
